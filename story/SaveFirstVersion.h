// The reader of the first version of the save file's body (format 1), which saves made before
// the body became a tagged one hold.
#pragma once

#include <QByteArray>

#include "SaveFile.h"
#include "SaveReader.h"

// What the slot page shows, at the front of the body; the thumbnail's PNG is left in
// thumbnail. A thumbnail longer than maxThumbnail is passed over unread.
void ReadFirstVersionSummary(
    TSaveReader &s, TSaveInfo &info, QByteArray &thumbnail, qint64 maxThumbnail);
// The state, after the summary and the script's text.
void ReadFirstVersionState(TSaveReader &s, TStoryState &st);

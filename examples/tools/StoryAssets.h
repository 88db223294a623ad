// The list of every picture and sound the example story uses.
#pragma once

#include <QStringList>

// Each entry is a qivassets command line whose output path is relative to the story folder;
// "qivassets all" runs them in order.
const QStringList &StoryAssetCommands();

// Fonts for the example story: a copy of a freely licensed TrueType face under a family
// name of the story's own, so the story can only draw it from its fonts folder.
#pragma once

#include <QByteArray>
#include <QString>

// The font file's bytes with its family, full, unique and PostScript names replaced; the
// copyright and licence names are kept as they are. Fails with TAssetError on a file that
// is not a TrueType font.
QByteArray RenamedFont(const QByteArray &font, const QString &family);

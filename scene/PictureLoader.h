// Reading picture files: decoding into a new image with the reason when that fails, a size
// check before decoding, and the files that end before their picture does.
#pragma once

#include <QImage>
#include <QString>

// Decodes a picture file into a new image; fails with the reader's reason, so a picture
// that cannot be read never replaces the one shown. A picture larger than the decoder's
// memory limit fails with its size and the limit. damaged, when given, tells whether the
// file ended before the picture did (a JPEG or BMP cut short): the decoder then fills the
// rest, and the caller decides how to tell the user.
QImage LoadPicture(const QString &path, bool *damaged = nullptr);

// Starts decoding path on a worker thread, so that a LoadPicture of the same file soon after
// takes the result instead of decoding (the story's first pictures while its window opens).
// A file that changed meanwhile is decoded again; a result not taken within a few seconds
// is dropped.
void PrefetchPicture(const QString &path);

// Whether the bytes of a JPEG or BMP file end before its picture does; false for other
// formats and for files too mangled to tell.
bool IsPictureCutShort(const QByteArray &bytes, const QByteArray &format);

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

// Whether the bytes of a JPEG or BMP file end before its picture does; false for other
// formats and for files too mangled to tell.
bool IsPictureCutShort(const QByteArray &bytes, const QByteArray &format);

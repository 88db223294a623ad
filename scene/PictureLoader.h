// Reading picture files: decoding into a new image, upright as a photo's orientation tag
// says, with the reason when that fails, a size check before decoding, and the files that
// end before their picture does.
#pragma once

#include <QImage>
#include <QString>

#include "QivErrors.h"

// A picture refused because the pictures in use would take it past the budget: refused for
// what else is shown, not for what its file holds.
class EPictureBudget : public EQivError
{
public:
    using EQivError::EQivError;
};

// The picture of a file, decoded once and shared by everyone who shows it for as long as
// one of them does; a file changed since is decoded again. Fails with the reader's reason,
// so a picture that cannot be read never replaces the one shown. A picture larger than the
// decoder's memory limit fails with its size and the limit, and one that would take the
// pictures in use past the budget with its size and the budget. damaged, when given, tells
// whether the file ended before the picture did (a JPEG or BMP cut short): the decoder then
// fills the rest, and the caller decides how to tell the user.
QImage LoadPicture(const QString &path, bool *damaged = nullptr);

// Decodes the picture as LoadPicture would, without keeping it or counting it against the
// budget, and fails as LoadPicture would; true when the file ended before the picture did.
// Only decoding tells: a PNG whose data is damaged is refused, a JPEG cut short is shown.
bool ReadPicture(const QString &path);

// How much memory the decoded pictures in use may take together.
constexpr int DefaultPictureBudgetMb = 1024;
void SetPictureBudgetMb(int mb);
int PictureBudgetMb();
// The bytes the decoded pictures in use take now.
qint64 PicturesInUseBytes();

// Starts decoding path on a worker thread, so that a LoadPicture of the same file soon after
// takes the result instead of decoding (the story's first pictures while its window opens).
// A file that changed meanwhile is decoded again; a result not taken within a few seconds
// is dropped.
void PrefetchPicture(const QString &path);

// Whether the bytes of a JPEG or BMP file end before its picture does; false for other
// formats and for files too mangled to tell.
bool IsPictureCutShort(const QByteArray &bytes, const QByteArray &format);

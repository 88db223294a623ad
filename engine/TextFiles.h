// Reading script and include files: a byte-order mark decides the encoding (UTF-16 LE or
// BE, UTF-8); without one, a file whose start has a NUL in every other byte is UTF-16 of
// that order, else UTF-8 when it is valid UTF-8, otherwise Windows-1252. Lines split at
// CR LF, LF or CR; nothing is trimmed.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

QString DecodeText(const QByteArray &bytes);
QStringList SplitLines(const QString &text);

// Splits text that arrives piece by piece into the same lines as the whole text would give.
class TLineSplitter
{
public:
    void Feed(QStringView text);
    // The lines; the splitter is empty afterwards.
    QStringList Finish();

private:
    QStringList FLines;
    // The start of a line whose end has not arrived yet.
    QString FPartial;
    bool FAfterCr = false;
};

// Fails with "Cannot open file "NAME". REASON" when the file cannot be read.
QStringList ReadTextLines(const QString &path);

// The bytes of a regular file of at most maxBytes. Fails as ReadTextLines does, and so for a
// FIFO or a device (which could block or never end) and for a larger file.
QByteArray ReadFileBytes(const QString &path, qint64 maxBytes);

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

// A file read whole, or why it was not.
struct TFileBytes
{
    enum TStatus
    {
        Read,
        // Nothing is there.
        Missing,
        // A folder, a FIFO, a device or a socket, or a link to one: never read from.
        NotRegular,
        // A regular file larger than the bound.
        TooLarge,
        // The system refused to open or read it.
        Failed
    };

    TStatus Status = Missing;
    QByteArray Bytes;
    // As "Cannot open file" gives it: "Not a regular file", "Larger than 64 kB", the system's.
    QString Reason;
};

// The bytes of a regular file of at most maxBytes. It is opened without waiting
// (O_NONBLOCK) and judged by its descriptor, so a FIFO or a device put at path after any
// earlier look is refused there and never blocks or streams without end; a link to a regular
// file is read. Never more than maxBytes are held, whatever size the file says.
TFileBytes ReadRegularFile(const QString &path, qint64 maxBytes);

// The same, failing as ReadTextLines does with the reason ReadRegularFile gives.
QByteArray ReadFileBytes(const QString &path, qint64 maxBytes);

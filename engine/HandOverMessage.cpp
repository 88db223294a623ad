#include "HandOverMessage.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace {

const QByteArray Taken = "taken\n";
const QByteArray Refused = "refused\t";
// A reason longer than this is cut: the start shows it on one line.
constexpr qsizetype MaxReasonChars = 2000;

} // namespace

QString StoryOfMessage(const QByteArray &line, QString &why)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString path = decoder.decode(line);
    if (decoder.hasError()) {
        why = QStringLiteral("it is not UTF-8 text");
        return QString();
    }
    for (const QChar c : path) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            why = QStringLiteral("it holds a control character");
            return QString();
        }
    }
    // Qt takes ":name" for a path into the program's own resources: only "/" begins a file.
    if (!path.startsWith(QLatin1Char('/'))) {
        why = QStringLiteral("it is no absolute path");
        return QString();
    }
    // Stories written on Windows may be named "TALE.QIV"; nothing else is opened.
    if (QFileInfo(path).suffix().compare(QLatin1String("qiv"), Qt::CaseInsensitive) != 0) {
        why = QStringLiteral("\"%1\" is not a story: its name does not end in .qiv").arg(path);
        return QString();
    }
    return path;
}

QByteArray TakenAnswer()
{
    return Taken;
}

QByteArray RefusalAnswer(const QString &why)
{
    QString line = why.left(MaxReasonChars);
    if (line.size() == MaxReasonChars && line.back().isHighSurrogate()) {
        line.chop(1);
    }
    for (QChar &c : line) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            c = QLatin1Char(' ');
        }
    }
    return Refused + line.toUtf8() + '\n';
}

TAnswer ReadAnswer(const QByteArray &answer, QString &why)
{
    if (answer == Taken) {
        return TAnswer::Taken;
    }
    if (answer.startsWith(Refused) && answer.endsWith('\n')) {
        const QByteArray reason = answer.sliced(Refused.size()).chopped(1);
        if (!reason.contains('\n')) {
            why = QString::fromUtf8(reason);
            return TAnswer::Refused;
        }
    }
    return TAnswer::None;
}

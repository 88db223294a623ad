// The message a later start sends to the window, and the window's answer read back by the
// start: any bytes are a story's path or refused with a reason, and a path is only ever an
// absolute .qiv name without control characters; any reason comes back as it was sent, on
// one line.
#include <QFileInfo>

#include "FuzzInput.h"
#include "HandOverMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    QString why;
    const QString story = StoryOfMessage(bytes, why);
    if (story.isEmpty()) {
        FUZZ_CHECK(!why.isEmpty());
    } else {
        FUZZ_CHECK(why.isEmpty());
        FUZZ_CHECK(story.startsWith(QLatin1Char('/')));
        FUZZ_CHECK(
            QFileInfo(story).suffix().compare(QLatin1String("qiv"), Qt::CaseInsensitive) == 0);
        for (const QChar c : story) {
            FUZZ_CHECK(c.unicode() >= 0x20 && c.unicode() != 0x7F);
        }
        FUZZ_CHECK(story.toUtf8() == bytes);
    }

    // Whatever the window's reason, the start reads a refusal with that reason on one line.
    const QString reason = FuzzText(data, size);
    const QByteArray answer = RefusalAnswer(reason);
    QString read;
    FUZZ_CHECK(ReadAnswer(answer, read) == TAnswer::Refused);
    FUZZ_CHECK(answer.count('\n') == 1);
    FUZZ_CHECK(read.size() <= reason.size());

    // And whatever comes back is an answer or not, never more.
    QString heard;
    const TAnswer any = ReadAnswer(bytes, heard);
    FUZZ_CHECK(any != TAnswer::Refused || !heard.contains(QLatin1Char('\n')));
    return 0;
}

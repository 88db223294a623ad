// window.ini and reading.ini as the window reads them: any file is read through its private
// copy or refused by its size; the values read, written as QSettings writes them, read back
// as the same bytes or text under the program's keys, and from then on as the same values and
// the same bytes.

#include "FuzzInput.h"
#include "KeptFiles.h"

namespace {

// The bound of both files.
constexpr qint64 MaxBytes = qint64(64) * 1024;

// The keys of window.ini and reading.ini.
const QStringList &ProgramKeys()
{
    static const QStringList keys { QStringLiteral("Geometry"), QStringLiteral("Fullscreen"),
        QStringLiteral("Tools"), QStringLiteral("Console"), QStringLiteral("Script"),
        QStringLiteral("ToolsWidth"), QStringLiteral("EditorHeight"), QStringLiteral("SkipUnread"),
        QStringLiteral("AutoAdvance"), QStringLiteral("PlayedLines") };
    return keys;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = FuzzFile(QStringLiteral("window.ini"), data, size);
    const TKeptIni read = ReadKeptIni(path, MaxBytes);
    if (static_cast<qint64>(size) > MaxBytes) {
        FUZZ_CHECK(read.Status == TFileBytes::TooLarge && read.Values.isEmpty());
        return 0;
    }
    FUZZ_CHECK(read.Status == TFileBytes::Read);
    const QByteArray bytes = KeptIniBytes(read.Values);
    const QVariantMap again = ParseKeptIni(bytes);
    // Bytes stay bytes. Other values come back as QSettings writes text (a lone surrogate as
    // U+FFFD, a number as its digits), and a key of odd characters spelled as it spells keys;
    // what the program takes from its own keys comes back the same.
    for (auto it = read.Values.cbegin(); it != read.Values.cend(); ++it) {
        const QVariant &was = it.value();
        const QVariant now = again.value(it.key());
        if (was.typeId() == QMetaType::QByteArray) {
            FUZZ_CHECK(now == was);
        }
        if (it.key() == QLatin1String("Geometry")) {
            FUZZ_CHECK(now.toByteArray() == was.toByteArray());
        } else if (it.key() == QLatin1String("ToolsWidth")
            || it.key() == QLatin1String("EditorHeight")) {
            FUZZ_CHECK(now.toInt() == was.toInt());
        } else if (ProgramKeys().contains(it.key())) {
            FUZZ_CHECK(now.toBool() == was.toBool());
        }
    }
    FUZZ_CHECK(again.size() <= read.Values.size());
    FUZZ_CHECK(ParseKeptIni(KeptIniBytes(again)) == again);
    FUZZ_CHECK(KeptIniBytes(again) == bytes);
    return 0;
}

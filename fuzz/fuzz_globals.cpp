// The globals reader with the save-and-reload round trip: any file is read or refused with
// a message; what was read is saved, and reading that back gives exactly the globals saved,
// and saving them again the same bytes.

#include "FuzzInput.h"
#include "QivErrors.h"
#include "QivVariables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = FuzzFile(QStringLiteral("input.dat"), data, size);
    const QString saved = FuzzFolder().filePath(QStringLiteral("globals.dat"));

    TQivVariables read;
    try {
        read.LoadFromFile(input);
    } catch (const EConvertError &e) {
        // A bad value stops the load; what was read before it stays.
        FUZZ_CHECK(e.Message().endsWith(QLatin1String("is not a valid integer value")));
    }
    read.SaveToFile(saved);

    TQivVariables again;
    again.LoadFromFile(saved);
    int globals = 0;
    for (int i = 0; i < read.Count(); ++i) {
        if (!IsGlobalName(read.GetName(i))) {
            continue;
        }
        FUZZ_CHECK(globals < again.Count());
        FUZZ_CHECK(again.GetName(globals) == read.GetName(i));
        FUZZ_CHECK(again.GetValue(globals) == read.GetValue(i));
        ++globals;
    }
    FUZZ_CHECK(globals == again.Count());
    FUZZ_CHECK(GlobalsFileBytes(again) == GlobalsFileBytes(read));
    return 0;
}

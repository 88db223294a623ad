// The value notation and conditions: integers, colours, sizes, intervals, byte values,
// volumes, operands and conditions read from any text.
#include "FuzzInput.h"
#include "QivErrors.h"
#include "QivVariables.h"
#include "TypeUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = FuzzText(data, size);

    int32_t value = 0;
    if (TryStrToInt(text, value)) {
        // What was read is written back and read again as the same number.
        int32_t again = 0;
        FUZZ_CHECK(TryStrToInt(QString::number(value), again) && again == value);
    }
    TColor color = 0;
    if (TryStrToColor(text, color)) {
        FUZZ_CHECK(StrToColor(text) == color);
    } else {
        try {
            StrToColor(text);
            FUZZ_CHECK(false);
        } catch (const EConvertError &e) {
            FUZZ_CHECK(e.Message().contains(QLatin1String("is not a valid color value")));
        }
    }
    int32_t number = 0;
    TryStrToSize(text, number);
    TryStrToInterval(text, number);
    // Byte values and volumes leave the output alone when they fail.
    uint8_t byte = 77;
    if (!TryStrToByte(text, byte)) {
        FUZZ_CHECK(byte == 77);
    }
    uint8_t volume = 77;
    if (!TryStrToVolume(text, volume)) {
        FUZZ_CHECK(volume == 77);
    }

    TQivVariables vars;
    vars.SetVar(QStringLiteral("a"), 3);
    vars.SetVar(QStringLiteral("gB"), -7);
    vars.SetVar(QString(), 1);
    // Every refusal says why.
    try {
        ParseValue(text);
    } catch (const EQivError &e) {
        FUZZ_CHECK(!e.Message().isEmpty());
    }
    EvalOperand(text, vars);
    try {
        const bool once = EvalCondition(text, vars);
        FUZZ_CHECK(EvalCondition(text, vars) == once);
    } catch (const EQivError &e) {
        FUZZ_CHECK(!e.Message().isEmpty());
    }
    // Conditions read nothing into the store.
    FUZZ_CHECK(vars.Count() == 3);
    return 0;
}

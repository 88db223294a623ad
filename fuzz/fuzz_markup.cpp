// The markup renderer: any text is laid out and drawn into any rectangle up to any typed
// length, or refused with a markup message. A canvas that measures by character count stands
// in for fonts, so the layout runs without a display.
#include <algorithm>

#include "FuzzInput.h"
#include "TextMarkup.h"

namespace {

class TCountingCanvas : public TTextCanvas
{
public:
    QRect MeasureText(QStringView text, QPoint at) override
    {
        const int size = std::clamp(Font.Size, 1, 200);
        const int width = static_cast<int>(std::min<qsizetype>(text.size(), 1 << 20)) * size / 2;
        return QRect(at, QSize(width, size + size / 3));
    }

    void DrawText(QStringView text, QPoint /*at*/, const QRect & /*clip*/) override
    {
        Drawn += text.size();
    }

    qsizetype Drawn = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 5) {
        return 0;
    }
    // Four bytes of layout: the rectangle's width and height, and how far typing has come.
    const int width = data[0] * 8;
    const int height = data[1] * 4;
    const int maxChars = data[2] == 255 ? -1 : data[2] * 4 + data[3] % 4;
    const QString text = FuzzText(data + 4, size - 4);

    TCountingCanvas canvas;
    canvas.Font = DefaultFont();
    const TRect rect { 10, 20, 10 + width, 20 + height };
    int penX = 0;
    int penY = 0;
    try {
        DrawMarkupText(canvas, text, rect, maxChars, penX, penY);
    } catch (const EMarkupError &e) {
        FUZZ_CHECK(e.Position() >= 0 && e.Position() <= text.size());
    }
    // Only the text's own characters are drawn, each at most once.
    FUZZ_CHECK(canvas.Drawn <= text.size());
    return 0;
}

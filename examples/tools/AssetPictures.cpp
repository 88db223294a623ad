/*
 * Paints pictures in layers with QPainter, ground first, then circles, then caption, and saves
 * them as image files. DrawStrip calls DrawPicture once a frame with a rising phase, which
 * DrawPicture turns into a vertical shift and a circle scale. Both work on a premultiplied ARGB
 * canvas and drop the alpha channel at the end unless the look keeps it. PictureFormatError
 * returns its complaint as text, while SavePicture throws when the write fails.
 */
#include "AssetPictures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QFileInfo>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>

#include "AssetArgs.h"

namespace {

void PaintGround(QPainter &painter, const TPictureLook &look, const QRectF &area)
{
    if (look.Gradient.isEmpty()) {
        return;
    }
    const QPointF end = look.Horizontal ? area.topRight() : area.bottomLeft();
    QLinearGradient gradient(area.topLeft(), end);
    const auto stops = look.Gradient.size();
    for (qsizetype i = 0; i < stops; ++i) {
        // Four colours land at 0, 1/3, 2/3 and 1. A single colour goes to 0, because the division
        // would be 0/0, and the gradient extends it over the whole area.
        gradient.setColorAt(stops == 1 ? 0.0 : double(i) / double(stops - 1), look.Gradient.at(i));
    }
    painter.fillRect(area, gradient);
}

void PaintCaption(QPainter &painter, const TPictureLook &look, const QRectF &area)
{
    if (look.Caption.isEmpty()) {
        return;
    }
    QFont font(look.FontFamily);
    // Unset, a height of 768 gives 76 pixels, and a height of 60 gives 8 rather than 6.
    font.setPixelSize(look.CaptionPx > 0 ? look.CaptionPx : std::max(8, look.Size.height() / 10));
    painter.setFont(font);
    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    const QRectF box = area.adjusted(area.width() / 20, 0, -area.width() / 20, 0);
    // A soft shadow keeps light text readable on a light part of the ground.
    const qreal offset = std::max(1, font.pixelSize() / 16);
    const QColor shadow(0, 0, 0, look.CaptionColor.alpha() / 2);
    painter.setPen(shadow);
    painter.drawText(box.translated(offset, offset), flags, look.Caption);
    painter.setPen(look.CaptionColor);
    painter.drawText(box, flags, look.Caption);
}

} // namespace

QImage DrawPicture(const TPictureLook &look, double phase)
{
    QImage image(look.Size, QImage::Format_ARGB32_Premultiplied);
    image.fill(look.Alpha ? Qt::transparent : Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, !look.HardEdges);
    painter.setRenderHint(QPainter::TextAntialiasing, !look.HardEdges);
    const QRectF area(QPointF(0, 0), QSizeF(look.Size));
    PaintGround(painter, look, area);

    const double angle = 2 * std::numbers::pi * phase;
    // Y grows downwards, so a positive BouncePx moves up first: 10 gives -10 at phase 0.25 and +10
    // at 0.75.
    const double lift = -look.BouncePx * std::sin(angle);
    // Runs from 1.0 at phase 0 down to 0.6 at 0.5 and back, so circles never exceed their given
    // radius.
    const double scale = look.Pulse ? 0.8 + 0.2 * std::cos(angle) : 1.0;
    painter.setPen(Qt::NoPen);
    for (const TCircle &circle : look.Circles) {
        painter.setBrush(circle.Color);
        const double r = circle.Radius * scale;
        painter.drawEllipse(circle.Center + QPointF(0, lift), r, r);
    }
    PaintCaption(painter, look, area.translated(0, lift));
    painter.end();
    return look.Alpha ? image : image.convertToFormat(QImage::Format_RGB32);
}

QImage DrawStrip(const TPictureLook &look, int frames)
{
    Q_ASSERT(frames > 0);
    QImage strip(
        look.Size.width() * frames, look.Size.height(), QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    for (int i = 0; i < frames; ++i) {
        // The phase stops short of 1, which would repeat frame 0: four frames use 0, 0.25, 0.5 and
        // 0.75.
        painter.drawImage(i * look.Size.width(), 0, DrawPicture(look, double(i) / frames));
    }
    painter.end();
    return look.Alpha ? strip : strip.convertToFormat(QImage::Format_RGB32);
}

QString PictureFormatError(const QString &path, bool alpha)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext != QLatin1String("png") && ext != QLatin1String("jpg") && ext != QLatin1String("jpeg")
        && ext != QLatin1String("bmp")) {
        return QStringLiteral("\"%1\" must end in .png, .jpg or .bmp").arg(path);
    }
    if (alpha && ext != QLatin1String("png")) {
        return QStringLiteral("--alpha needs a .png file, not \"%1\"").arg(path);
    }
    return {};
}

void SavePicture(const QImage &image, const QString &path, int quality)
{
    // Matches both jpg and jpeg. The other formats get -1, Qt's default, since for PNG this number
    // would change the compression instead.
    const bool jpeg = QFileInfo(path).suffix().toLower().startsWith(QLatin1String("jp"));
    if (!image.save(path, nullptr, jpeg ? quality : -1)) {
        throw TAssetError(QStringLiteral("cannot write \"%1\"").arg(path));
    }
}

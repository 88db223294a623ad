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

void PaintGround(QPainter &painter, const TPictureSpec &spec, const QRectF &area)
{
    if (spec.Gradient.isEmpty()) {
        return;
    }
    const QPointF end = spec.Horizontal ? area.topRight() : area.bottomLeft();
    QLinearGradient gradient(area.topLeft(), end);
    const auto stops = spec.Gradient.size();
    for (qsizetype i = 0; i < stops; ++i) {
        gradient.setColorAt(stops == 1 ? 0.0 : double(i) / double(stops - 1), spec.Gradient.at(i));
    }
    painter.fillRect(area, gradient);
}

void PaintCaption(QPainter &painter, const TPictureSpec &spec, const QRectF &area)
{
    if (spec.Caption.isEmpty()) {
        return;
    }
    QFont font(spec.FontFamily);
    font.setPixelSize(spec.CaptionPx > 0 ? spec.CaptionPx : std::max(8, spec.Size.height() / 10));
    painter.setFont(font);
    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    const QRectF box = area.adjusted(area.width() / 20, 0, -area.width() / 20, 0);
    // A soft shadow keeps light text readable on a light part of the ground.
    const qreal offset = std::max(1, font.pixelSize() / 16);
    const QColor shadow(0, 0, 0, spec.CaptionColor.alpha() / 2);
    painter.setPen(shadow);
    painter.drawText(box.translated(offset, offset), flags, spec.Caption);
    painter.setPen(spec.CaptionColor);
    painter.drawText(box, flags, spec.Caption);
}

} // namespace

QImage DrawPicture(const TPictureSpec &spec, double phase)
{
    QImage image(spec.Size, QImage::Format_ARGB32_Premultiplied);
    image.fill(spec.Alpha ? Qt::transparent : Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, !spec.HardEdges);
    painter.setRenderHint(QPainter::TextAntialiasing, !spec.HardEdges);
    const QRectF area(QPointF(0, 0), QSizeF(spec.Size));
    PaintGround(painter, spec, area);

    const double angle = 2 * std::numbers::pi * phase;
    const double lift = -spec.BouncePx * std::sin(angle);
    const double scale = spec.Pulse ? 0.8 + 0.2 * std::cos(angle) : 1.0;
    painter.setPen(Qt::NoPen);
    for (const TCircle &circle : spec.Circles) {
        painter.setBrush(circle.Color);
        const double r = circle.Radius * scale;
        painter.drawEllipse(circle.Center + QPointF(0, lift), r, r);
    }
    PaintCaption(painter, spec, area.translated(0, lift));
    painter.end();
    return spec.Alpha ? image : image.convertToFormat(QImage::Format_RGB32);
}

QImage DrawStrip(const TPictureSpec &spec, int frames)
{
    Q_ASSERT(frames > 0);
    QImage strip(
        spec.Size.width() * frames, spec.Size.height(), QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    for (int i = 0; i < frames; ++i) {
        painter.drawImage(i * spec.Size.width(), 0, DrawPicture(spec, double(i) / frames));
    }
    painter.end();
    return spec.Alpha ? strip : strip.convertToFormat(QImage::Format_RGB32);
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
    const bool jpeg = QFileInfo(path).suffix().toLower().startsWith(QLatin1String("jp"));
    if (!image.save(path, nullptr, jpeg ? quality : -1)) {
        throw TAssetError(QStringLiteral("cannot write \"%1\"").arg(path));
    }
}

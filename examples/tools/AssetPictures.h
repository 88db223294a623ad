// Pictures for the example story: a gradient ground, filled circles and a caption, drawn with
// QPainter. A frame strip draws the same picture several times side by side with the shapes
// moving, for animated cursors and buttons.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QSize>
#include <QString>

struct TCircle
{
    QPointF Center;
    double Radius = 0;
    QColor Color;
};

struct TPictureLook
{
    QSize Size { 1024, 768 }; // of one frame
    QList<QColor> Gradient; // evenly spaced stops; one colour is a flat fill, none leaves it clear
    bool Horizontal = false; // gradient runs left to right instead of top to bottom
    bool Alpha = false; // keep an alpha channel; otherwise a clear ground becomes black
    bool HardEdges = false; // no smoothing: every pixel is one of the colours given
    QList<TCircle> Circles;
    QString Caption; // centred, wrapped at word boundaries
    QString FontFamily = QStringLiteral("sans-serif");
    int CaptionPx = 0; // 0: a size that suits the picture's height
    QColor CaptionColor = Qt::white;
    // Motion over the frames of a strip, one full cycle across the strip.
    double BouncePx = 0; // shapes and caption move up and down by this much
    bool Pulse = false; // circles shrink and grow again
};

// One picture; phase (0 up to 1) is the position in the strip's cycle.
QImage DrawPicture(const TPictureLook &look, double phase = 0);
// frames pictures side by side, phases 0, 1/frames, 2/frames, ...
QImage DrawStrip(const TPictureLook &look, int frames);

// Whether path names a picture format the tool writes; the alpha channel needs PNG.
QString PictureFormatError(const QString &path, bool alpha);
// Writes the picture; the format follows the file's extension. quality is for JPEG only.
void SavePicture(const QImage &image, const QString &path, int quality);

// Geometry, the overlay primitives and the background layer, checked as pixels drawn into
// a back buffer of a chosen size.
#include <sys/stat.h>

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include "BgControl.h"
#include "Clock.h"
#include "GraphicControls.h"
#include "PixelKernels.h"
#include "QivErrors.h"
#include "TestHelpers.h"

namespace {

// A picture of one colour, opaque unless alpha is asked for.
QImage Picture(int w, int h, QColor fill, bool alpha = false)
{
    // Format_RGB32 has no alpha of its own, so a translucent fill keeps its alpha only in the
    // ARGB32 case.
    QImage image(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

// The QColor made from a QRgb drops the alpha and counts as opaque, so a pixel can be compared
// exactly with QColor(Qt::red) and the like.
QColor At(const QImage &image, int x, int y)
{
    return QColor(image.pixel(x, y));
}

// Compares channel by channel and ignores alpha. The default of 2 levels leaves room for the
// rounding of a blend.
bool Near(QColor a, QColor b, int tolerance = 2)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

// Finds the first and last column and row of the buffer that hold the colour.
QRect Extent(const QImage &image, QColor color)
{
    // The bounds start inside out, so the first matching pixel sets all four. If nothing matches,
    // right stays -1 and a null QRect comes back, which is how a test asks whether a colour is
    // absent.
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (Near(At(image, x, y), color, 8)) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Draws one frame of the layer into a buffer of the given size, with scale factors measured
// against the 1024 x 768 virtual screen. The screen size and scale stay set in bg afterwards, so
// PictureRect() can be read for the same frame.
QImage Compose(TBgControl &bg, QSize size)
{
    QImage buffer(size, QImage::Format_RGB32);
    // Magenta marks what Draw leaves unpainted: a pixel still of this colour was not covered.
    buffer.fill(Qt::magenta);
    bg.SetScreenSize(size);
    bg.SetScale(MakeScaleFactors(size.width() / 1024.0, size.height() / 768.0));
    QPainter canvas(&buffer);
    bg.Draw(canvas);
    return buffer;
}

// The bytes of img in a format, as a file of that format holds them.
QByteArray Encoded(const QImage &img, const char *format)
{
    // A QBuffer has no file name from which a format could be chosen, so the format has to be
    // passed to save.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, format);
    return bytes;
}

// A story picture with soft gradients, sharp edges and single pixels, where any pixel of a
// stretch that is taken from the wrong place or weighed wrongly shows.
QImage DetailedPicture(int w, int h, bool alpha)
{
    QImage image(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, w, h);
    gradient.setColorAt(0, QColor(20, 40, 90, alpha ? 120 : 255));
    gradient.setColorAt(1, QColor(240, 200, 60));
    // The new image holds undefined pixels. Source mode replaces them, alpha included, where the
    // default mode would blend a translucent gradient into them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(image.rect(), gradient);
    // The multipliers scatter the specks but give the same picture on every run. For 1024 x 768
    // and i = 1 the speck lies at 7919 % 1024 = 751, 104729 % 768 = 281 and is 2 x 2 pixels.
    for (int i = 0; i < 400; ++i) {
        painter.fillRect(QRect((i * 7919) % w, (i * 104729) % h, 1 + i % 5, 1 + i % 3),
            QColor::fromHsv((i * 37) % 360, 255, 255));
    }
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPoint(w * 2 / 3, h / 3), w / 12, w / 12);
    return image;
}

// A PNG whose header promises width x height RGB pixels; a scrap of image data follows.
} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for the one
// of the same name, which then runs once per row and reads it with QFETCH. The tests build their
// own objects and temporary files; settings that live outside those objects, such as the picture
// budget and the wide vector loops, are put back at the end of the test that changes them.
class TstGraphics : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scaleRects_data();
    void scaleRects();
    void changeProtocol();
    void copies();
    void transparentBox();
    void transparentBoxStretched_data();
    void transparentBoxStretched();
    void transparentBoxPicture();
    void aniBitmapFrames_data();
    void aniBitmapFrames();
    void aniBitmapInterval_data();
    void aniBitmapInterval();
    void placement_data();
    void placement();
    void glides();
    void tint();
    void glideFrames_data();
    void glideFrames();
    void extremeValues_data();
    void extremeValues();
    void emptyPicture();
    void failedLoadKeepsPicture();
    void damagedPictures_data();
    void damagedPictures();
    void pictureOverTheLimit();
    void turnedPhotos_data();
    void turnedPhotos();
    void prefetchedPictures();
    void sharedPictures();
    void pictureBudget();
};

// The device edges are cut down, not rounded. For the 788x617 row, 585 * 617 / 768 = 469.98 gives
// 469 and 763 * 617 / 768 = 612.98 gives 612.
void TstGraphics::scaleRects_data()
{
    QTest::addColumn<QSize>("buffer");
    QTest::addColumn<QRect>("virtualRect");
    QTest::addColumn<QRect>("deviceRect");
    // Rectangles as (left, top) - (right, bottom), right and bottom exclusive.
    QTest::addRow("identity") << QSize(1024, 768) << QRect(QPoint(10, 585), QPoint(1014, 763))
                              << QRect(QPoint(10, 585), QPoint(1014, 763));
    QTest::addRow("788x617") << QSize(788, 617) << QRect(QPoint(10, 585), QPoint(1014, 763))
                             << QRect(QPoint(7, 469), QPoint(780, 612));
}

void TstGraphics::scaleRects()
{
    QFETCH(QSize, buffer);
    QFETCH(QRect, virtualRect);
    QFETCH(QRect, deviceRect);
    const TScaleFactors f = MakeScaleFactors(buffer.width() / 1024.0, buffer.height() / 768.0);
    // QRect::right() and bottom() return the corner exactly as the row gave it, so the exclusive
    // edges pass into TRect without a correction by one.
    const TRect v { virtualRect.left(), virtualRect.top(), virtualRect.right(),
        virtualRect.bottom() };
    const TRect d = ScaleRect(f, v);
    QCOMPARE(QRect(QPoint(d.Left, d.Top), QPoint(d.Right, d.Bottom)), deviceRect);
    // Only the identity scale is checked for a full round trip. At 788x617 the cut fractions are
    // lost, so unscaling the device rectangle need not give back the virtual one.
    if (buffer.width() == 1024) {
        QCOMPARE(UnscaleRect(f, d), v);
        QCOMPARE(ScaleLength(f, 16), 16);
    } else {
        // 788 / 1024 is 197 / 256, which a double holds exactly.
        QCOMPARE(f.ScaleX, 0.76953125);
        // Lengths that must not distort use the smaller factor.
        QCOMPARE(ScaleLength(f, 100), 76);
        // 787 / 0.76953125 = 1022.7, cut to 1022. The last device column therefore maps to a
        // virtual column inside the 1024.
        QCOMPARE(UnscaleX(f, 787), 1022);
    }
}

// Update tells whether a frame is owed and Draw settles it. The time passed is 0 throughout, so
// the answers come from the change state alone and not from a running animation. A new object owes
// its first frame.
void TstGraphics::changeProtocol()
{
    TGraphicObject object;
    QImage buffer(4, 4, QImage::Format_RGB32);
    QPainter canvas(&buffer);
    QVERIFY(object.Update(0));
    object.Draw(canvas);
    QVERIFY(!object.Update(0));
    // Hidden: exactly one more frame; changes while hidden cause none until shown again.
    object.SetVisible(false);
    // The frame owed after hiding is the one that takes the object off the screen.
    QVERIFY(object.Update(0));
    object.Draw(canvas);
    QVERIFY(!object.Update(0));
    // A change made while hidden is not reported at once. The frame owed after SetVisible(true)
    // shows the object in its current state.
    object.Changed();
    QVERIFY(!object.Update(0));
    object.SetVisible(true);
    QVERIFY(object.Update(0));
    object.Draw(canvas);
    QVERIFY(!object.Update(0));
}

void TstGraphics::copies()
{
    // A 2 x 1 source: red with a white key pixel, stretched onto 4 x 2.
    QImage source(2, 1, QImage::Format_RGB32);
    source.setPixel(0, 0, qRgb(255, 0, 0));
    source.setPixel(1, 0, qRgb(255, 255, 255));
    QImage buffer(4, 2, QImage::Format_RGB32);
    QPainter canvas(&buffer);
    const TRect all { 0, 0, 4, 2 };

    buffer.fill(Qt::blue);
    StretchCopy(source, canvas, BitmapRect(source), all);
    // Device columns 0 and 1 come from the red pixel, 2 and 3 from the white one. Column 1 lies
    // next to the border, where a smooth stretch would mix in some white, so an exact red means
    // the nearest pixel was taken.
    QCOMPARE(At(buffer, 1, 1), QColor(Qt::red));
    QCOMPARE(At(buffer, 3, 0), QColor(Qt::white));

    buffer.fill(Qt::blue);
    // The white source pixel equals the key, so the blue of the buffer stays in columns 2 and 3.
    TransparentCopy(source, canvas, BitmapRect(source), 0xFFFFFF, all);
    QCOMPARE(At(buffer, 0, 0), QColor(Qt::red));
    QCOMPARE(At(buffer, 3, 1), QColor(Qt::blue));

    // (source * alpha + destination * (255 - alpha)) / 255, within one step.
    buffer.fill(Qt::blue);
    // Only the red pixel is the source, spread over the whole buffer. Red becomes 255 * 128 / 255
    // = 128 and blue 255 * 127 / 255 = 127.
    AlphaCopy(source, canvas, TRect { 0, 0, 1, 1 }, 128, all);
    QVERIFY2(Near(At(buffer, 2, 1), QColor(128, 0, 127), 1), qPrintable(At(buffer, 2, 1).name()));
}

// The 500 x 100 panel is drawn at twice its size, so one box pixel covers two device pixels each
// way. The first checks rely on a new box being white with an alpha of 200.
void TstGraphics::transparentBox()
{
    TTransparentBox box(500, 100, 3);
    QImage buffer(1000, 200, QImage::Format_RGB32);
    buffer.fill(Qt::black);
    QPainter canvas(&buffer);
    box.DrawTo(canvas, TRect { 0, 0, 1000, 200 });
    // DrawTo brings the panel's own image up to date and clears the flag; a later setter raises it
    // again.
    QVERIFY(!box.FDirty);
    // White at 200/255 over black; the outline, 3 box pixels in, is 6 device pixels in.
    QVERIFY2(
        Near(At(buffer, 500, 100), QColor(200, 200, 200)), qPrintable(At(buffer, 500, 100).name()));
    // The four columns 5 to 8 pin down both edges of the outline: box column 3 covers device
    // columns 6 and 7, with plain panel on either side.
    QVERIFY(Near(At(buffer, 5, 100), QColor(200, 200, 200)));
    QVERIFY(Near(At(buffer, 6, 100), Qt::black));
    QVERIFY(Near(At(buffer, 7, 100), Qt::black));
    QVERIFY(Near(At(buffer, 8, 100), QColor(200, 200, 200)));
    QVERIFY(Near(At(buffer, 500, 6), Qt::black));
    // The lower outline lies in box row 100 - 1 - 3 = 96, which is device rows 192 and 193, so row
    // 194 is panel again.
    QVERIFY(Near(At(buffer, 500, 193), Qt::black));
    QVERIFY(Near(At(buffer, 500, 194), QColor(200, 200, 200)));

    buffer.fill(Qt::blue);
    // With an alpha of 0 the draw must leave the blue as it was, outline included.
    box.SetAlpha(0);
    QVERIFY(box.FDirty);
    box.DrawTo(canvas, TRect { 0, 0, 1000, 200 });
    QCOMPARE(At(buffer, 500, 100), QColor(Qt::blue));
    box.SetAlpha(255);
    // Colours are given with red in the lowest byte, so 0x0000FF is red and 0xFF0000 is blue.
    box.SetColor(0x0000FF);
    box.DrawTo(canvas, TRect { 0, 0, 1000, 200 });
    QCOMPARE(At(buffer, 500, 100), QColor(Qt::red));
}

// Both rectangles of a row are drawn with the same box, one after the other, so what the box keeps
// from the first size must not leak into the second.
void TstGraphics::transparentBoxStretched_data()
{
    QTest::addColumn<QRect>("first");
    QTest::addColumn<QRect>("second");
    QTest::addColumn<QRect>("clip");
    QTest::addColumn<int>("alpha");
    const QRect whole(0, 0, 1440, 1080);
    QTest::addRow("full HD, then smaller")
        << QRect(98, 770, 1265, 281) << QRect(13, 501, 1011, 333) << whole << 200;
    // The same rectangle twice through a window of 170 x 41, so that only a small part of the
    // stretch is painted.
    QTest::addRow("typing clip") << QRect(98, 770, 1265, 281) << QRect(98, 770, 1265, 281)
                                 << QRect(333, 800, 170, 41) << 200;
    // The second rectangle is 500 x 100, the panel's own size, so its pixels are copied one to
    // one.
    QTest::addRow("opaque, then the panel's own size")
        << QRect(0, 0, 1440, 1080) << QRect(101, 99, 500, 100) << whole << 255;
    // Half the panel's size, then the same one column to the right: only the position differs
    // between the two draws.
    QTest::addRow("faint, shrunk")
        << QRect(70, 760, 250, 50) << QRect(71, 760, 250, 50) << whole << 17;
}

// The panel is drawn as a stretch of its own pixels blended over the frame, at whatever size
// and in whatever part of the frame it is drawn, one size after another.
void TstGraphics::transparentBoxStretched()
{
    QFETCH(QRect, first);
    QFETCH(QRect, second);
    QFETCH(QRect, clip);
    QFETCH(int, alpha);
    TTransparentBox box(500, 100, 3);
    // Red 230, green 240 and blue 200 differ from each other, so swapped channels would show.
    box.SetColor(0xC8F0E6);
    box.SetAlpha(alpha);
    // A gradient lies under the panel so that a blend which reads the frame at the wrong place
    // gives a different pixel.
    QImage under(1440, 1080, QImage::Format_RGB32);
    {
        QPainter painter(&under);
        QLinearGradient gradient(0, 0, 1440, 1080);
        gradient.setColorAt(0, Qt::darkBlue);
        gradient.setColorAt(1, Qt::yellow);
        painter.fillRect(under.rect(), gradient);
    }
    for (const QRect &dest : { first, second }) {
        QImage frame = under.copy();
        {
            QPainter canvas(&frame);
            canvas.setClipRect(clip);
            // QRect::right() and bottom() name the last pixel inside, while TRect wants the edge
            // after it: left 98 with width 1265 has right() 1362 and needs 1363.
            box.DrawTo(
                canvas, TRect { dest.left(), dest.top(), dest.right() + 1, dest.bottom() + 1 });
        }
        QImage expected = under.copy();
        {
            QPainter canvas(&expected);
            canvas.setClipRect(clip);
            // Image() holds the panel without the box's alpha, so the alpha is applied here as
            // opacity, 200 / 255 for most rows. The image is read after DrawTo, which has settled
            // any pending change.
            canvas.setOpacity(alpha / 255.0);
            canvas.drawImage(dest, box.Image());
        }
        // The comparison is exact, pixel by pixel and without a tolerance. It also covers the
        // frame outside the clip, which must equal the untouched background.
        QVERIFY2(
            frame == expected, qPrintable(QString("%1x%2").arg(dest.width()).arg(dest.height())));
    }
}

// A loaded picture takes the place of the painted panel, size included: the 500 x 100 given at
// construction gives way to 40 x 20.
void TstGraphics::transparentBoxPicture()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("panel.png");
    QVERIFY(Picture(40, 20, Qt::green).save(path));
    TTransparentBox box(500, 100, 3);
    box.LoadFromFile(path);
    box.SetAlpha(255);
    QImage buffer(200, 100, QImage::Format_RGB32);
    QPainter canvas(&buffer);
    box.DrawTo(canvas, TRect { 0, 0, 200, 100 });
    QCOMPARE(At(buffer, 100, 50), QColor(Qt::green));
    // In a 500 x 100 panel drawn at 200 x 100 the outline would run along row 3, so green here
    // shows that no outline is painted over the picture.
    QCOMPARE(At(buffer, 3, 3), QColor(Qt::green));
    // A colour makes it a painted panel again, at the picture's size.
    box.SetColor(0xFFFFFF);
    box.DrawTo(canvas, TRect { 0, 0, 200, 100 });
    QCOMPARE(box.Image().size(), QSize(40, 20));
    QCOMPARE(At(buffer, 100, 50), QColor(Qt::white));
}

// The count is the strip width divided by the frame width, fractions dropped: 160 / 50 gives 3 and
// leaves 10 pixels unused. A frame width of 0 gives no frames instead of a division by zero.
void TstGraphics::aniBitmapFrames_data()
{
    QTest::addColumn<int>("stripWidth");
    QTest::addColumn<int>("frameWidth");
    QTest::addColumn<int>("frames");
    QTest::addRow("whole frames") << 160 << 32 << 5;
    QTest::addRow("left-over pixels") << 160 << 50 << 3;
    QTest::addRow("no frame size") << 160 << 0 << 0;
    QTest::addRow("strip too narrow") << 20 << 32 << 0;
}

void TstGraphics::aniBitmapFrames()
{
    QFETCH(int, stripWidth);
    QFETCH(int, frameWidth);
    QFETCH(int, frames);
    TManualClock clock;
    TAniBitmap strip(&clock);
    strip.SetImage(Picture(stripWidth, 32, Qt::red));
    strip.SetFrameSize(frameWidth, 32);
    QCOMPARE(strip.FrameCount(), frames);
    clock.Advance(1000);
    // Without frames there is nothing to advance, so Animate reports no change even after a full
    // second.
    QCOMPARE(strip.Animate(), frames > 0);
    QImage buffer(64, 64, QImage::Format_RGB32);
    buffer.fill(Qt::black);
    QPainter canvas(&buffer);
    // The strip is red and the key white, so no pixel is keyed out. Black at (10, 10) can only
    // mean that DrawFrame drew nothing.
    strip.DrawFrame(canvas, TRect { 0, 0, 32, 32 }, 0xFFFFFF);
    QCOMPARE(At(buffer, 10, 10), frames > 0 ? QColor(Qt::red) : QColor(Qt::black));
}

// The interval is 50 ms in both rows. Updates every 2 ms change the frame each 50 ms; updates
// every 100 ms change it once per update, with no extra change to make up for the interval missed.
void TstGraphics::aniBitmapInterval_data()
{
    QTest::addColumn<int>("updateEvery");
    QTest::addColumn<int>("changeEvery");
    QTest::addRow("frequent updates") << 2 << 50;
    QTest::addRow("slow updates") << 100 << 100;
}

void TstGraphics::aniBitmapInterval()
{
    QFETCH(int, updateEvery);
    QFETCH(int, changeEvery);
    TManualClock clock;
    clock.Set(5000);
    TAniBitmap strip(&clock);
    strip.SetImage(Picture(320, 32, Qt::red));
    strip.SetFrameSize(32, 32);
    strip.SetInterval(50);
    // The first call always advances.
    QVERIFY(strip.Animate());
    QList<uint32_t> changes;
    // One second of manual time, in 500 steps for the first row and 10 for the second. Only the
    // calls that report a new frame are noted.
    for (int t = 0; t < 1000; t += updateEvery) {
        clock.Advance(updateEvery);
        if (strip.Animate()) {
            changes.append(clock.Ticks());
        }
    }
    // With fewer than two changes the loop below would compare nothing and pass.
    QVERIFY(changes.size() >= 2);
    for (int i = 1; i < changes.size(); ++i) {
        QCOMPARE(int(changes[i] - changes[i - 1]), changeEvery);
    }
}

// The position is a point of the 400x300 picture, in its own pixels, that comes to lie on the
// screen's centre; zoom is in per cent. P is the distance from that centre to the picture's left
// and top edges, Q the one to its right and bottom edges. The expected rectangles may reach past
// the screen.
void TstGraphics::placement_data()
{
    QTest::addColumn<QSize>("buffer");
    QTest::addColumn<bool>("fit");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QRect>("expected");
    // A 400x300 picture. Fit at its centre covers the screen whatever the size.
    QTest::addRow("fit 1024") << QSize(1024, 768) << true << QPoint(200, 150) << 100
                              << QRect(0, 0, 1024, 768);
    // 617 rows: P.Y = Q.Y = 150 * 617 div 300 = 308 around row 308, so row 616 stays bare.
    QTest::addRow("fit 788") << QSize(788, 617) << true << QPoint(200, 150) << 100
                             << QRect(0, 0, 788, 616);
    // Fit, off centre: P = (100*1024 div 400, 50*768 div 300) = (256, 128),
    // Q = (300*1024 div 400, 250*768 div 300) = (768, 640).
    QTest::addRow("fit off centre")
        << QSize(1024, 768) << true << QPoint(100, 50) << 100
        << QRect(QPoint(512 - 256, 384 - 128), QPoint(512 + 768, 384 + 640) - QPoint(1, 1));
    // Free at scale 1: the picture at its own size around the centre.
    QTest::addRow("free 1024") << QSize(1024, 768) << false << QPoint(200, 150) << 100
                               << QRect(312, 234, 400, 300);
    // Free at 788x617: P = (trunc(200*0.76953125), trunc(150*0.80339)) = (153, 120),
    // Q the same; centre (394, 308).
    QTest::addRow("free 788") << QSize(788, 617) << false << QPoint(200, 150) << 100
                              << QRect(QPoint(394 - 153, 308 - 120),
                                     QPoint(394 + 153 - 1, 308 + 120 - 1));
    // 400x300 doubled is 800x600 around (512, 384): the left edge is 512 - 400 = 112 and the top
    // 384 - 300 = 84.
    QTest::addRow("free zoom 200")
        << QSize(1024, 768) << false << QPoint(200, 150) << 200 << QRect(112, 84, 800, 600);
    // Halved to 200x150: left 512 - 100 = 412, top 384 - 75 = 309.
    QTest::addRow("free zoom 50") << QSize(1024, 768) << false << QPoint(200, 150) << 50
                                  << QRect(412, 309, 200, 150);
    // The distances of the row "fit 788", 394 and 308, are halved to 197 and 154; the zoom is
    // applied around the same centre.
    QTest::addRow("fit zoom 50 at 788")
        << QSize(788, 617) << true << QPoint(200, 150) << 50
        << QRect(QPoint(394 - 197, 308 - 154), QPoint(394 + 197 - 1, 308 + 154 - 1));
}

void TstGraphics::placement()
{
    QFETCH(QSize, buffer);
    QFETCH(bool, fit);
    QFETCH(QPoint, position);
    QFETCH(int, zoom);
    QFETCH(QRect, expected);
    TBgControl bg;
    bg.SetColor(0x000000);
    bg.SetFit(fit);
    QTemporaryDir dir;
    QVERIFY(Picture(400, 300, Qt::green).save(dir.filePath("p.png")));
    bg.LoadPicture(dir.filePath("p.png"));
    bg.SetPosition(position.x(), position.y());
    bg.SetZoom(zoom);
    const QImage frame = Compose(bg, buffer);
    // Read after Compose, because the rectangle depends on the screen size and the scale set
    // there.
    const TRect64 r = bg.PictureRect();
    // TRect64 has exclusive right and bottom edges, hence the - 1 for the QRect corners.
    QCOMPARE(QRect(QPoint(int(r.Left), int(r.Top)), QPoint(int(r.Right - 1), int(r.Bottom - 1))),
        expected);
    // The first check is about the computed rectangle, this one about the painted pixels, so the
    // expected rectangle is cut to the buffer.
    QCOMPARE(Extent(frame, Qt::green), expected.intersected(QRect(QPoint(0, 0), buffer)));
    // Around the picture the colour shows; nothing of the old buffer survives.
    QCOMPARE(Extent(frame, Qt::magenta), QRect());
}

// Glides are linear in time: 100 units in 1000 ms are 10 units for each update of 100 ms. An
// update returns true while there is something new to draw.
void TstGraphics::glides()
{
    TBgControl bg;
    bg.SetPosition(0, 0);
    bg.MoveTo(100, 50, 1000);
    QList<double> xs;
    for (int i = 0; i < 10; ++i) {
        // The tenth update ends the glide and still returns true, because the final position has
        // to be painted. Only after the Draw below does Update return false.
        QVERIFY(bg.Update(100));
        xs.append(bg.Position().X);
    }
    for (int i = 0; i < 10; ++i) {
        QVERIFY(qAbs(xs[i] - 10.0 * (i + 1)) < 1e-9);
    }
    QCOMPARE(bg.Position().Y, 50.0);
    QImage buffer(8, 8, QImage::Format_RGB32);
    QPainter canvas(&buffer);
    bg.Draw(canvas);
    QVERIFY(!bg.Update(100));

    // A second glide starts from the point reached.
    bg.MoveTo(0, 0, 1000);
    // Half of the way from 100 back to 0 is done, so x is 50 when the next glide begins.
    bg.Update(500);
    bg.MoveTo(200, 0, 500);
    bg.Update(250);
    // From 50 towards 200, with 250 of 500 ms gone: 50 + 150 / 2 = 125.
    QVERIFY(qAbs(bg.Position().X - 125.0) < 1e-9);
    // An update longer than the rest lands exactly.
    bg.Update(100000);
    QCOMPARE(bg.Position().X, 200.0);

    bg.SetZoom(100);
    bg.ZoomTo(200, 500);
    bg.Update(250);
    QCOMPARE(bg.Zoom(), 150.0);
    // Set with 250 ms of the zoom glide still to run. The value takes effect at once and the
    // control no longer counts as moving.
    bg.SetZoom(120);
    QCOMPARE(bg.Zoom(), 120.0);
    QVERIFY(!bg.Moving());
}

// With no picture loaded the tint lies over the plain background, so the expected values follow
// from two colours and an alpha.
void TstGraphics::tint()
{
    TBgControl bg;
    bg.SetColor(0xFFFFFF);
    bg.SetTintColor(0x000000);
    bg.SetTintAlpha(128);
    QImage frame = Compose(bg, QSize(64, 48));
    // White under black at 128/255: (255 * 127) / 255.
    QVERIFY2(Near(At(frame, 10, 10), QColor(127, 127, 127)), qPrintable(At(frame, 10, 10).name()));

    bg.FadeTintTo(0, 2000);
    // Changing the colour in the middle of a fade leaves the fade running: the alpha still goes
    // from 128 to 0 and is 64 halfway.
    bg.SetTintColor(0x0000FF);
    bg.Update(1000);
    QCOMPARE(bg.TintAlpha(), 64.0);
    frame = Compose(bg, QSize(64, 48));
    // White under red at 64 / 255: red stays 255, green and blue become 255 * 191 / 255 = 191.
    QVERIFY2(Near(At(frame, 10, 10), QColor(255, 191, 191)), qPrintable(At(frame, 10, 10).name()));
    bg.Update(1000);
    frame = Compose(bg, QSize(64, 48));
    QCOMPARE(At(frame, 10, 10), QColor(Qt::white));
}

// The glide starts at the picture's centre, (512, 384), so a row whose target is centre does not
// pan. The bars are the margins on each side of the screen: 1440 + 2 * 240 gives a window 1920
// wide.
void TstGraphics::glideFrames_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QPoint>("bars");
    QTest::addColumn<bool>("fit");
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<int>("zoomFrom");
    QTest::addColumn<int>("zoomTo");
    QTest::addColumn<QPoint>("moveTo");
    QTest::addColumn<int>("tintTo");
    const QSize fullHd(1440, 1080);
    const QPoint sides(240, 0);
    const QPoint centre(512, 384);
    QTest::addRow("zoom in, full HD")
        << fullHd << sides << true << false << 100 << 160 << centre << 0;
    QTest::addRow("zoom in, tinted")
        << fullHd << sides << true << false << 100 << 160 << centre << 200;
    QTest::addRow("tint, full HD")
        << fullHd << sides << true << false << 100 << 100 << centre << 200;
    // At less than 100 per cent the fitted picture no longer covers the screen, so the background
    // has to show around it.
    QTest::addRow("zoom out to within the screen")
        << fullHd << sides << true << false << 100 << 70 << centre << 0;
    // Fitted, 30 per cent is 432 columns for 1024 picture columns, so neighbouring screen pixels
    // lie more than two picture pixels apart.
    QTest::addRow("zoom out past half")
        << fullHd << sides << true << false << 30 << 20 << centre << 0;
    // The target lies near the lower left corner of the picture, so background comes into view at
    // those edges while the zoom grows.
    QTest::addRow("free picture near its corner") << QSize(1366, 705) << QPoint(0, 31) << false
                                                  << false << 100 << 300 << QPoint(40, 700) << 90;
    // The picture's own alpha has to be blended over the background colour as part of the stretch.
    QTest::addRow("translucent picture")
        << fullHd << sides << true << true << 100 << 160 << centre << 0;
    QTest::addRow("virtual screen")
        << QSize(1024, 768) << QPoint(0, 16) << true << false << 100 << 145 << centre << 0;
    // Screen and picture are both 1024 x 768 and the zoom stays at 100, so the tint is the only
    // thing that changes.
    QTest::addRow("tint, virtual screen")
        << QSize(1024, 768) << QPoint(0, 16) << true << false << 100 << 100 << centre << 150;
    QTest::addRow("pan, virtual screen") << QSize(1024, 768) << QPoint(0, 16) << true << false
                                         << 100 << 100 << QPoint(400, 300) << 0;
}

// Frames in the middle of a glide, painted beside bars as the window paints them, equal
// within one level the frames that Qt's own smooth stretch of the visible part gives.
void TstGraphics::glideFrames()
{
    QFETCH(QSize, screen);
    QFETCH(QPoint, bars);
    QFETCH(bool, fit);
    QFETCH(bool, alpha);
    QFETCH(int, zoomFrom);
    QFETCH(int, zoomTo);
    QFETCH(QPoint, moveTo);
    QFETCH(int, tintTo);
    QTemporaryDir dir;
    // PNG loses nothing, so the single pixels, the hard edges and the alpha survive the way
    // through the file.
    QVERIFY(DetailedPicture(1024, 768, alpha).save(dir.filePath("room.png")));
    TBgControl bg;
    bg.SetColor(0x203040);
    bg.SetFit(fit);
    bg.LoadPicture(dir.filePath("room.png"));
    bg.SetScreenSize(screen);
    bg.SetScale(MakeScaleFactors(screen.width() / 1024.0, screen.height() / 768.0));
    bg.SetPosition(512, 384);
    bg.SetZoom(zoomFrom);
    // In rows with equal zooms no zoom glide is started, so those frames are drawn at a constant
    // size.
    if (zoomTo != zoomFrom) {
        bg.ZoomTo(zoomTo, 3000);
    }
    bg.MoveTo(moveTo.x(), moveTo.y(), 3000);
    bg.SetTintColor(0x102030);
    bg.FadeTintTo(tintTo, 3000);
    const QSize window = screen + QSize(2 * bars.x(), 2 * bars.y());
    // The first frame of a glide, one a little later, and one with the narrower vector loops
    // that processors without AVX2 run, under a clip that is not a rectangle.
    const QRect hole(screen.width() / 3, screen.height() / 3, 40, 30);
    // The frames fall 1777, 1793 and 1809 ms into glides of 3000 ms, so all three are in the
    // middle. After 1777 ms a zoom from 100 to 160 stands at about 135.5.
    int elapsed = 1777;
    for (const bool wide : { true, true, false }) {
        bg.Update(elapsed);
        QVERIFY(bg.Animating());
        AllowWideVectors(wide);
        QImage frame(window, QImage::Format_RGB32);
        frame.fill(Qt::magenta);
        {
            QPainter canvas(&frame);
            // Moves the origin to the screen's corner inside the bars. The clip set next is
            // therefore in screen coordinates, and so is hole.
            canvas.translate(bars);
            canvas.setClipRegion(wide ? QRegion(QRect(QPoint(0, 0), screen))
                                      : QRegion(QRect(QPoint(0, 0), screen)) - hole);
            bg.Draw(canvas);
        }
        if (!wide) {
            // The hole is outside the clip, so the layer must leave it alone even when it writes
            // its pixels in wide runs.
            QCOMPARE(At(frame, hole.center().x() + bars.x(), hole.center().y() + bars.y()),
                QColor(Qt::magenta));
        }

        QImage expected(screen, QImage::Format_RGB32);
        {
            QPainter canvas(&expected);
            const QRect all(QPoint(0, 0), screen);
            canvas.fillRect(all, ToQColor(0x203040));
            const TRect64 dst = bg.PictureRect();
            // The part of the picture on the screen, with inclusive corners. The 64-bit edges are
            // clamped to the screen before they are narrowed to int.
            const QRect visible = QRect(
                QPoint(int(std::max<int64_t>(dst.Left, 0)), int(std::max<int64_t>(dst.Top, 0))),
                QPoint(int(std::min<int64_t>(dst.Right, screen.width()) - 1),
                    int(std::min<int64_t>(dst.Bottom, screen.height()) - 1)));
            // Picture pixels per screen pixel. For a picture stretched to 2048 columns with its
            // left edge at -512, kx is 0.5 and the visible part starts at picture column 512 * 0.5
            // = 256.
            const double kx = 1024.0 / double(dst.Right - dst.Left);
            const double ky = 768.0 / double(dst.Bottom - dst.Top);
            canvas.setRenderHint(QPainter::SmoothPixmapTransform);
            canvas.drawImage(QRectF(visible), bg.Picture(),
                QRectF((visible.left() - dst.Left) * kx, (visible.top() - dst.Top) * ky,
                    visible.width() * kx, visible.height() * ky));
            // The tint is painted last and over the whole screen, background included. The gliding
            // alpha is a fraction and is cut to a whole level for the fill.
            if (bg.TintAlpha() > 0) {
                canvas.fillRect(all, ToQColor(0x102030, int(bg.TintAlpha())));
            }
        }
        int worst = 0;
        QPoint where;
        for (int y = 0; y < screen.height(); ++y) {
            for (int x = 0; x < screen.width(); ++x) {
                // The reference frame is painted without the hole, so these pixels have no
                // counterpart to compare.
                if (!wide && hole.contains(x, y)) {
                    continue;
                }
                const QRgb a = frame.pixel(x + bars.x(), y + bars.y());
                const QRgb b = expected.pixel(x, y);
                const int d = std::max({ qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)),
                    qAbs(qBlue(a) - qBlue(b)) });
                // Keeps the largest difference of any channel and the first place where it occurs,
                // for the message below.
                if (d > worst) {
                    worst = d;
                    where = QPoint(x, y);
                }
            }
        }
        QVERIFY2(worst <= 1,
            qPrintable(QString("after %1 ms: %2 levels apart at (%3, %4)")
                           .arg(elapsed)
                           .arg(worst)
                           .arg(where.x())
                           .arg(where.y())));
        // Nothing is drawn on the bars.
        const QPoint inside = bars + QPoint(screen.width() / 2, screen.height() / 2);
        // A row has bars either at the sides or above and below, and the nearest pixel beyond each
        // of the two edges is probed. With side bars of 240 on a 1440 screen these are columns 239
        // and 1680.
        const QList<QPoint> outside = bars.x() > 0
            ? QList<QPoint> { QPoint(bars.x() - 1, inside.y()),
                  QPoint(bars.x() + screen.width(), inside.y()) }
            : QList<QPoint> { QPoint(inside.x(), bars.y() - 1),
                  QPoint(inside.x(), bars.y() + screen.height()) };
        for (const QPoint &p : outside) {
            QCOMPARE(At(frame, p.x(), p.y()), QColor(Qt::magenta));
        }
        elapsed = 16;
    }
    // The switch is not part of bg, so it would stay off for the tests that follow.
    AllowWideVectors(true);
}

void TstGraphics::extremeValues_data()
{
    QTest::addColumn<bool>("fit");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("zoom");
    // The minimum is written as a subtraction because 2147483648 does not fit an int literal.
    const int maxInt = 2147483647, minInt = -2147483647 - 1;
    // At this zoom the picture, fitted to 320 columns, would be about 6.9 billion columns wide,
    // more than 32 bits can hold.
    QTest::addRow("huge zoom") << true << 200 << 150 << maxInt;
    QTest::addRow("huge zoom free") << false << 200 << 150 << maxInt;
    QTest::addRow("far left") << false << minInt << minInt << 100;
    QTest::addRow("far right, zoomed") << true << maxInt << maxInt << maxInt;
    QTest::addRow("tiny zoom") << true << 200 << 150 << 1;
}

void TstGraphics::extremeValues()
{
    QFETCH(bool, fit);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, zoom);
    TBgControl bg;
    // Blue, since red is the lowest byte. The check below accepts this or the picture's green.
    bg.SetColor(0xFF0000);
    bg.SetFit(fit);
    QTemporaryDir dir;
    QVERIFY(Picture(400, 300, Qt::green).save(dir.filePath("p.png")));
    bg.LoadPicture(dir.filePath("p.png"));
    bg.SetPosition(x, y);
    bg.SetZoom(zoom);
    // A sane frame: the screen is either picture or background, nothing left over.
    const QImage frame = Compose(bg, QSize(320, 240));
    for (const QPoint p : { QPoint(0, 0), QPoint(160, 120), QPoint(319, 239) }) {
        const QColor c = At(frame, p.x(), p.y());
        // Which of the two colours shows is left open. Magenta from Compose fails here, and so
        // would a mixture far from both.
        QVERIFY2(Near(c, Qt::green, 8) || Near(c, Qt::blue, 8), qPrintable(c.name()));
    }
}

// Without a picture the background alone must fill the screen.
void TstGraphics::emptyPicture()
{
    TBgControl bg;
    bg.SetColor(0x00FF00);
    const QImage frame = Compose(bg, QSize(32, 32));
    QCOMPARE(At(frame, 5, 5), QColor(Qt::green));
}

void TstGraphics::failedLoadKeepsPicture()
{
    QTemporaryDir dir;
    QVERIFY(Picture(40, 30, Qt::green).save(dir.filePath("good.png")));
    QFile bad(dir.filePath("bad.png"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture at all");
    bad.close();
    TBgControl bg;
    bg.LoadPicture(dir.filePath("good.png"));
    // The bad file must end in an exception, and the picture loaded before must still be there. A
    // load may therefore replace the old picture only once the new one is decoded.
    try {
        bg.LoadPicture(dir.filePath("bad.png"));
        QFAIL("a file that is not a picture was loaded");
    } catch (const std::exception &) { }
    QCOMPARE(bg.Picture().size(), QSize(40, 30));
    // A FIFO is refused before it is opened: reading it would block for ever.
    const QString fifo = dir.filePath("pipe.png");
    // encodeName gives the path in the bytes the file system uses, which mkfifo needs.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    try {
        bg.LoadPicture(fifo);
        QFAIL("a FIFO was read as a picture");
    } catch (const EQivError &e) {
        QCOMPARE(e.Message(), QString("Cannot open file \"%1\". Not a regular file").arg(fifo));
    }
    QCOMPARE(bg.Picture().size(), QSize(40, 30));
}

void TstGraphics::damagedPictures_data()
{
    QImage image(120, 90, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, qRgb(x * 2, y * 2, (x * y) & 0xFF));
        }
    }
    // The formats are made from one image, so the rows differ only in the format and in what is
    // cut off or added.
    const QByteArray jpeg = Encoded(image, "JPEG");
    const QByteArray bmp = Encoded(image, "BMP");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("damaged");
    QTest::addRow("jpeg cut to a third") << jpeg.left(jpeg.size() / 3) << true;
    // The end marker of a JPEG is its last two bytes. The picture data are complete here, and the
    // file still counts as damaged.
    QTest::addRow("jpeg without its end marker") << jpeg.chopped(2) << true;
    QTest::addRow("bmp cut to a third") << bmp.left(bmp.size() / 3) << true;
    // The pixels of this BMP are not compressed, so a single missing byte already leaves the data
    // incomplete.
    QTest::addRow("bmp one byte short") << bmp.chopped(1) << true;
    QTest::addRow("whole jpeg") << jpeg << false;
    // Bytes after the end of the picture are not damage.
    QTest::addRow("jpeg with bytes after its end") << jpeg + "trailing" << false;
    QTest::addRow("whole bmp") << bmp << false;
    QTest::addRow("whole png") << Encoded(image, "PNG") << false;
}

void TstGraphics::damagedPictures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, damaged);
    QTemporaryDir dir;
    // The name has no suffix, so the format has to be found from the bytes.
    QFile file(dir.filePath("picture"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    // Loaded in every case, with the rest filled in; only the flag tells them apart.
    bool reported = !damaged;
    // reported starts out as the wrong answer, so the test passes only if LoadPicture writes the
    // flag in both cases, for a whole picture too.
    const QImage picture = LoadPicture(file.fileName(), &reported);
    QCOMPARE(picture.size(), QSize(120, 90));
    QCOMPARE(reported, damaged);
}

void TstGraphics::pictureOverTheLimit()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("huge.png");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A header is enough: the refusal has to come from the size it promises, before anything is
    // decoded.
    file.write(PngHeaderOnly(30000, 30000));
    file.close();
    // 30000 x 30000 pixels of 4 bytes: 3,600,000,000 bytes, 3434 MB rounded up.
    const QString expected
        = QString("Cannot load picture \"%1\". It is 30000x30000 pixels, 3434 MB "
                  "decoded, over the limit of %2 MB.")
              .arg(path)
              .arg(QImageReader::allocationLimit());
    try {
        LoadPicture(path);
        QFAIL("the picture was loaded");
    } catch (const EQivError &e) {
        // The limit in the expected text was read from QImageReader, so the message must name the
        // limit in force.
        QCOMPARE(e.Message(), expected);
    }
}

// The stored picture is 32x16 with a red left half. A quarter turn swaps width and height; turned
// clockwise, the left half ends up at the top, so red is looked for at (8, 4).
void TstGraphics::turnedPhotos_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("size");
    // Where the left half of the picture as stored shows.
    QTest::addColumn<QPoint>("red");
    QTest::addColumn<QPoint>("blue");
    QTest::addRow("upright") << 1 << QSize(32, 16) << QPoint(4, 8) << QPoint(28, 8);
    QTest::addRow("a quarter clockwise") << 6 << QSize(16, 32) << QPoint(8, 4) << QPoint(8, 28);
    QTest::addRow("upside down") << 3 << QSize(32, 16) << QPoint(28, 8) << QPoint(4, 8);
    QTest::addRow("a quarter anticlockwise") << 8 << QSize(16, 32) << QPoint(8, 28) << QPoint(8, 4);
}

// A phone photo shows upright as its orientation tag says, whatever its pixels' order.
void TstGraphics::turnedPhotos()
{
    QFETCH(int, orientation);
    QFETCH(QSize, size);
    QFETCH(QPoint, red);
    QFETCH(QPoint, blue);
    QImage stored(32, 16, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    for (int y = 0; y < 16; ++y) {
        // The red half ends at column 16, a border between JPEG blocks, so the two colours do not
        // share a block and bleed into each other.
        for (int x = 0; x < 16; ++x) {
            stored.setPixel(x, y, qRgb(255, 0, 0));
        }
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.jpg");
    QVERIFY(WriteFileAt(
        path, JpegWithOrientation(Encoded(stored, "JPEG"), static_cast<quint16>(orientation))));
    const QImage shown = LoadPicture(path);
    QCOMPARE(shown.size(), size);
    // JPEG is lossy, so the colours are checked against wide limits and not for equality.
    QVERIFY(qRed(shown.pixel(red)) > 200 && qBlue(shown.pixel(red)) < 60);
    QVERIFY(qBlue(shown.pixel(blue)) > 200 && qRed(shown.pixel(blue)) < 60);
}

void TstGraphics::prefetchedPictures()
{
    QTemporaryDir dir;
    // The file is closed when the lambda returns, so its bytes are written out before the next
    // load or prefetch looks at it.
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // A damaged picture comes out of a prefetch as out of a load: pixels and flag.
    QImage image(120, 90, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, qRgb(x * 2, y * 2, (x * y) & 0xFF));
        }
    }
    const QByteArray jpeg = Encoded(image, "JPEG");
    write("cut.jpg", jpeg.left(jpeg.size() / 2));
    bool direct = false;
    // The plain load sets the standard; the load after the prefetch must match it in pixels and
    // flag.
    const QImage loaded = LoadPicture(dir.filePath("cut.jpg"), &direct);
    PrefetchPicture(dir.filePath("cut.jpg"));
    bool prefetched = false;
    QCOMPARE(LoadPicture(dir.filePath("cut.jpg"), &prefetched), loaded);
    QCOMPARE(prefetched, direct);
    // Equal flags could both be false, so this makes sure that the damage was reported at all.
    QVERIFY(prefetched);

    // A file written again after the prefetch began is read as it is now.
    write("room.png", Encoded(Picture(40, 30, Qt::green), "PNG"));
    PrefetchPicture(dir.filePath("room.png"));
    // The new file differs in size and colour from the prefetched one, so a stale result would
    // show in the size below.
    write("room.png", Encoded(Picture(64, 20, Qt::red), "PNG"));
    QCOMPARE(LoadPicture(dir.filePath("room.png")).size(), QSize(64, 20));

    // A failure is the one loading would give.
    write("bad.png", "not a picture at all");
    QString expected;
    try {
        LoadPicture(dir.filePath("bad.png"));
    } catch (const EQivError &e) {
        expected = e.Message();
    }
    // Makes sure the plain load did fail; otherwise the comparison would have nothing to compare
    // with.
    QVERIFY(!expected.isEmpty());
    // Called outside the try block: the prefetch itself must not throw. The error comes out of the
    // load that asks for the picture.
    PrefetchPicture(dir.filePath("bad.png"));
    try {
        LoadPicture(dir.filePath("bad.png"));
        QFAIL("a prefetched file that is not a picture was loaded");
    } catch (const EQivError &e) {
        QCOMPARE(e.Message(), expected);
    }
}

// Every load of a file shares one decoded copy, for as long as someone holds it.
void TstGraphics::sharedPictures()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("big.png");
    QVERIFY(Picture(400, 300, Qt::blue).save(path));
    // Measured as a difference, so pictures that something else still holds do not disturb the
    // count.
    const qint64 before = PicturesInUseBytes();
    QList<QImage> shown;
    for (int i = 0; i < 20; ++i) {
        shown.append(LoadPicture(path));
    }
    for (const QImage &picture : shown) {
        // constBits does not detach the image as bits could, so equal addresses mean that the
        // pixels are shared.
        QCOMPARE(picture.constBits(), shown.first().constBits());
    }
    // At 4 bytes a pixel that is 400 * 300 * 4 = 480,000 bytes, counted once for the twenty
    // images.
    QCOMPARE(PicturesInUseBytes() - before, shown.first().sizeInBytes());
    // Gone with its last user.
    shown.clear();
    QCOMPARE(PicturesInUseBytes(), before);
    // A file written again is decoded again.
    const QImage blue = LoadPicture(path);
    // blue keeps the old copy alive while the file is replaced, so the next load could find it by
    // its path. Green shows that the changed file was noticed.
    QVERIFY(Picture(200, 100, Qt::green).save(path, "PNG"));
    QCOMPARE(LoadPicture(path).pixelColor(0, 0), QColor(Qt::green));
}

// Past the budget a load fails and names the file, its size and the budget; once a picture
// is let go there is room again.
void TstGraphics::pictureBudget()
{
    QTemporaryDir dir;
    QVERIFY(Picture(400, 400, Qt::red).save(dir.filePath("a.png")));
    QVERIFY(Picture(400, 400, Qt::green).save(dir.filePath("b.png")));
    const int budget = PictureBudgetMb();
    // One picture takes 400 * 400 * 4 = 640,000 bytes and fits into 1 MB; two take 1,280,000 and
    // do not. The message rounds up, so each appears as 1 MB.
    SetPictureBudgetMb(1);
    QImage first = LoadPicture(dir.filePath("a.png"));
    QString message;
    try {
        LoadPicture(dir.filePath("b.png"));
    } catch (const EQivError &e) {
        message = e.Message();
    }
    // If the second load did not throw, message is still empty and the comparison fails, so no
    // QFAIL is needed above.
    QCOMPARE(message,
        QString("Cannot load picture \"%1\". It is 400x400 pixels, 1 MB decoded; with the 1 MB "
                "of pictures shown that is over the budget of 1 MB.")
            .arg(dir.filePath("b.png")));
    // first was the last holder of the red picture; assigning a null image frees its share of the
    // budget.
    first = QImage();
    QCOMPARE(LoadPicture(dir.filePath("b.png")).size(), QSize(400, 400));
    // The budget is not tied to an object of this test, so the value read at the start is put
    // back.
    SetPictureBudgetMb(budget);
}

// Supplies main(), which runs the slots of the class. The .moc file is included after it because
// the class with Q_OBJECT is declared in a .cpp file, and its generated code needs that
// declaration.
QTEST_MAIN(TstGraphics)
#include "tst_graphics.moc"

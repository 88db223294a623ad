// Renders the program's icon, drawn by hand as SVG, into the PNG sizes of the desktop's icon
// theme, so that the pictures always follow the drawing:
//   qivicon ICON.svg OUTDIR SIZE...   writes OUTDIR/SIZExSIZE/apps/NAME.png, NAME from ICON
#include <cstdio>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QSvgRenderer>

namespace {

// QPainter and QImage errors are not raised here on their own, so main must pair each message with
// a return. Exit code 2 marks bad arguments, and 1 marks a drawing or picture that could not be
// read or written.
void Fail(const QString &message)
{
    std::fprintf(stderr, "qivicon: %s\n", message.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 4) {
        Fail(QStringLiteral("usage: qivicon ICON.svg OUTDIR SIZE..."));
        return 2;
    }
    const QString svgPath = QString::fromLocal8Bit(argv[1]);
    const QString outDir = QString::fromLocal8Bit(argv[2]);
    QSvgRenderer renderer(svgPath);
    if (!renderer.isValid()) {
        Fail(QStringLiteral("cannot read the drawing \"%1\"").arg(svgPath));
        return 1;
    }
    // Only the last suffix is dropped, so "a.b.svg" becomes "a.b" and keeps its inner dot.
    const QString name = QFileInfo(svgPath).completeBaseName();
    for (int i = 3; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        // Sizes are checked one at a time as they are drawn: with "48 x", the 48 picture is
        // already written when "x" is refused.
        if (!ok || size < 1 || size > 1024) {
            Fail(QStringLiteral("not a size: \"%1\"").arg(QString::fromLocal8Bit(argv[i])));
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so without this fill the undrawn parts would show
        // garbage.
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is saved.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            renderer.render(&painter, QRectF(0, 0, size, size));
        }
        // One arg() call fills both places of %2, so 48 gives "48x48".
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(outDir).arg(size);
        const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
        if (!QDir().mkpath(folder) || !image.save(path, "PNG")) {
            Fail(QStringLiteral("cannot write \"%1\"").arg(path));
            return 1;
        }
    }
    return 0;
}

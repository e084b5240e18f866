// Fuzz target: RTF bytes -> reader -> pages -> first and last page painted
// onto raster images, as the window shows them.
#include "components/rtf_layout/testing/rtf_bytes.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>

namespace {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "rtf_fuzzer";
    static char *argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static QGuiApplication app(argc, argv);
    }
}

// A page drawn onto a raster image at `scale` pixels per point, pictures
// included, as the preview draws it: raster text goes through the font
// engine's glyph cache, which a PDF never touches.
void paint(const quillary::model::Page &page, double scale, QSize pixels)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(scale, scale);
    if (page.paint)
        page.paint(painter);
    for (const quillary::model::PlacedPicture &placed : page.pictures) {
        if (placed.picture && placed.picture->vectorDrawing)
            placed.picture->vectorDrawing(painter, placed.rect);
        else if (placed.picture)
            painter.drawImage(placed.rect, placed.picture->image);
    }
}

void paintPage(const quillary::model::Page &page)
{
    // Small, for speed; and at the preview's 100 % (96 DPI), whole.
    paint(page, 0.1, QSize(64, 64));
    paint(page, 96.0 / 72, (page.layout.paperSize * 96.0 / 72).toSize().boundedTo(QSize(2200, 2200)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ensureApplication();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const quillary::model::PageLayout layout{QSizeF(612, 792), QMarginsF(72, 72, 72, 72)};
    const auto document = quillary::components::testing::layOutRtfBytes(bytes, layout);
    if (document && !document->pages.empty()) {
        paintPage(document->pages.front());
        if (document->pages.size() > 1)
            paintPage(document->pages.back());
    }
    // Lets Qt's timers trim its font caches, as the application's event loop would.
    QCoreApplication::processEvents();
    return 0;
}

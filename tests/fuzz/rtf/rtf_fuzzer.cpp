// Fuzz target: RTF bytes -> reader -> pages -> painted first and last page.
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

void paint(const quillary::model::Page &page)
{
    // A small device: what is drawn matters less than that drawing survives.
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    QPainter painter(&image);
    painter.scale(0.1, 0.1);
    if (page.paint)
        page.paint(painter);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ensureApplication();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const quillary::model::PageLayout layout{QSizeF(612, 792), QMarginsF(72, 72, 72, 72)};
    const auto document = quillary::components::testing::layOutRtfBytes(bytes, layout);
    if (document && !document->pages.empty()) {
        paint(document->pages.front());
        paint(document->pages.back());
    }
    // Lets Qt's timers trim its font caches, as the application's event loop would.
    QCoreApplication::processEvents();
    return 0;
}

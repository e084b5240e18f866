// Fuzz target: WMF or EMF bytes -> checked -> drawn onto a small image. An
// RTF file (the shared corpus) stands for the metafiles of its pictures.
#include "readers/metafile/metafile.h"

#include "../../support/rtf_pictures.h"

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
    static char name[] = "metafile_fuzzer";
    static char *argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static QGuiApplication app(argc, argv);
    }
}

void draw(const QByteArray &bytes)
{
    const auto metafile = quillary::readers::metafile::parseMetafile(bytes);
    if (!metafile)
        return;
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    quillary::readers::metafile::drawMetafile(painter, *metafile, QRectF(0, 0, 64, 64));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ensureApplication();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (bytes.startsWith("{\\rtf")) {
        for (const QByteArray &metafile : quillary::test::metafilesOfRtf(bytes))
            draw(metafile);
    } else {
        draw(bytes);
    }
    QCoreApplication::processEvents();
    return 0;
}

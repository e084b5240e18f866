// A 12-megapixel JPEG (4000 x 3000, about 3.5 MB) to a one-page PDF, the
// way the batch converter does it, in its parts: reading the picture with
// and without decoding its pixels, and writing the PDF. Counter: how many
// bytes the PDF adds to the JPEG's.
//
// `bench_pdf --make-jpeg FILE` only writes that JPEG (for convert_vs_img2pdf.sh,
// which times whole processes).

#include "components/pdf_exporter/pdf_exporter.h"
#include "readers/picture/picture_reader.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace {

using namespace quillary;

// Smooth gradients with some noise: a JPEG of about the size a camera
// writes at this resolution.
bool makePhoto(const QString &path)
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < image.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 27) - 16;
            line[x] = qRgb(qBound(0, x * 255 / 4000 + noise, 255), qBound(0, y * 255 / 3000 + noise, 255),
                           qBound(0, (x + y) * 255 / 7000 - noise, 255));
        }
    }
    return image.save(path, "JPEG", 90);
}

struct Photo
{
    QTemporaryDir dir;
    QString jpeg = dir.filePath(QStringLiteral("photo.jpg"));
    QString pdf = dir.filePath(QStringLiteral("photo.pdf"));
    Photo() { makePhoto(jpeg); }
};

Photo &photo()
{
    static Photo instance;
    return instance;
}

void BM_ReadJpegWithoutPixels(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(readers::picture::readPicture(photo().jpeg, {.decodeJpegPixels = false}));
}
BENCHMARK(BM_ReadJpegWithoutPixels)->Unit(benchmark::kMillisecond);

void BM_ReadJpegWithPixels(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(readers::picture::readPicture(photo().jpeg));
}
BENCHMARK(BM_ReadJpegWithPixels)->Unit(benchmark::kMillisecond);

void BM_WritePdfOfJpeg(benchmark::State &state)
{
    const model::Picture picture = readers::picture::readPicture(photo().jpeg, {.decodeJpegPixels = false}).value();
    for (auto _ : state) {
        const model::Document document = model::pictureDocument(picture, model::defaultPageLayout(QLocale()));
        components::writeDocumentPdf(document, photo().pdf).value();
    }
    state.counters["jpeg_bytes"] = double(QFileInfo(photo().jpeg).size());
    state.counters["pdf_overhead_bytes"] = double(QFileInfo(photo().pdf).size() - QFileInfo(photo().jpeg).size());
}
BENCHMARK(BM_WritePdfOfJpeg)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--make-jpeg") == 0)
        return makePhoto(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

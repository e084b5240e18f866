// Lays out a generated RTF document of about 200 pages (text, tables and
// pictures) and writes it as PDF. Target: both together within 2 seconds.
#include "components/pdf_exporter/pdf_exporter.h"
#include "components/rtf_layout/testing/rtf_bytes.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using quillary::model::Document;
using quillary::model::PageLayout;

// US Letter in points with one-inch margins, matching the RTF's own page settings.
const PageLayout kLetter{QSizeF(612, 792), QMarginsF(72, 72, 72, 72)};

// Draws a filled ellipse inset 8 pixels on white, encodes it as PNG and returns it as hex text,
// the form RTF picture data takes; every byte becomes two characters. The painter is ended before
// saving so the drawing is complete.
QByteArray pictureHex(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setBrush(QColor(40, 90, 160));
    painter.drawEllipse(image.rect().adjusted(8, 8, -8, -8));
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png.toHex();
}

// Each section: a heading, six paragraphs of body text, a 12-row table
// with borders, and every other section a picture; about 1.3 pages.
QByteArray generatedDocument(int sections)
{
    // The paper is 12240 × 15840 twips, i.e. 8.5 × 11 inches or 612 × 792 points, with 1440-twip
    // (72-point) margins, the same as kLetter; the header carries a PAGE field.
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss Arial;}}"
                     "{\\colortbl;\\red0\\green0\\blue0;\\red200\\green220\\blue240;}"
                     "{\\info{\\title Benchmark}}\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440"
                     "{\\header\\pard\\qr\\f1\\fs18 Page {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}\\par}\n";
    const QByteArray picture = pictureHex(240, 160);
    // The sentence mixes bold, italic and underlined groups with a hex escape and a Unicode escape
    // that has a one-character fallback.
    const QByteArray sentence = "The quick brown fox jumps over the lazy dog while the {\\b bold} and {\\i italic} "
                                "words keep their {\\ul formatting}, caf\\'e9 and na\\u239?ve included. ";
    for (int s = 0; s < sections; ++s) {
        rtf += "\\pard\\plain\\sb240\\sa120\\keepn\\f1\\fs28\\b Section " + QByteArray::number(s + 1) + "\\par\n";
        for (int p = 0; p < 6; ++p) {
            rtf += "\\pard\\plain\\sa120\\qj\\f0\\fs22 ";
            // Four sentences make each body paragraph.
            for (int i = 0; i < 4; ++i)
                rtf += sentence;
            rtf += "\\par\n";
        }
        for (int r = 0; r < 12; ++r) {
            rtf += "\\trowd\\trgaph108\\trleft-108";
            // Cell right edges fall at c·2340 twips: 2340, 4680, 7020 and 9360, and 9360 = 12240 −
            // 2·1440, so the table spans the text width.
            for (int c = 1; c <= 4; ++c) {
                rtf += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\br"
                       "drw10";
                // Header-row cells are shaded with colour-table entry 2, the (200, 220, 240)
                // colour.
                if (r == 0)
                    rtf += "\\clcbpat2";
                rtf += "\\cellx" + QByteArray::number(c * 2340);
            }
            rtf += "\\pard\\plain\\intbl\\f0\\fs20 ";
            for (int c = 0; c < 4; ++c)
                rtf += "Cell " + QByteArray::number(r) + "." + QByteArray::number(c) + "\\cell ";
            rtf += "\\row\n";
        }
        // Only even sections get a picture, so 190 sections hold 95; it is 240 × 160 pixels, shown
        // as 3600 × 2400 twips (2.5 × 1.67 inches).
        if (s % 2 == 0)
            rtf += "\\pard\\qc{\\pict\\pngblip\\picw240\\pich160\\picwgoal3600\\pichgoal2400 " + picture + "}\\par\n";
    }
    // Closes the group that opens the document.
    return rtf + "}";
}

void layOutAndWritePdf(benchmark::State &state)
{
    // The argument is the section count, 190 from the registration.
    const QByteArray rtf = generatedDocument(int(state.range(0)));
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.pdf");
    size_t pages = 0;
    for (auto _ : state) {
        // Layout and the PDF write are both inside the loop; a layout error stops the benchmark
        // with its message.
        auto document = quillary::components::testing::layOutRtfBytes(rtf, kLetter);
        if (!document) {
            state.SkipWithError(qPrintable(document.error().message()));
            return;
        }
        pages = document->pages.size();
        quillary::components::writeDocumentPdf(*document, path).value();
    }
    state.counters["pages"] = double(pages);
    state.counters["rtf_kb"] = rtf.size() / 1024.0;
}
BENCHMARK(layOutAndWritePdf)->Arg(190)->Unit(benchmark::kMillisecond)->Iterations(3);

void layOutOnly(benchmark::State &state)
{
    const QByteArray rtf = generatedDocument(int(state.range(0)));
    size_t pages = 0;
    for (auto _ : state) {
        auto document = quillary::components::testing::layOutRtfBytes(rtf, kLetter);
        // A failed layout counts as zero pages here rather than stopping the run.
        pages = document ? document->pages.size() : 0;
    }
    state.counters["pages"] = double(pages);
}
BENCHMARK(layOutOnly)->Arg(190)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // bench_rtf --write FILE: the benchmark document, for timing whole
    // processes (quillary-convert and other converters) on it.
    if (argc == 3 && QByteArray(argv[1]) == "--write") {
        QFile file(QString::fromLocal8Bit(argv[2]));
        return file.open(QIODevice::WriteOnly) && file.write(generatedDocument(190)) > 0 ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

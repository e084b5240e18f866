// rtf_to_pdf IN.rtf OUT.pdf [TEXT.txt]: lays an RTF file out and writes it
// as PDF, to look at the layout (pdftoppm) and compare its words with the
// text the reader found (pdftotext against TEXT.txt).
#include "components/pdf_exporter/pdf_exporter.h"
#include "components/rtf_layout/rtf_pages.h"
#include "readers/rtf/rtf_reader.h"

#include <QFile>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc != 3 && argc != 4) {
        err << "usage: rtf_to_pdf IN.rtf OUT.pdf [TEXT.txt]\n";
        return 2;
    }
    using namespace quillary::components;
    const quillary::model::PageLayout layout =
        quillary::model::defaultPageLayout(QLocale(QLocale::English, QLocale::UnitedStates));
    QElapsedTimer timer;
    timer.start();
    auto rtf = quillary::readers::rtf::readRtfFile(QString::fromLocal8Bit(argv[1]));
    if (!rtf) {
        err << rtf.error().message() << "\n";
        return 1;
    }
    auto document = layOutRtf(std::move(*rtf), layout);
    if (!document) {
        err << document.error().message() << "\n";
        return 1;
    }
    const qint64 layOutMs = timer.restart();
    try {
        writeDocumentPdf(*document, QString::fromLocal8Bit(argv[2])).value();
    } catch (const quillary::model::Error &error) {
        err << error.message() << "\n";
        return 1;
    }
    if (argc == 4) {
        QFile in(QString::fromLocal8Bit(argv[1]));
        QFile out(QString::fromLocal8Bit(argv[3]));
        if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly)) {
            const auto rtf = quillary::readers::rtf::readRtf(in);
            if (rtf) {
                for (const auto &part : rtf->headerFooters)
                    if (part)
                        out.write(part->toPlainText().toUtf8() + "\n");
                out.write(rtf->body->toPlainText().toUtf8());
            }
        }
    }
    err << document->pages.size() << " pages, laid out in " << layOutMs << " ms, PDF in " << timer.elapsed() << " ms\n";
    return 0;
}

#include "convert/batch_converter.h"

#include "components/document_renderer/document_renderer.h"
#include "components/grid/sheet_grid_core.h"
#include "components/pdf_exporter/pdf_exporter.h"
#include "htmlexport/grid_html.h"
#include "model/error.h"
#include "platform/display_metrics.h"
#include "platform/system_colours.h"
#include "readers/picture/picture_reader.h"
#include "readers/xls/xls_reader.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace quillary::convert {

namespace {

const char *const kUsage = "Usage: quillary-convert [--sheet N] SOURCE TARGET\n"
                           "       quillary-convert --list-sheets BOOK.xls\n"
                           "\n"
                           "Converts without a window, with the same components as Quillary:\n"
                           "  BOOK.xls -> OUT.csv | OUT.html | OUT.pdf   (sheet N from 0; default 0)\n"
                           "  PICTURE.jpg | PICTURE.bmp -> OUT.pdf\n"
                           "  DOCUMENT.rtf -> OUT.pdf\n";

void print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}

QString suffixOf(const QString &path)
{
    return QFileInfo(path).suffix().toLower();
}

QString csvField(const QString &text)
{
    if (!text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void loadSheet(components::SheetGridCore &grid, const QString &source, int sheet)
{
    grid.LoadSheetFile(source, components::SheetGrid::kExcelWorkbook, sheet);
    // The same column fit as "Open Excel File".
    for (int column = 1; column <= grid.ColumnCount() - 1; ++column)
        grid.FitColumnWidth(column);
}

void writeCsv(const components::SheetGridCore &grid, const QString &target)
{
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        throw model::Error(model::ErrorCode::OutputNotWritable, target, file.errorString());
    const int rows = grid.RowCount();
    const int columns = grid.ColumnCount();
    QByteArray line;
    for (int r = 0; r < rows; ++r) {
        QString text;
        for (int c = 0; c < columns; ++c) {
            if (c > 0)
                text += QLatin1Char(',');
            text += csvField(grid.CellSetting(components::SheetGrid::DisplayText, r, c).toString());
        }
        text += QLatin1String("\r\n");
        file.write(text.toUtf8());
    }
    if (!file.commit())
        throw model::Error(model::ErrorCode::OutputNotWritable, target, file.errorString());
}

void refuseSource(const QString &source, const QString &target)
{
    const QFileInfo s(source), t(target);
    if (t.exists() && s.exists() && s.canonicalFilePath() == t.canonicalFilePath())
        throw model::Error(model::ErrorCode::TargetIsSource, target);
}

void convert(const QString &source, const QString &target, int sheet, FILE *err)
{
    refuseSource(source, target);
    const QString from = suffixOf(source);
    const QString to = suffixOf(target);
    components::DocumentRenderer renderer;
    if (from == QLatin1String("rtf")) {
        if (to != QLatin1String("pdf"))
            throw model::Error(model::ErrorCode::InvalidArgument, target,
                               QStringLiteral("An RTF document converts to .pdf."));
        renderer.LayOutFile(source);
        components::PdfExporter().WriteDocumentPdf(renderer, target);
        // Converted, but with something the user should know (characters no font can draw).
        if (const components::Document *document = renderer.currentDocument(); document && !document->note.isEmpty())
            print(err, QStringLiteral("quillary-convert: %1: %2\n").arg(source, document->note));
        return;
    }
    if (from == QLatin1String("jpg") || from == QLatin1String("jpeg") || from == QLatin1String("bmp")) {
        if (to != QLatin1String("pdf"))
            throw model::Error(model::ErrorCode::InvalidArgument, target,
                               QStringLiteral("A picture converts to .pdf."));
        // The PDF takes a JPEG's own bytes: its pixels need not be decoded.
        const model::Picture picture = readers::picture::readPicture(source, {.decodeJpegPixels = false}).value();
        renderer.BeginNewDocument();
        renderer.PlacePicture(picture, renderer.PlacementX1() + renderer.PlacementX2(), renderer.PlacementY());
        renderer.FinishDocument();
        components::PdfExporter().WriteDocumentPdf(renderer, target);
        return;
    }
    components::SheetGridCore grid;
    if (to == QLatin1String("csv")) {
        loadSheet(grid, source, sheet);
        writeCsv(grid, target);
    } else if (to == QLatin1String("html") || to == QLatin1String("htm")) {
        loadSheet(grid, source, sheet);
        platform::PaletteSystemColours colours;
        platform::FixedDisplayMetrics display(15.0);
        if (!htmlexport::WriteGridHtml(grid, target, {colours, display}))
            throw model::Error(model::ErrorCode::OutputNotWritable, target);
    } else if (to == QLatin1String("pdf")) {
        loadSheet(grid, source, sheet);
        components::DocumentRenderer sheetRenderer([&grid](quint32 handle) -> const components::Capturable * {
            return handle == grid.WindowHandle() ? &grid : nullptr;
        });
        sheetRenderer.BeginNewDocument();
        sheetRenderer.CaptureWindow(grid.WindowHandle());
        sheetRenderer.FinishDocument();
        components::PdfExporter().WriteDocumentPdf(sheetRenderer, target);
    } else {
        throw model::Error(model::ErrorCode::InvalidArgument, target,
                           QStringLiteral("Unknown target type; use .csv, .html or .pdf."));
    }
}

} // namespace

int run(const QStringList &arguments, FILE *out, FILE *err)
{
    QStringList files;
    int sheet = 0;
    bool listSheets = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            print(out, QString::fromLatin1(kUsage));
            return kSuccess;
        }
        if (argument == QLatin1String("--list-sheets")) {
            listSheets = true;
        } else if (argument == QLatin1String("--sheet")) {
            bool ok = false;
            if (i + 1 < arguments.size())
                sheet = arguments[++i].toInt(&ok);
            if (!ok || sheet < 0) {
                print(err, QStringLiteral("quillary-convert: --sheet needs a sheet number from 0\n%1")
                               .arg(QString::fromLatin1(kUsage)));
                return kBadUsage;
            }
        } else if (argument.startsWith(QLatin1String("--"))) {
            print(err,
                  QStringLiteral("quillary-convert: unknown option %1\n%2").arg(argument, QString::fromLatin1(kUsage)));
            return kBadUsage;
        } else {
            files.append(argument);
        }
    }
    if ((listSheets && files.size() != 1) || (!listSheets && files.size() != 2)) {
        print(err, QString::fromLatin1(kUsage));
        return kBadUsage;
    }
    try {
        if (listSheets) {
            QFile file(files[0]);
            if (!file.exists())
                throw model::Error(model::ErrorCode::FileNotFound, files[0]);
            if (!file.open(QIODevice::ReadOnly))
                throw model::Error(model::ErrorCode::PathFileAccessError, files[0], file.errorString());
            auto names = readers::xls::readSheetNames(file);
            if (!names)
                throw names.error().withPath(files[0]);
            for (qsizetype i = 0; i < names->size(); ++i)
                print(out, QStringLiteral("%1\t%2\n").arg(i).arg(names->at(i)));
            return kSuccess;
        }
        convert(files[0], files[1], sheet, err);
        return kSuccess;
    } catch (const model::Error &error) {
        print(err, QStringLiteral("quillary-convert: %1\n").arg(error.message()));
    } catch (const std::exception &error) {
        print(err, QStringLiteral("quillary-convert: %1\n").arg(QString::fromLocal8Bit(error.what())));
    }
    return kConversionFailed;
}

} // namespace quillary::convert

#include "convert/conversion.h"

#include "components/document_renderer/document_renderer.h"
#include "components/grid/grid_html_adapter.h"
#include "components/grid/sheet_grid_core.h"
#include "components/pdf_exporter/pdf_exporter.h"
#include "platform/display_metrics.h"
#include "platform/system_colours.h"
#include "readers/metafile/metafile.h"
#include "readers/picture/picture_reader.h"
#include "readers/xls/xls_reader.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

namespace quillary::convert {

using model::Error;
using model::ErrorCode;

namespace {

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

QStringList worksheetNames(const QString &source)
{
    QFile file(source);
    if (!file.exists())
        throw Error(ErrorCode::FileNotFound, source);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(ErrorCode::PathFileAccessError, source, file.errorString());
    auto names = readers::xls::readSheetNames(file);
    if (!names)
        throw names.error().withPath(source);
    return *names;
}

// Loads worksheet `sheet` as the window shows it: "Open Excel File" loads the
// first worksheet and fits its columns; "Load Next Excel Sheet" pages to the
// others and leaves their widths as the workbook has them. A CSV file has no
// widths, so it needs no fit.
void loadSheet(components::SheetGridCore &grid, const QString &source, int sheet, bool fit)
{
    const auto loaded = grid.LoadSheetFile(source, components::SheetGrid::kExcelWorkbook, sheet);
    if (!loaded) {
        if (loaded.error().code() != ErrorCode::NoSuchSheet)
            loaded.value();
        // The reader counts worksheets from 1; say it in the numbering of --sheet.
        const qsizetype count = worksheetNames(source).size();
        throw Error(ErrorCode::NoSuchSheet, source,
                    count == 0 ? QStringLiteral("The workbook has no worksheets.")
                               : QStringLiteral("The workbook has %1 worksheet(s), --sheet 0 to %2; --sheet %3 was "
                                                "asked for.")
                                     .arg(count)
                                     .arg(count - 1)
                                     .arg(sheet));
    }
    if (fit && sheet == 0) {
        for (int column = 1; column <= grid.ColumnCount() - 1; ++column)
            grid.FitColumnWidth(column).value();
    }
}

// The reason a file cannot be written at `target`, as the system gives it.
QString unwritableReason(const QString &target)
{
    if (target.isEmpty())
        return QStringLiteral("No file name was given.");
    if (QFileInfo(target).isDir())
        return QStringLiteral("It is a folder.");
    QSaveFile probe(target);
    if (!probe.open(QIODevice::WriteOnly))
        return probe.errorString();
    probe.cancelWriting();
    return {};
}

void writeCsv(const components::SheetGridCore &grid, const QString &target)
{
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(ErrorCode::OutputNotWritable, target, file.errorString());
    const int rows = grid.RowCount();
    const int columns = grid.ColumnCount();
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
        throw Error(ErrorCode::OutputNotWritable, target, file.errorString());
}

void writeSheet(const components::SheetGridCore &grid, const QString &type, const QString &target)
{
    if (type == QLatin1String("csv")) {
        writeCsv(grid, target);
    } else if (type == QLatin1String("html") || type == QLatin1String("htm")) {
        platform::PaletteSystemColours colours;
        platform::FixedDisplayMetrics display(15.0);
        if (!components::WriteGridHtml(grid, target, {colours, display}))
            throw Error(ErrorCode::OutputNotWritable, target, unwritableReason(target));
    } else {
        components::DocumentRenderer renderer([&grid](quint32 handle) -> const components::Capturable * {
            return handle == grid.WindowHandle() ? &grid : nullptr;
        });
        renderer.BeginNewDocument();
        renderer.CaptureWindow(grid.WindowHandle()).value();
        renderer.FinishDocument().value();
        components::PdfExporter().WriteDocumentPdf(renderer, target).value();
    }
}

void refuseSource(const QString &source, const QString &target)
{
    const QFileInfo s(source), t(target);
    if (t.exists() && s.exists() && s.canonicalFilePath() == t.canonicalFilePath())
        throw Error(ErrorCode::TargetIsSource, target);
}

void refuseExisting(const QString &target, Existing existing)
{
    const QFileInfo t(target);
    if (existing == Existing::Refuse && (t.exists() || t.isSymLink()))
        throw Error(ErrorCode::TargetExists, target);
}

QString targetTypeOf(const QString &target)
{
    const QString type = suffixOf(target);
    if (type != QLatin1String("csv") && type != QLatin1String("html") && type != QLatin1String("htm")
        && type != QLatin1String("pdf"))
        throw Error(ErrorCode::UnknownTargetType, target,
                    type.isEmpty() ? QStringLiteral("The target's name has no ending.")
                                   : QStringLiteral("\".%1\" is not one of them.").arg(type));
    return type;
}

bool isMetafileSuffix(const QString &suffix)
{
    return suffix == QLatin1String("wmf") || suffix == QLatin1String("emf");
}

} // namespace

SourceKind sourceKindOf(const QString &path)
{
    const QString suffix = suffixOf(path);
    if (suffix == QLatin1String("xls"))
        return SourceKind::Workbook;
    if (suffix == QLatin1String("rtf"))
        return SourceKind::Document;
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") || suffix == QLatin1String("bmp")
        || isMetafileSuffix(suffix))
        return SourceKind::Picture;
    return SourceKind::Unknown;
}

bool converts(SourceKind kind, const QString &type)
{
    switch (kind) {
    case SourceKind::Workbook:
        return type == QLatin1String("csv") || type == QLatin1String("html") || type == QLatin1String("htm")
               || type == QLatin1String("pdf");
    case SourceKind::Document:
    case SourceKind::Picture: return type == QLatin1String("pdf");
    case SourceKind::Unknown: return false;
    }
    return false;
}

namespace {

// Converted, but with something the user should know (characters no font
// can draw, text of a drawing that cannot be shown).
void printNote(const components::DocumentRenderer &renderer, const QString &source, FILE *err)
{
    if (const components::Document *document = renderer.currentDocument(); document && !document->note.isEmpty())
        std::fputs(QStringLiteral("quillary-convert: %1: %2\n").arg(source, document->note).toLocal8Bit().constData(),
                   err);
}

} // namespace

void convertFile(const QString &source, const QString &target, int sheet, Existing existing, FILE *err)
{
    refuseSource(source, target);
    const QString type = targetTypeOf(target);
    refuseExisting(target, existing);
    // Anything that is not a document or a picture is read as a workbook,
    // whatever its name: the reader says whether it is one.
    const SourceKind kind = sourceKindOf(source);
    if (kind == SourceKind::Document) {
        if (type != QLatin1String("pdf"))
            throw Error(ErrorCode::ConversionNotAvailable, target, QStringLiteral("An RTF document converts to .pdf."));
        components::DocumentRenderer renderer;
        renderer.LayOutFile(source).value();
        components::PdfExporter().WriteDocumentPdf(renderer, target).value();
        printNote(renderer, source, err);
        return;
    }
    if (kind == SourceKind::Picture) {
        if (type != QLatin1String("pdf"))
            throw Error(ErrorCode::ConversionNotAvailable, target, QStringLiteral("A picture converts to .pdf."));
        // The PDF takes a JPEG's own bytes: its pixels need not be decoded. A
        // metafile is drawn as vector graphics.
        const model::Picture picture = isMetafileSuffix(QFileInfo(source).suffix().toLower())
                                           ? readers::metafile::readMetafile(source).value()
                                           : readers::picture::readPicture(source, {.decodeJpegPixels = false}).value();
        components::DocumentRenderer renderer;
        renderer.BeginNewDocument();
        renderer.PlacePicture(picture, renderer.PlacementX1() + renderer.PlacementX2(), renderer.PlacementY()).value();
        renderer.FinishDocument().value();
        components::PdfExporter().WriteDocumentPdf(renderer, target).value();
        printNote(renderer, source, err);
        return;
    }
    components::SheetGridCore grid;
    loadSheet(grid, source, sheet, type != QLatin1String("csv"));
    writeSheet(grid, type, target);
}

QString pathIn(const QString &folder, const QString &name)
{
    if (folder.isEmpty() || folder == QLatin1String("."))
        return name;
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString sheetTarget(const QString &target, int index)
{
    const QFileInfo info(target);
    return pathIn(info.path(), QStringLiteral("%1.%2.%3").arg(info.completeBaseName()).arg(index).arg(info.suffix()));
}

AllSheets convertAllSheets(const QString &source, const QString &target, Existing existing)
{
    const QString type = targetTypeOf(target);
    if (sourceKindOf(source) != SourceKind::Workbook)
        throw Error(ErrorCode::ConversionNotAvailable, source,
                    QStringLiteral("Only a workbook (.xls) has worksheets to write one by one."));
    const qsizetype count = worksheetNames(source).size();
    if (count == 0)
        throw Error(ErrorCode::NoSuchSheet, source, QStringLiteral("The workbook has no worksheets."));
    for (int i = 0; i < count; ++i) {
        refuseSource(source, sheetTarget(target, i));
        refuseExisting(sheetTarget(target, i), existing);
    }
    AllSheets result;
    for (int i = 0; i < count; ++i) {
        const QString sheetFile = sheetTarget(target, i);
        try {
            components::SheetGridCore grid;
            loadSheet(grid, source, i, type != QLatin1String("csv"));
            writeSheet(grid, type, sheetFile);
            result.written.append(sheetFile);
        } catch (const Error &error) {
            if (!result.failure) {
                const QString where = QStringLiteral("Worksheet %1").arg(i);
                result.failure = Error(error.code(), error.path(),
                                       error.detail().isEmpty() ? where + QLatin1Char('.')
                                                                : where + QStringLiteral(": ") + error.detail());
            }
        }
    }
    return result;
}

} // namespace quillary::convert

#include "convert/conversion.h"

#include "components/chart_painter/chart_document.h"
#include "components/pdf_exporter/pdf_exporter.h"
#include "components/rtf_layout/rtf_pages.h"
#include "components/sheet_painter/column_fit.h"
#include "components/sheet_painter/sheet_document.h"
#include "components/sheet_painter/sheet_pages.h"
#include "htmlexport/grid_html.h"
#include "model/document.h"
#include "platform/display_metrics.h"
#include "platform/system_colours.h"
#include "readers/metafile/metafile.h"
#include "readers/picture/picture_reader.h"
#include "readers/rtf/rtf_reader.h"
#include "readers/workbook/workbook_reader.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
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

// Worksheet `sheet` of the workbook, at the workbook's widths or as the
// window shows it: "Open Excel File" loads the first worksheet and fits its
// columns; "Load Next Excel Sheet" pages to the others and leaves their
// widths as the workbook has them. A CSV file has no widths, so it needs no
// fit.
std::shared_ptr<const model::SheetView> loadSheet(const readers::workbook::Workbook &workbook, const QString &source,
                                                  int sheet, bool fit)
{
    auto read = workbook.readSheet(sheet);
    if (!read) {
        if (read.error().code() != ErrorCode::NoSuchSheet)
            throw read.error().withPath(source);
        // The reader counts worksheets from 1; say it in the numbering of --sheet.
        const int count = workbook.worksheetCount();
        throw Error(ErrorCode::NoSuchSheet, source,
                    count == 0 ? QStringLiteral("The workbook has no worksheets.")
                               : QStringLiteral("The workbook has %1 worksheet(s), --sheet 0 to %2; --sheet %3 was "
                                                "asked for.")
                                     .arg(count)
                                     .arg(count - 1)
                                     .arg(sheet));
    }
    std::shared_ptr<model::SheetView> view = model::SheetView::build(std::move(*read));
    if (fit && sheet == 0)
        components::fitColumnsToTexts(*view);
    return view;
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

// Each row's display texts, comma-separated, quoted where needed; lines end
// in CR LF.
void writeCsv(const model::SheetView &view, const QString &target)
{
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(ErrorCode::OutputNotWritable, target, file.errorString());
    const int rows = view.rowCount();
    const int columns = view.columnCount();
    for (int r = 0; r < rows; ++r) {
        QString text;
        for (int c = 0; c < columns; ++c) {
            if (c > 0)
                text += QLatin1Char(',');
            if (const model::Cell *cell = view.cellAt(r, c))
                text += csvField(cell->text);
        }
        text += QLatin1String("\r\n");
        file.write(text.toUtf8());
    }
    if (!file.commit())
        throw Error(ErrorCode::OutputNotWritable, target, file.errorString());
}

// The paper of whatever brings no page setup of its own.
model::PageLayout defaultLayout()
{
    return model::defaultPageLayout(QLocale());
}

void writeSheet(std::shared_ptr<const model::SheetView> view, const QString &source, const QString &type,
                const QString &target)
{
    if (type == QLatin1String("csv")) {
        writeCsv(*view, target);
    } else if (type == QLatin1String("html") || type == QLatin1String("htm")) {
        platform::PaletteSystemColours colours;
        platform::FixedDisplayMetrics display(15.0);
        if (!htmlexport::writeHtml(*view, htmlexport::loadedSheetFrame(*view), target, {colours, display}))
            throw Error(ErrorCode::OutputNotWritable, target, unwritableReason(target));
    } else {
        const model::Document document =
            components::layOutSheetDocument(std::move(view), defaultLayout(), source).value();
        components::writeDocumentPdf(document, target).value();
    }
}

// What a CSV file or an HTML table leaves out of a worksheet that draws
// over its cells; empty for none, and for a PDF, which draws them.
QString drawingsLeftOut(const model::Sheet &sheet, const QString &type)
{
    if (type == QLatin1String("pdf"))
        return {};
    const model::DrawingCount count = model::countDrawings(sheet.drawing.objects);
    const int pictures = count.pictures + sheet.drawing.picturesLeftOut;
    if (pictures == 0 && count.shapes == 0 && count.charts == 0)
        return {};
    const QString output =
        type == QLatin1String("csv") ? QStringLiteral("The CSV file") : QStringLiteral("The HTML table");
    if (count.charts > 0)
        return QStringLiteral("%1 leaves out the %2 picture(s), %3 shape(s) and %4 chart(s) drawn over the worksheet's "
                              "cells.")
            .arg(output)
            .arg(pictures)
            .arg(count.shapes)
            .arg(count.charts);
    return QStringLiteral("%1 leaves out the %2 picture(s) and %3 shape(s) drawn over the worksheet's cells.")
        .arg(output)
        .arg(pictures)
        .arg(count.shapes);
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

// "An RTF document converts to .pdf."
QString convertsOnlyTo(SourceKind kind)
{
    QString name = model::kindName(kind);
    name[0] = name[0].toUpper();
    QStringList targets = model::targetTypesOf(kind);
    for (QString &target : targets)
        target.prepend(QLatin1Char('.'));
    return QStringLiteral("%1 converts to %2.").arg(name, targets.join(QStringLiteral(", ")));
}

} // namespace

bool converts(SourceKind kind, const QString &type)
{
    // ".htm" is the HTML target's other ending.
    return model::targetTypesOf(kind).contains(type == QLatin1String("htm") ? QStringLiteral("html") : type);
}

namespace {

// Converted, but with something the user should know (characters no font
// can draw, text of a drawing that cannot be shown).
// The reader's warnings (what it skipped or repaired) follow, one a line.
void printNote(const model::Document &document, const QString &source, FILE *err)
{
    if (!document.note.isEmpty())
        std::fputs(QStringLiteral("quillary-convert: %1: %2\n").arg(source, document.note).toLocal8Bit().constData(),
                   err);
    for (const QString &warning : document.warnings)
        std::fputs(QStringLiteral("quillary-convert: %1: warning: %2\n").arg(source, warning).toLocal8Bit().constData(),
                   err);
}

} // namespace

QStringList convertFile(const QString &source, const QString &target, int sheet, Existing existing, FILE *err,
                        Columns columns, QString *leftOut)
{
    refuseSource(source, target);
    const QString type = targetTypeOf(target);
    refuseExisting(target, existing);
    // Anything that is not a document or a picture is read as a workbook,
    // whatever its name: the reader says whether it is one.
    const SourceKind kind = sourceKindOf(source);
    if (kind == SourceKind::Document) {
        if (type != QLatin1String("pdf"))
            throw Error(ErrorCode::ConversionNotAvailable, target, convertsOnlyTo(kind));
        auto document = components::layOutRtf(readers::rtf::readRtfFile(source).value(), defaultLayout());
        if (!document)
            throw document.error().withPath(source);
        components::writeDocumentPdf(*document, target).value();
        printNote(*document, source, err);
        return document->warnings;
    }
    if (kind == SourceKind::Picture) {
        if (type != QLatin1String("pdf"))
            throw Error(ErrorCode::ConversionNotAvailable, target, convertsOnlyTo(kind));
        // The PDF takes a JPEG's own bytes: its pixels need not be decoded. A
        // metafile is drawn as vector graphics.
        const model::Picture picture = readers::metafile::isMetafilePath(source)
                                           ? readers::metafile::readMetafile(source).value()
                                           : readers::picture::readPicture(source, {.decodeJpegPixels = false}).value();
        const model::Document document = model::pictureDocument(picture, defaultLayout());
        components::writeDocumentPdf(document, target).value();
        printNote(document, source, err);
        return {};
    }
    // The workbook is read once: a worksheet past the last is told from what was read.
    const readers::workbook::Workbook workbook = readers::workbook::readWorkbook(source).value();
    const std::shared_ptr<const model::SheetView> view =
        loadSheet(workbook, source, sheet, columns == Columns::AsWindow && type != QLatin1String("csv"));
    writeSheet(view, source, type, target);
    const QStringList warnings = view->sheet().warnings + view->sheet().drawing.notes;
    for (const QString &warning : warnings)
        std::fputs(QStringLiteral("quillary-convert: %1: warning: %2\n").arg(source, warning).toLocal8Bit().constData(),
                   err);
    const QString note = drawingsLeftOut(view->sheet(), type);
    if (!note.isEmpty())
        std::fputs(QStringLiteral("quillary-convert: %1: %2\n").arg(source, note).toLocal8Bit().constData(), err);
    if (leftOut)
        *leftOut = note;
    return warnings;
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

// Chart sheet `index`'s file beside the worksheets': `<name>.chart<index>.pdf`.
QString chartSheetTarget(const QString &target, int index)
{
    const QFileInfo info(target);
    return pathIn(info.path(),
                  QStringLiteral("%1.chart%2.%3").arg(info.completeBaseName()).arg(index).arg(info.suffix()));
}

AllSheets convertAllSheets(const QString &source, const QString &target, Existing existing, Columns columns)
{
    const QString type = targetTypeOf(target);
    if (sourceKindOf(source) != SourceKind::Workbook)
        throw Error(ErrorCode::ConversionNotAvailable, source,
                    QStringLiteral("Only %1 (%2) has worksheets to write one by one.")
                        .arg(model::kindName(SourceKind::Workbook),
                             model::suffixesOf(SourceKind::Workbook).join(QStringLiteral(", "))));
    // The workbook is read once for all its worksheets. Where it cannot be
    // read whole, yet its worksheets can be named, each worksheet fails
    // with the reader's error, as it does when read alone.
    const model::Result<readers::workbook::Workbook> workbook = readers::workbook::readWorkbook(source);
    const qsizetype count =
        workbook ? workbook->worksheetCount() : readers::workbook::readSheetNames(source).value().size();
    if (count == 0)
        throw Error(ErrorCode::NoSuchSheet, source, QStringLiteral("The workbook has no worksheets."));
    for (int i = 0; i < count; ++i) {
        refuseSource(source, sheetTarget(target, i));
        refuseExisting(sheetTarget(target, i), existing);
    }
    // A PDF also takes each chart sheet, on a page of its own.
    const int charts = workbook && type == QLatin1String("pdf") ? workbook->chartSheetCount() : 0;
    for (int i = 0; i < charts; ++i) {
        refuseSource(source, chartSheetTarget(target, i));
        refuseExisting(chartSheetTarget(target, i), existing);
    }
    AllSheets result;
    for (int i = 0; i < count; ++i) {
        const QString sheetFile = sheetTarget(target, i);
        try {
            const std::shared_ptr<const model::SheetView> view =
                loadSheet(workbook.value(), source, i, columns == Columns::AsWindow && type != QLatin1String("csv"));
            writeSheet(view, source, type, sheetFile);
            result.written.append(sheetFile);
            for (const QString &warning : view->sheet().warnings + view->sheet().drawing.notes)
                result.warnings.append(QStringLiteral("Worksheet %1: %2").arg(i).arg(warning));
        } catch (const Error &error) {
            if (!result.failure) {
                const QString where = QStringLiteral("Worksheet %1").arg(i);
                result.failure = Error(error.code(), error.path(),
                                       error.detail().isEmpty() ? where + QLatin1Char('.')
                                                                : where + QStringLiteral(": ") + error.detail());
            }
        }
    }
    for (int i = 0; i < charts; ++i) {
        const QString chartFile = chartSheetTarget(target, i);
        try {
            const model::ChartSheet chart = workbook->readChartSheet(i).value();
            const model::Document document =
                components::chartSheetDocument(chart, components::withWorksheetMargins(defaultLayout()));
            components::writeDocumentPdf(document, chartFile).value();
            for (const QString &warning : document.warnings)
                std::fputs(QStringLiteral("quillary-convert: %1: warning: chart sheet '%2': %3\n")
                               .arg(source, chart.name, warning)
                               .toLocal8Bit()
                               .constData(),
                           stderr);
            result.written.append(chartFile);
        } catch (const Error &error) {
            if (!result.failure) {
                const QString where = QStringLiteral("Chart sheet %1").arg(i);
                result.failure = Error(error.code(), error.path(),
                                       error.detail().isEmpty() ? where + QLatin1Char('.')
                                                                : where + QStringLiteral(": ") + error.detail());
            }
        }
    }
    return result;
}

} // namespace quillary::convert

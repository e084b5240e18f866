#include "app/commands.h"

#include "components/grid/grid_html_adapter.h"
#include "components/sheet_painter/column_fit.h"
#include "model/error.h"
#include "readers/metafile/metafile.h"
#include "readers/picture/picture_reader.h"

#include <QFileInfo>

#include <limits>

namespace quillary::app {

using components::SheetGrid;
using model::Error;
using model::ErrorCode;

namespace {

const QString kExcelFilter = QStringLiteral("Excel Files(*.xls *.xlsx *.xlsm)|*.xls *.xlsx *.xlsm");
const QString kPdfFilter = QStringLiteral("PDF Files(*.pdf)|*.pdf");
const QString kRtfFilter = QStringLiteral("RTF Files(*.rtf)|*.rtf");
const QString kPictureFilter = QStringLiteral("Picture Files(*.JPG)|*.jpg|(*.bmp)|*.bmp");
const QString kPicturePdfFilter = QStringLiteral("PDF(*.pdf)|*.pdf");
const QString kHtmlFilter = QStringLiteral("HTML Files(*.html)|*.html");

} // namespace

void Commands::refuseSource(const QString &target, const QString &source)
{
    if (source.isEmpty())
        return;
    const QFileInfo targetInfo(target);
    const QFileInfo sourceInfo(source);
    if (!targetInfo.exists() || !sourceInfo.exists())
        return;
    if (targetInfo.canonicalFilePath() == sourceInfo.canonicalFilePath())
        throw Error(ErrorCode::TargetIsSource, target);
}

void Commands::fitColumns(bool skipFailures)
{
    // One column at a time through the grid, which tells its view of each.
    const int count = m_.grid.ColumnCount();
    for (int column = components::kFirstFittedColumn; column < count; ++column) {
        const auto fitted = m_.grid.FitColumnWidth(column);
        if (!skipFailures)
            fitted.value();
    }
}

void Commands::OpenExcelFile()
{
    m_.window.SetPreviewVisible(false);
    m_.grid.SetVisible(true);
    m_.chooser.SetFilter(kExcelFilter);
    // A cancelled dialog ends the command: nothing is loaded again.
    if (!m_.chooser.ShowOpen() || m_.chooser.FileName().isEmpty())
        return;
    m_.chooser.SetCancelError(false);
    const QString path = m_.chooser.FileName();
    m_.grid.LoadSheetFile(path, SheetGrid::kExcelWorkbook).value();
    // Paging starts afresh on the workbook just opened.
    m_workbookPath = path;
    m_sheetIndex = 0;
    m_.window.SetNextSheetEnabled(true);
    fitColumns(false);
}

void Commands::LoadNextExcelSheet()
{
    if (m_sheetIndex == std::numeric_limits<qint16>::max())
        throw Error(ErrorCode::Overflow, {}, QStringLiteral("No workbook has more than 32,767 sheets."));
    ++m_sheetIndex;
    m_.window.SetWaitPointer(true);
    const bool loaded = m_.grid.LoadSheetFile(m_workbookPath, SheetGrid::kExcelWorkbook, m_sheetIndex).has_value();
    if (!loaded) {
        try {
            m_.messages.ShowMessage(QStringLiteral("No More Sheets"));
        } catch (const std::exception &) {
        }
        m_sheetIndex = 0;
        m_.window.SetNextSheetEnabled(false);
        fitColumns(true);
    }
    m_.window.SetWaitPointer(false);
}

void Commands::SaveExcelFileToPdf()
{
    m_.chooser.SetFileName(QString());
    m_.window.SetPreviewVisible(true);
    m_.renderer.BeginNewDocument();
    m_.renderer.CaptureWindow(m_.grid.WindowHandle()).value();
    m_.renderer.FinishDocument().value();
    m_.grid.SetVisible(false);
    m_.chooser.SetFilter(kPdfFilter);
    m_.chooser.ShowSave();
    const QString target = m_.chooser.FileName();
    if (target.isEmpty())
        return;
    m_.chooser.SetCancelError(false);
    refuseSource(target, m_workbookPath);
    m_.exporter.WriteDocumentPdf(m_.renderer.currentDocument(), target).value();
}

void Commands::OpenRtfFile()
{
    m_.window.SetPreviewVisible(true);
    m_.grid.SetVisible(false);
    m_.chooser.SetFilter(kRtfFilter);
    // A cancelled dialog ends the command: the file chosen last is not laid out again.
    if (!m_.chooser.ShowOpen() || m_.chooser.FileName().isEmpty())
        return;
    m_.chooser.SetCancelError(false);
    m_.renderer.LayOutFile(m_.chooser.FileName()).value();
}

void Commands::SaveRtfFileAsPdf()
{
    m_.chooser.SetFilter(kPdfFilter);
    m_.chooser.SetFileName(QString());
    m_.chooser.ShowSave();
    const QString target = m_.chooser.FileName();
    if (target.isEmpty())
        return;
    m_.chooser.SetCancelError(false);
    refuseSource(target, m_.renderer.sourcePath());
    m_.exporter.WriteDocumentPdf(m_.renderer.currentDocument(), target).value();
}

void Commands::LoadAndSavePictureToPdf()
{
    m_.chooser.SetFilter(kPictureFilter);
    // A cancelled dialog ends the command before anything else happens.
    if (!m_.chooser.ShowOpen() || m_.chooser.FileName().isEmpty())
        return;
    const QString picturePath = m_.chooser.FileName();
    m_.chooser.SetFileName(QString());
    m_.window.SetPreviewVisible(true);
    m_.renderer.BeginNewDocument();
    {
        // The dialog offers JPEG and BMP; a metafile comes by "Open with".
        const model::Picture picture = readers::metafile::isMetafilePath(picturePath)
                                           ? readers::metafile::readMetafile(picturePath).value()
                                           : readers::picture::readPicture(picturePath).value();
        const int x1 = m_.renderer.PlacementX1();
        const int x2 = m_.renderer.PlacementX2();
        const int y = m_.renderer.PlacementY();
        m_.renderer.PlacePicture(picture, x1 + x2, y).value();
    }
    m_.renderer.FinishDocument().value();
    m_.chooser.SetFilter(kPicturePdfFilter);
    m_.chooser.ShowSave();
    const QString target = m_.chooser.FileName();
    if (!target.isEmpty()) {
        refuseSource(target, picturePath);
        m_.exporter.WriteDocumentPdf(m_.renderer.currentDocument(), target).value();
        m_.chooser.SetCancelError(false);
    }
    m_.window.SetPreviewVisible(false);
}

void Commands::SaveExcelFileToHtml()
{
    m_.chooser.SetFilter(kHtmlFilter);
    m_.chooser.SetFileName(QString());
    m_.chooser.ShowSave();
    const QString target = m_.chooser.FileName();
    if (target.isEmpty())
        return;
    m_.chooser.SetCancelError(false);
    refuseSource(target, m_workbookPath);
    components::WriteGridHtml(m_.grid, target, m_.html);
}

} // namespace quillary::app

/*
 * Builds a sheet's printable document: a title from the file and sheet names, and pages laid out
 * with the worksheet margins filled in, all run inside model::guarded so that running out of
 * memory comes back as an error result.
 */
#include "components/sheet_painter/sheet_document.h"

#include "components/sheet_painter/sheet_pages.h"
#include "model/guarded.h"

#include <QFileInfo>

namespace quillary::components {

QString sheetDocumentTitle(const model::SheetView &view, const QString &filePath)
{
    if (filePath.isEmpty())
        return view.sheet().name;
    const QString file = QFileInfo(filePath).fileName();
    return view.sheet().name.isEmpty() ? file : QStringLiteral("%1 - %2").arg(file, view.sheet().name);
}

model::Result<model::Document> layOutSheetDocument(std::shared_ptr<const model::SheetView> view,
                                                   const model::PageLayout &defaults, const QString &filePath)
{
    return model::guarded(QStringLiteral("no memory to lay out the window's pages"), [&] {
        model::Document document;
        document.title = sheetDocumentTitle(*view, filePath);
        document.pages =
            layOutSheetPages(std::move(view), withWorksheetMargins(defaults), SheetPrintInfo{filePath, {}});
        // A sheet that prints nothing still gets one blank page on the default paper.
        if (document.pages.empty())
            document.pages.push_back(model::Page{defaults, {}, {}, {}});
        return document;
    });
}

} // namespace quillary::components

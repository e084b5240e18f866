#pragma once

#include "model/document.h"
#include "model/result.h"
#include "model/sheet_view.h"

#include <QString>

#include <memory>

namespace quillary::components {

// "book.xls - Sheet1": the title of a sheet's document; the file's name
// alone for a sheet without a name, the sheet's name alone without a file.
QString sheetDocumentTitle(const model::SheetView &view, const QString &filePath);

// The sheet's document as "Save Excel File to PDF" makes it: its pages
// (layOutSheetPages, on `defaults`' paper with the worksheet margins where
// the sheet's setup gives none, with header fields naming `filePath`), titled by sheetDocumentTitle. The
// layout's Error, or OutOfMemory when the pages do not fit in memory.
model::Result<model::Document> layOutSheetDocument(std::shared_ptr<const model::SheetView> view,
                                                   const model::PageLayout &defaults, const QString &filePath);

} // namespace quillary::components

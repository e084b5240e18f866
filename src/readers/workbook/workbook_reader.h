#pragma once

#include "model/result.h"
#include "model/sheet.h"
#include "readers/xls/xls_reader.h"
#include "readers/xlsx/xlsx_reader.h"

#include <QStringList>

#include <variant>

// A workbook of either format, told by what the file holds rather than by
// its name: a ZIP package is read as Excel 2007 and later (.xlsx, .xlsm),
// anything else as Excel 97-2003 and earlier (.xls), whose reader says
// what a file of another kind is.
namespace quillary::readers::workbook {

class Workbook
{
public:
    explicit Workbook(xls::Workbook workbook) : m_workbook(std::move(workbook)) {}
    explicit Workbook(xlsx::Workbook workbook) : m_workbook(std::move(workbook)) {}

    int worksheetCount() const;
    // Errors carry no path.
    model::Result<model::Sheet> readSheet(int index) const;
    // Every sheet with its kind, in workbook order (an .xlsx workbook's
    // chart sheets are not read yet: its worksheets only).
    std::vector<model::SheetEntry> sheetList() const;
    int chartSheetCount() const;
    model::Result<model::ChartSheet> readChartSheet(int index) const;

private:
    std::variant<xls::Workbook, xlsx::Workbook> m_workbook;
};

// Errors carry the path.
model::Result<Workbook> readWorkbook(const QString &path);
model::Result<QStringList> readSheetNames(const QString &path);
model::Result<model::Sheet> readSheet(const QString &path, int index);

} // namespace quillary::readers::workbook

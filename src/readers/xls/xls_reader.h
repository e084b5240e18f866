#pragma once

#include "model/chart.h"
#include "model/result.h"
#include "model/sheet.h"

#include <QIODevice>
#include <QStringList>

#include <memory>

namespace quillary::readers::xls {

// The names of the workbook's worksheets, in order (hidden ones included;
// chart and macro sheets are not worksheets).
model::Result<QStringList> readSheetNames(QIODevice &device);
// The same for the file at `path`; errors carry the path, as readWorkbook's.
model::Result<QStringList> readSheetNames(const QString &path);

// Worksheet `index` (from 0) of the workbook in `device`, with its display
// texts, formatting and layout. Errors carry no path: the caller adds it.
model::Result<model::Sheet> readSheet(QIODevice &device, int index);

// A workbook with its globals read: its worksheets are read from it one by
// one, without reading the file again. Copies share what was read.
class Workbook
{
public:
    struct Parts;

    // Chart and macro sheets are not worksheets, and not counted.
    int worksheetCount() const;
    // Worksheet `index` (from 0); NoSuchSheet past the last. Errors carry
    // no path.
    model::Result<model::Sheet> readSheet(int index) const;

    // Every sheet in workbook order with its kind: worksheets and chart
    // sheets (macro sheets and modules are left out).
    std::vector<model::SheetEntry> sheetList() const;
    // Chart sheets count on their own, from 0, in workbook order.
    int chartSheetCount() const;
    // Chart sheet `index`, its series' data from the worksheets they name.
    model::Result<model::ChartSheet> readChartSheet(int index) const;

private:
    friend model::Result<Workbook> readWorkbook(QIODevice &device);
    std::shared_ptr<const Parts> m_parts;
};

// The workbook in `device`: its stream found and its globals read (what
// readSheet reads before the worksheet). Errors carry no path.
model::Result<Workbook> readWorkbook(QIODevice &device);
// The workbook in the file at `path`; errors carry the path: FileNotFound
// when there is no file of that name (or no name), PathFileAccessError when
// it cannot be opened, and the reader's own.
model::Result<Workbook> readWorkbook(const QString &path);
// Worksheet `index` of the workbook in the file at `path`; errors carry the
// path, as readWorkbook's.
model::Result<model::Sheet> readSheet(const QString &path, int index);

} // namespace quillary::readers::xls

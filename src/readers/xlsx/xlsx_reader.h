#pragma once

#include "model/result.h"
#include "model/sheet.h"

#include <QByteArrayView>
#include <QIODevice>
#include <QStringList>

#include <memory>

// Excel 2007 and later workbooks (SpreadsheetML in a ZIP package: .xlsx,
// .xlsm; transitional and strict), behind the same face as the .xls reader.
namespace quillary::readers::xlsx {

// True for a file that starts as a ZIP archive does.
bool hasZipSignature(QByteArrayView start);

// A workbook with its package, styles and shared strings read: its
// worksheets are read from it one by one. Copies share what was read.
class Workbook
{
public:
    struct Parts;

    // Chart, dialog and macro sheets are not worksheets, and not counted.
    int worksheetCount() const;
    QStringList worksheetNames() const;
    // The worksheet the workbook was saved showing, counted as worksheets
    // are; 0 where a chart sheet was showing.
    int activeWorksheet() const;
    bool isHidden(int index) const;
    // Worksheet `index` (from 0); NoSuchSheet past the last. Errors carry
    // no path.
    model::Result<model::Sheet> readSheet(int index) const;

private:
    friend model::Result<Workbook> readWorkbook(QIODevice &device);
    std::shared_ptr<Parts> m_parts;
};

// The names of the workbook's worksheets, in order (hidden ones included);
// only the workbook part is read.
model::Result<QStringList> readSheetNames(QIODevice &device);
model::Result<QStringList> readSheetNames(const QString &path);

// Errors carry no path.
model::Result<Workbook> readWorkbook(QIODevice &device);
// Errors carry the path, as the .xls reader's.
model::Result<Workbook> readWorkbook(const QString &path);
model::Result<model::Sheet> readSheet(const QString &path, int index);

} // namespace quillary::readers::xlsx

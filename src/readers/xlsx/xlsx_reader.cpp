/*
 * Opens an SpreadsheetML package and reads the parts that every worksheet shares: the workbook
 * part, theme colours, styles and shared strings. These go once into a Parts object held by a
 * shared pointer, so copies of a Workbook share them. Each worksheet is read later, on demand, by
 * its index among worksheets only; worksheetPositions maps that index to the sheet's position
 * among all sheets. Every reading entry point runs inside model::guarded with the out-of-memory
 * text. The path overloads open the file and add the path to any error they pass back.
 */
#include "readers/xlsx/xlsx_reader.h"

#include "model/guarded.h"
#include "model/open_for_reading.h"
#include "readers/xlsx/package.h"
#include "readers/xlsx/shared_strings.h"
#include "readers/xlsx/styles_part.h"
#include "readers/xlsx/worksheet_reader.h"
#include "readers/xlsx/zip_archive.h"

#include <QFile>

#include <mutex>

namespace quillary::readers::xlsx {

using model::Error;
using model::ErrorCode;

namespace {

// The message that every reading entry point below passes to model::guarded.
const QString kOutOfMemory = QStringLiteral("Reading the workbook ran out of memory.");

// Loads the whole device into memory, because the archive works on one byte array. A random-access
// device is rewound first, so bytes already read by a caller are read again. A sequential device
// is read from where it stands. The empty check comes before the signature check, so an empty file
// gets its own message. Each failure throws, and the callers run inside guarded.
std::unique_ptr<ZipArchive> openArchive(QIODevice &device)
{
    if (!device.isOpen() || !device.isReadable())
        throw Error(ErrorCode::PathFileAccessError, {}, QStringLiteral("The file is not open for reading."));
    if (!device.isSequential())
        device.seek(0);
    QByteArray file = device.readAll();
    if (file.isEmpty())
        throw Error(ErrorCode::NotAWorkbook, {}, QStringLiteral("The file is empty."));
    if (!hasZipSignature(file))
        throw Error(ErrorCode::NotAWorkbook, {}, QStringLiteral("The file is not a ZIP package."));
    return std::make_unique<ZipArchive>(std::move(file));
}

// True for a range that covers every column, as "$1:$2" parses to columns 0 to 16383. The ">="
// also accepts a range that reaches past the last column.
bool isWholeRows(const model::CellRange &range)
{
    return range.firstColumn == 0 && range.lastColumn >= kMaxColumns - 1;
}

// True for a range that covers every row, as "$A:$B" parses to rows 0 to 1048575.
bool isWholeColumns(const model::CellRange &range)
{
    return range.firstRow == 0 && range.lastRow >= kMaxRows - 1;
}

// The print area and titles of the sheet at `position` among all sheets: a
// name local to it, or a workbook-wide one whose areas name it.
void applyPrintNames(const std::vector<PrintName> &names, int position, const QString &sheet, model::PageSetup &setup)
{
    // A name that is local to another sheet is skipped. A name with localSheet < 0 is
    // workbook-wide and is checked area by area.
    for (const PrintName &name : names) {
        if (name.localSheet >= 0 && name.localSheet != position)
            continue;
        std::vector<model::CellRange> ranges;
        for (const NameArea &area : name.areas) {
            // An area with no sheet counts only for a local name, which by now is local to this
            // sheet. In a workbook-wide name, such an area matches nothing. A named sheet is
            // compared without case.
            if (area.sheet.isEmpty() ? name.localSheet >= 0 : area.sheet.compare(sheet, Qt::CaseInsensitive) == 0)
                ranges.push_back(area.range);
        }
        // A name with no area on this sheet leaves the setup alone, so a workbook-wide name for
        // another sheet cannot clear this sheet's print area.
        if (ranges.empty())
            continue;
        // A print area replaces the whole list, so a later matching name wins over an earlier one.
        if (!name.titles) {
            setup.printArea = std::move(ranges);
            continue;
        }
        // Each title range is classed by its shape. For example, 'Second one'!$A:$B gives
        // titleColumns {0,1} and $1:$2 gives titleRows {0,1}. A range that is neither whole rows
        // nor whole columns is dropped.
        for (const model::CellRange &range : ranges) {
            if (isWholeRows(range))
                setup.titleRows = model::LineSpan{range.firstRow, range.lastRow};
            else if (isWholeColumns(range))
                setup.titleColumns = model::LineSpan{range.firstColumn, range.lastColumn};
        }
    }
}

// Keeps the positions of worksheet entries only. For sheets [worksheet, chart, worksheet] this
// gives {0, 2}, so worksheet index 1 is sheet position 2.
std::vector<int> worksheetPositions(const WorkbookPart &workbook)
{
    std::vector<int> positions;
    for (size_t i = 0; i < workbook.sheets.size(); ++i) {
        if (workbook.sheets[i].kind == SheetKind::Worksheet)
            positions.push_back(int(i));
    }
    return positions;
}

} // namespace

bool hasZipSignature(QByteArrayView start)
{
    return ZipArchive::hasSignature(start);
}

// Held through a shared_ptr by every copy of a Workbook. It is filled once in readWorkbook and
// read by readSheet under the mutex.
struct Workbook::Parts
{
    std::unique_ptr<ZipArchive> archive;
    WorkbookPart workbook;
    std::vector<int> worksheets; // positions among all sheets
    std::vector<RichString> strings;
    StyleSheet styles;
    // Worksheets may be read from copies in more than one thread; the
    // archive counts what it inflates and the styles parse number formats
    // as they are asked for.
    std::mutex reading;
};

// Reads only the workbook part. Styles, theme and shared strings are not touched, and the archive
// is freed on return.
model::Result<QStringList> readSheetNames(QIODevice &device)
{
    return model::guarded(kOutOfMemory, [&] {
        const std::unique_ptr<ZipArchive> archive = openArchive(device);
        const WorkbookPart workbook = readWorkbookPart(*archive);
        QStringList names;
        for (int position : worksheetPositions(workbook))
            names.append(workbook.sheets[size_t(position)].name);
        return names;
    });
}

// Order matters here: the theme is set before the styles are read, so theme colours are known
// while the styles part is read. A missing styles part leaves the StyleSheet as default-built. The
// Workbook receives the parts only at the end, so a throw leaves no half-filled Workbook.
model::Result<Workbook> readWorkbook(QIODevice &device)
{
    return model::guarded(kOutOfMemory, [&] {
        auto parts = std::make_shared<Workbook::Parts>();
        parts->archive = openArchive(device);
        const ZipArchive &archive = *parts->archive;
        parts->workbook = readWorkbookPart(archive);
        parts->worksheets = worksheetPositions(parts->workbook);
        if (!parts->workbook.themePart.isEmpty())
            parts->styles.setTheme(readThemeColours(archive, parts->workbook.themePart));
        if (!parts->workbook.stylesPart.isEmpty() && archive.contains(parts->workbook.stylesPart))
            parts->styles.read(archive, parts->workbook.stylesPart);
        parts->strings = readSharedStrings(archive, parts->workbook.sharedStringsPart);
        Workbook workbook;
        workbook.m_parts = std::move(parts);
        return workbook;
    });
}

int Workbook::worksheetCount() const
{
    return int(m_parts->worksheets.size());
}

QStringList Workbook::worksheetNames() const
{
    QStringList names;
    for (int position : m_parts->worksheets)
        names.append(m_parts->workbook.sheets[size_t(position)].name);
    return names;
}

// activeSheet counts all sheets, so it is looked up among the worksheet positions. With positions
// {0, 2}, an activeSheet of 2 gives 1. An activeSheet of 1 (a chart sheet) is not found and gives
// 0.
int Workbook::activeWorksheet() const
{
    const auto &positions = m_parts->worksheets;
    const auto it = std::find(positions.begin(), positions.end(), m_parts->workbook.activeSheet);
    return it == positions.end() ? 0 : int(it - positions.begin());
}

bool Workbook::isHidden(int index) const
{
    // An index out of range answers false rather than failing.
    if (index < 0 || index >= worksheetCount())
        return false;
    return m_parts->workbook.sheets[size_t(m_parts->worksheets[size_t(index)])].hidden;
}

model::Result<model::Sheet> Workbook::readSheet(int index) const
{
    return model::guarded(kOutOfMemory, [&] {
        Parts &parts = *m_parts;
        // The bounds check runs before the lock. Its message counts from 1: index 2 in a workbook
        // of two worksheets reads "has 2 worksheet(s); worksheet 3 was asked for".
        if (index < 0 || index >= worksheetCount())
            throw Error(ErrorCode::NoSuchSheet, {},
                        QStringLiteral("The workbook has %1 worksheet(s); worksheet %2 was asked for.")
                            .arg(worksheetCount())
                            .arg(index + 1));
        // The lock is held for the whole read, including the reader's use of the shared styles and
        // archive.
        const std::lock_guard lock(parts.reading);
        const int position = parts.worksheets[size_t(index)];
        const SheetEntry &entry = parts.workbook.sheets[size_t(position)];
        // An entry whose relationship named no part, or named a part the package lacks, fails here
        // rather than inside the reader.
        if (entry.part.isEmpty() || !parts.archive->contains(entry.part))
            throw Error(ErrorCode::DamagedWorkbook, {},
                        QStringLiteral("The worksheet '%1' has no part %2 in the package.")
                            .arg(entry.name, entry.part.isEmpty() ? QStringLiteral("(no relationship)") : entry.part));
        // A fresh reader for each call, since one reader reads one sheet.
        WorksheetReader reader(parts.styles, parts.strings, parts.workbook.date1904);
        model::Sheet sheet = reader.read(*parts.archive, entry.part, entry.name);
        // Print areas and titles live in the workbook part, so they are applied after the sheet is
        // read. The lookup uses the position among all sheets, as localSheetId does.
        applyPrintNames(parts.workbook.printNames, position, entry.name, sheet.pageSetup);
        return sheet;
    });
}

model::Result<QStringList> readSheetNames(const QString &path)
{
    QFile file(path);
    // The open error is returned as openForReading gives it.
    if (auto opened = model::openForReading(file); !opened)
        return opened.error();
    auto names = readSheetNames(file);
    if (!names)
        return names.error().withPath(path);
    return names;
}

model::Result<Workbook> readWorkbook(const QString &path)
{
    QFile file(path);
    if (auto opened = model::openForReading(file); !opened)
        return opened.error();
    auto workbook = readWorkbook(file);
    if (!workbook)
        return workbook.error().withPath(path);
    return workbook;
}

// An error from readWorkbook(path) already carries the path, so only the sheet's error gets the
// path added here.
model::Result<model::Sheet> readSheet(const QString &path, int index)
{
    auto workbook = readWorkbook(path);
    if (!workbook)
        return workbook.error();
    auto sheet = workbook->readSheet(index);
    if (!sheet)
        return sheet.error().withPath(path);
    return sheet;
}

} // namespace quillary::readers::xlsx

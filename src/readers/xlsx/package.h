#pragma once

#include "readers/xlsx/cell_reference.h"
#include "readers/xlsx/zip_archive.h"

#include <QString>

#include <optional>
#include <vector>

// The package's structure: relationships between parts, and the workbook
// part (its sheets, date system, print names and active sheet).
namespace quillary::readers::xlsx {

struct Relationship
{
    QString id;
    QString type;   // the last segment of the type URI: "worksheet", "officeDocument" ...
    QString target; // a part name, resolved against the source part's folder
    bool external = false;
};

// The relationships of part `source` ("" for the package's own); none where
// it has no relationships part.
std::vector<Relationship> readRelationships(const ZipArchive &archive, const QString &source);

// The part that `target` names, relative to part `source`'s folder.
QString resolvePartName(const QString &source, const QString &target);

enum class SheetKind : quint8 { Worksheet, Chartsheet, Dialogsheet, Macrosheet, Other };

struct SheetEntry
{
    QString name;
    QString part; // empty where the relationship is missing
    SheetKind kind = SheetKind::Other;
    bool hidden = false; // state hidden or veryHidden
};

struct PrintName
{
    bool titles = false; // _xlnm.Print_Titles; else _xlnm.Print_Area
    int localSheet = -1; // localSheetId: the sheet's position among all sheets, -1 for the workbook's
    std::vector<NameArea> areas;
};

struct WorkbookPart
{
    QString part;                   // "xl/workbook.xml" as a rule
    std::vector<SheetEntry> sheets; // every sheet in order, chart and macro sheets included
    bool date1904 = false;
    int activeSheet = 0; // workbookView's activeTab: among all sheets
    std::vector<PrintName> printNames;
    QString stylesPart, sharedStringsPart, themePart;
};

// Finds the workbook part from the package relationships and reads it with
// its own relationships. Throws model::Error: NotAWorkbook for a package of
// another kind (a document, a presentation), DamagedWorkbook where parts
// are missing or not well formed.
WorkbookPart readWorkbookPart(const ZipArchive &archive);

} // namespace quillary::readers::xlsx

#pragma once

#include "readers/xls/biff_records.h"
#include "readers/xls/code_page.h"
#include "readers/xls/page_setup_records.h"
#include "readers/xls/palette.h"

#include <QLoggingCategory>

#include <unordered_map>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcXls)

namespace quillary::readers::xls {

// What the workbook globals substream says: the sheets, and the fonts,
// formats, colours and strings the sheets refer to.
struct WorkbookGlobals
{
    BiffVersion version = BiffVersion::Biff8;
    CodePage codePage;
    bool date1904 = false;
    std::vector<BoundSheet8> sheets; // every sheet, charts and macro sheets included
    std::vector<FontRecord> fonts;   // in file order: font index 4 does not exist (see FormatTable)
    std::vector<XfRecord> xfs;
    std::unordered_map<quint16, QString> formats; // custom number formats by index
    Palette palette;
    std::unordered_map<quint16, XfExtRecord> xfExts; // by XF index
    std::vector<QString> sst;
    std::vector<BuiltInName> printNames; // Print_Area and Print_Titles
    std::vector<int> externSheets;       // by XTI index: the sheet it refers to
    SstRuns sstRuns;                     // the formatting runs of the SST strings that have some
    QByteArray drawingGroup;             // the MsoDrawingGroup records' data, joined: the picture store

    // The worksheets, in workbook order (hidden ones included).
    std::vector<BoundSheet8> worksheets() const;
};

enum class GlobalsDetail : quint8 {
    SheetNames, // only what readSheetNames() needs
    Everything,
};

// Reads the globals substream from `stream`'s start (its BOF) to its EOF;
// for a worksheet file of Excel 4 or earlier, the whole worksheet, which
// then is the one sheet, "Sheet1", at stream position 0.
// `streamVersion` is the version the stream's name implies, if any (a
// "Book" stream is Excel 5/95's), for a BOF whose version word is unusual.
// Throws model::Error: UnsupportedWorkbookVersion for a BIFF4 workbook or a
// BIFF2-4 chart or macro sheet,
// EncryptedWorkbook at a FilePass record, DamagedWorkbook for damage.
WorkbookGlobals readGlobals(BiffRecordStream &stream, GlobalsDetail detail,
                            std::optional<BiffVersion> streamVersion = std::nullopt);

// The BIFF version that a BOF record at the start of a stream announces;
// throws for a stream not starting with a BOF.
BiffVersion biffVersion(const BiffRecord &firstRecord, std::optional<BiffVersion> streamVersion = std::nullopt);

} // namespace quillary::readers::xls

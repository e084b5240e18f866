/*
 * Checks how page-setup records reach a sheet's model::PageSetup by building whole BIFF5 or BIFF8
 * workbooks in memory, loading one sheet with readSheet and flattening its page setup into one
 * line with dump. Data rows pair records with the expected line. The records come either as a
 * callback that writes into a SheetBuilder or as raw globals records, so each expectation names
 * only what was set. Byte-level helpers lay out each record field by field, and cutting their
 * output with left() tests damaged records. A corpus pass checks range rules on real files, and a
 * last test checks paper sizes in twips.
 */
#include "readers/xls/testing/biff_builder.h"
#include "readers/xls/xls_reader.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QDir>

#include <functional>

using namespace quillary::readers::xls;
using namespace quillary::readers::xls::testing;
namespace model = quillary::model;

namespace {

// Wraps the bytes in a read-only QBuffer so readSheet can read them as a device; index is 0-based,
// so 1 loads the second sheet.
model::Result<model::Sheet> load(const QByteArray &file, int index = 0)
{
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    return readSheet(buffer, index);
}

// Setup's grbit bits.
constexpr quint16 kLeftToRight = 0x01, kPortrait = 0x02, kNoPls = 0x04, kNoOrient = 0x40, kUsePage = 0x80;
// kEndNotes changes nothing without kNotes: the row with fEndNotes alone expects no notes at all.
constexpr quint16 kNotes = 0x20, kEndNotes = 0x200;

// Lays out a Setup record: paper, scale, a page start of 3, the two fit counts, the flag word, two
// 600 fields, the header and footer margins as doubles and a final 1. The first six 16-bit fields
// take 12 bytes, so left(12) cuts just after grbit and left(7) cuts inside the fit width. Margins
// default to 0.3, not 0.5, so the dump shows they were read.
QByteArray setup(quint16 paper, quint16 scale, quint16 fitWidth, quint16 fitHeight, quint16 flags, double header = 0.3,
                 double footer = 0.3)
{
    return RecordData()
        .u16(paper)
        .u16(scale)
        .u16(3)
        .u16(fitWidth)
        .u16(fitHeight)
        .u16(flags)
        .u16(600)
        .u16(600)
        .f64(header)
        .f64(footer)
        .u16(1);
}

// QString::number uses the 'g' format by default, which drops trailing zeros, so 0.3 prints as
// "0.3" and 0 as "0", as the expectations spell them.
QString text(double value)
{
    return QString::number(value);
}

// The page setup as one line, for comparing with a table's expectation.
QString dump(const model::PageSetup &s)
{
    QStringList parts;
    // The part string is built even when condition is false; value_or(0) keeps that harmless for
    // empty optionals, and only a true condition appends it.
    auto add = [&](bool condition, const QString &part) {
        if (condition)
            parts << part;
    };
    add(s.paperCode.has_value(), QStringLiteral("paper %1").arg(s.paperCode.value_or(0)));
    if (s.orientation)
        parts << (*s.orientation == model::PageOrientation::Landscape ? "landscape" : "portrait");
    add(s.scalePercent.has_value(), QStringLiteral("scale %1").arg(s.scalePercent.value_or(0)));
    if (s.fitTo)
        parts << QStringLiteral("fit %1x%2").arg(s.fitTo->wide).arg(s.fitTo->tall);
    add(s.firstPageNumber.has_value(), QStringLiteral("first page %1").arg(s.firstPageNumber.value_or(0)));
    const std::pair<const char *, std::optional<double>> margins[] = {
        {"left", s.leftMargin},     {"right", s.rightMargin},   {"top", s.topMargin},
        {"bottom", s.bottomMargin}, {"header", s.headerMargin}, {"footer", s.footerMargin}};
    for (const auto &[name, value] : margins)
        add(value.has_value(), QStringLiteral("%1 %2").arg(QLatin1String(name), text(value.value_or(0))));
    add(s.centreHorizontally, QStringLiteral("hcentre"));
    add(s.centreVertically, QStringLiteral("vcentre"));
    // printGridLines is optional; an explicit false and an absent value both leave "grid" out.
    add(s.printGridLines.value_or(false), QStringLiteral("grid"));
    add(s.printHeadings, QStringLiteral("headings"));
    // Only AcrossThenDown prints, so down-then-across and the default give the same line.
    add(s.order == model::PageOrder::AcrossThenDown, QStringLiteral("across"));
    add(s.notes == model::NotesPrint::AsDisplayed, QStringLiteral("notes as shown"));
    add(s.notes == model::NotesPrint::AtEnd, QStringLiteral("notes at the end"));
    // Each print-area block prints rows and then columns, both ends inclusive and 0-based.
    for (const model::CellRange &r : s.printArea)
        parts << QStringLiteral("area %1:%2,%3:%4").arg(r.firstRow).arg(r.lastRow).arg(r.firstColumn).arg(r.lastColumn);
    if (s.titleRows)
        parts << QStringLiteral("title rows %1:%2").arg(s.titleRows->first).arg(s.titleRows->last);
    if (s.titleColumns)
        parts << QStringLiteral("title columns %1:%2").arg(s.titleColumns->first).arg(s.titleColumns->last);
    auto list = [](const std::vector<int> &values) {
        QStringList out;
        for (int v : values)
            out << QString::number(v);
        return out.join(',');
    };
    add(!s.rowBreaks.empty(), QStringLiteral("row breaks ") + list(s.rowBreaks));
    add(!s.columnBreaks.empty(), QStringLiteral("column breaks ") + list(s.columnBreaks));
    add(!s.header.isEmpty(), QStringLiteral("header [%1]").arg(s.header));
    add(!s.footer.isEmpty(), QStringLiteral("footer [%1]").arg(s.footer));
    // Parts join in the fixed order above, so an expectation must list them in that order; a setup
    // with nothing set gives "".
    return parts.join(QStringLiteral("; "));
}

using Records = std::function<void(SheetBuilder &)>;

// Lbl for a built-in name (0x06 Print_Area, 0x07 Print_Titles) local to
// sheet `itab` (1-based; 0 for the workbook).
QByteArray builtInName(BiffVersion version, quint8 code, quint16 itab, const QByteArray &formula)
{
    // The name is the single built-in code byte written last, hence its length of 1; the formula
    // size comes before the zero word and itab.
    RecordData data;
    data.u16(0x0020).u8(0).u8(1).u16(quint16(formula.size())).u16(0).u16(itab).u32(0);
    // Only BIFF8 stores a flags byte before the name's characters; BIFF5 names have none.
    if (version == BiffVersion::Biff8)
        data.u8(0); // the name's flags byte: 8-bit characters
    return data.u8(code).bytes(formula);
}

// Token byte, 16-bit XTI index, then 16-bit rows and columns: 11 bytes in all, so left(5) keeps
// only the token, the XTI and the first row.
QByteArray area3d(quint16 xti, int firstRow, int lastRow, int firstColumn, int lastColumn)
{
    return RecordData().u8(0x3B).u16(xti).u16(firstRow).u16(lastRow).u16(firstColumn).u16(lastColumn);
}

// BIFF5 form: a this-workbook marker, eight zero bytes, the sheet index as both first and last
// sheet, 16-bit rows and 8-bit columns. itab here is the 0-based sheet index, not Lbl's 1-based
// itab.
QByteArray biff5Area3d(quint16 itab, int firstRow, int lastRow, int firstColumn, int lastColumn)
{
    return RecordData()
        .u8(0x3B)
        .u16(0xFFFF) // ixals: this workbook
        .bytes(QByteArray(8, '\0'))
        .u16(itab)
        .u16(itab)
        .u16(firstRow)
        .u16(lastRow)
        .u8(firstColumn)
        .u8(lastColumn);
}

// ExternSheet with one XTI entry per sheet index given.
QByteArray externSheet(std::initializer_list<int> sheets)
{
    // Each entry is a zero field followed by the sheet index as both first and last sheet, so
    // externSheet({0, 1, 2}) makes XTI n refer to sheet n.
    RecordData data;
    data.u16(quint16(sheets.size()));
    for (int sheet : sheets)
        data.u16(0).u16(sheet).u16(sheet);
    return data;
}

} // namespace

// QTest::addColumn and QFETCH need a custom type such as Records registered with the meta-type
// system.
Q_DECLARE_METATYPE(Records)

class PageSetupRecordsTest : public QObject
{
    Q_OBJECT

private slots:
    void readsSheetRecords_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<Records>("records");
        QTest::addColumn<QString>("expected");
        constexpr int biff8 = int(BiffVersion::Biff8), biff5 = int(BiffVersion::Biff5);

        // With no page-setup records the line is "", and isEmpty must agree.
        QTest::newRow("none: the defaults stay") << biff8 << Records([](SheetBuilder &) {}) << "";
        // Flags 0 leaves fPortrait clear, hence landscape.
        QTest::newRow("landscape A4 at 75 %")
            << biff8 << Records([](SheetBuilder &s) { s.raw(BiffRecordId::Setup, setup(9, 75, 1, 1, 0)); })
            << "paper 9; landscape; scale 75; header 0.3; footer 0.3";
        // kNoPls drops paper, scale and orientation, but the margins from the same record still
        // show.
        QTest::newRow("fNoPls: paper, scale and orientation undefined")
            << biff8 << Records([](SheetBuilder &s) { s.raw(BiffRecordId::Setup, setup(9, 75, 1, 1, kNoPls)); })
            << "header 0.3; footer 0.3";
        QTest::newRow("fNoOrient: the orientation alone undefined")
            << biff8 << Records([](SheetBuilder &s) { s.raw(BiffRecordId::Setup, setup(1, 100, 1, 1, kNoOrient)); })
            << "paper 1; scale 100; header 0.3; footer 0.3";
        // A scale of 5 is below 10 and paper 0 has no size, so both stay unset while the portrait
        // flag survives.
        QTest::newRow("scale outside 10-400 and paper 0 ignored")
            << biff8 << Records([](SheetBuilder &s) { s.raw(BiffRecordId::Setup, setup(0, 5, 1, 1, kPortrait)); })
            << "portrait; header 0.3; footer 0.3";
        // 0x05C1 contains kWsBoolFitToPage (0x0100), so the fit counts apply; 0 tall means as many
        // pages as needed and prints as 1x0.
        QTest::newRow("fit 1 wide, free tall") << biff8 << Records([](SheetBuilder &s) {
            s.raw(BiffRecordId::WsBool, RecordData().u16(0x05C1));
            s.raw(BiffRecordId::Setup, setup(9, 100, 1, 0, kPortrait));
        }) << "paper 9; portrait; scale 100; fit 1x0; header 0.3; footer 0.3";
        // 0x04C1 lacks bit 0x0100, so counts 2 and 3 are read but no fitTo is set.
        QTest::newRow("fit counts without the WsBool flag do not fit") << biff8 << Records([](SheetBuilder &s) {
            s.raw(BiffRecordId::WsBool, RecordData().u16(0x04C1));
            s.raw(BiffRecordId::Setup, setup(9, 100, 2, 3, kPortrait));
        }) << "paper 9; portrait; scale 100; header 0.3; footer 0.3";
        // With the flag and no Setup record, Setup's default counts of 1 and 1 apply.
        QTest::newRow("fit flag without Setup: one page")
            << biff8 << Records([](SheetBuilder &s) { s.raw(BiffRecordId::WsBool, RecordData().u16(0x0100)); })
            << "fit 1x1";
        // kUsePage turns setup's page start of 3 into the first page number; kLeftToRight gives
        // across.
        QTest::newRow("page order, first page number") << biff8 << Records([](SheetBuilder &s) {
            s.raw(BiffRecordId::Setup, setup(1, 100, 1, 1, kPortrait | kLeftToRight | kUsePage));
        }) << "paper 1; portrait; scale 100; first page 3; header 0.3; footer 0.3; across";
        QTest::newRow("notes as shown") << biff8 << Records([](SheetBuilder &s) {
            s.raw(BiffRecordId::Setup, setup(1, 100, 1, 1, kPortrait | kNotes));
        }) << "paper 1; portrait; scale 100; header 0.3; footer 0.3; notes as shown";
        QTest::newRow("notes at the end; fNoPls leaves them defined") << biff8 << Records([](SheetBuilder &s) {
            s.raw(BiffRecordId::Setup, setup(1, 100, 1, 1, kNoPls | kNotes | kEndNotes));
        }) << "header 0.3; footer 0.3; notes at the end";
        QTest::newRow("fEndNotes without fNotes: none") << biff8 << Records([](SheetBuilder &s) {
            s.raw(BiffRecordId::Setup, setup(1, 100, 1, 1, kPortrait | kEndNotes));
        }) << "paper 1; portrait; scale 100; header 0.3; footer 0.3";
        // Cut after the 12 bytes up to grbit, the record still yields paper and scale, and the
        // margins fall back to the struct's 0.5.
        QTest::newRow("Setup cut after grbit: the margins default")
            << biff8 << Records([](SheetBuilder &s) { s.raw(BiffRecordId::Setup, setup(9, 100, 1, 1, 0).left(12)); })
            << "paper 9; landscape; scale 100; header 0.5; footer 0.5";
        // Cut at 7 bytes, Setup is dropped whole, yet the PrintGrid after it is still read.
        QTest::newRow("Setup cut short: left out, the rest read") << biff8 << Records([](SheetBuilder &s) {
            s.raw(BiffRecordId::Setup, setup(9, 100, 1, 1, 0).left(7));
            s.raw(BiffRecordId::PrintGrid, RecordData().u16(1));
        }) << "grid";
        // 0 is a valid margin and stays; NaN and -1 leave top and bottom unset.
        QTest::newRow("margins; NaN and negative ones default") << biff8 << Records([](SheetBuilder &s) {
            s.raw(BiffRecordId::LeftMargin, RecordData().f64(0.25));
            s.raw(BiffRecordId::RightMargin, RecordData().f64(0));
            s.raw(BiffRecordId::TopMargin, RecordData().f64(std::nan("")));
            s.raw(BiffRecordId::BottomMargin, RecordData().f64(-1));
        }) << "left 0.25; right 0";
        QTest::newRow("centring, gridlines, headings") << biff8 << Records([](SheetBuilder &s) {
            s.raw(BiffRecordId::HCenter, RecordData().u16(1));
            s.raw(BiffRecordId::VCenter, RecordData().u16(1));
            s.raw(BiffRecordId::PrintGrid, RecordData().u16(1));
            s.raw(BiffRecordId::PrintRowCol, RecordData().u16(1));
        }) << "hcentre; vcentre; grid; headings";
        // The count says 5 but only four entries follow, each a row with the column span 0-255.
        // Row 0 is dropped, the repeated 20 is kept once and the rest are sorted: 40,0,20,20
        // becomes 20,40. The vertical record has one break at column 6 spanning rows 0-65535.
        QTest::newRow("page breaks sorted; one before row 1 and repeats dropped; count past the end")
            << biff8 << Records([](SheetBuilder &s) {
                   s.raw(BiffRecordId::HorizontalPageBreaks, RecordData()
                                                                 .u16(5)
                                                                 .u16(40)
                                                                 .u16(0)
                                                                 .u16(255)
                                                                 .u16(0)
                                                                 .u16(0)
                                                                 .u16(255)
                                                                 .u16(20)
                                                                 .u16(0)
                                                                 .u16(255)
                                                                 .u16(20)
                                                                 .u16(0)
                                                                 .u16(255));
                   s.raw(BiffRecordId::VerticalPageBreaks, RecordData().u16(1).u16(6).u16(0).u16(65535));
               })
            << "row breaks 20,40; column breaks 6";
        // BIFF5 entries are bare rows with no span and are sorted too: 30,10 becomes 10,30.
        QTest::newRow("BIFF5 page breaks") << biff5 << Records([](SheetBuilder &s) {
            s.raw(BiffRecordId::HorizontalPageBreaks, RecordData().u16(2).u16(30).u16(10));
        }) << "row breaks 10,30";
        // Header codes pass through as text unchanged; a Footer record of zero bytes gives no
        // footer.
        QTest::newRow("header and footer; an empty record is none") << biff8 << Records([](SheetBuilder &s) {
            s.raw(BiffRecordId::Header,
                  RecordData().unicodeString(u"&L&\"Arial,Bold\"\u00c9t\u00e9&RPage &P of &N"_qs));
            s.raw(BiffRecordId::Footer, QByteArray());
        }) << u"header [&L&\"Arial,Bold\"\u00c9t\u00e9&RPage &P of &N]"_qs;
        // A character count of 0 with no flags byte after it reads as an empty header, not a
        // damaged record.
        QTest::newRow("empty header of a count alone, without its flags byte") << biff8 << Records([](SheetBuilder &s) {
            s.raw(BiffRecordId::Header, RecordData().u16(0));
            s.raw(BiffRecordId::Footer, RecordData().unicodeString(QStringLiteral("&P")));
        }) << "footer [&P]";
        // byteString8 writes 8-bit characters with no flags byte, and the reader maps bytes above
        // 0x7F through the workbook's code page.
        QTest::newRow("BIFF5 header in the code page") << biff5 << Records([](SheetBuilder &s) {
            s.raw(BiffRecordId::Footer, RecordData().byteString8("&C\xe9t\xe9"));
        }) << u"footer [&C\u00e9t\u00e9]"_qs;
    }
    // Each row puts a number in A1 before its records; comparing A1's text afterwards shows that
    // page-setup records, damaged or not, never stop the cells loading.
    void readsSheetRecords()
    {
        QFETCH(int, version);
        QFETCH(Records, records);
        QFETCH(QString, expected);
        WorkbookBuilder book{BiffVersion(version)};
        SheetBuilder &sheet = book.addSheet(QStringLiteral("S"));
        sheet.number(0, 0, 1);
        records(sheet);
        const auto result = load(book.file());
        QVERIFY2(result, qPrintable(result ? QString() : result.error().detail()));
        QCOMPARE(dump(result->pageSetup), expected);
        // isEmpty must agree with dump, so a field dump does not show cannot make the setup count
        // as non-empty unnoticed.
        QCOMPARE(result->pageSetup.isEmpty(), expected.isEmpty());
        QCOMPARE(result->cellAt(0, 0)->text, QStringLiteral("1"));
    }

    // Print_Area and Print_Titles, for the second sheet of three (itab 2).
    void readsPrintAreaAndTitles_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QList<QByteArray>>("globals"); // Lbl and ExternSheet records, each as id + data
        QTest::addColumn<QString>("expected");
        constexpr int biff8 = int(BiffVersion::Biff8), biff5 = int(BiffVersion::Biff5);
        // Wraps builtInName in a full record: two-byte id, two-byte length, then the data.
        auto lbl = [](BiffVersion v, quint8 code, quint16 itab, const QByteArray &formula) {
            return record(BiffRecordId::Lbl, builtInName(v, code, itab, formula));
        };
        // XTI entries 0, 1 and 2 point at sheets One, Two and Three, so XTI 1 names the loaded
        // sheet.
        const QByteArray xti = record(BiffRecordId::ExternSheet, externSheet({0, 1, 2}));
        const auto b8 = BiffVersion::Biff8;

        // Code 6 is local to itab 2, the second sheet, and points at it through XTI 1: rows 2-30,
        // columns 1-5.
        QTest::newRow("print area") << biff8 << QList<QByteArray>{xti, lbl(b8, 6, 2, area3d(1, 2, 30, 1, 5))}
                                    << "area 2:30,1:5";
        // Names local to itab 1 and 3 belong to the first and third sheets, so the second sheet
        // gets nothing.
        QTest::newRow("another sheet's names")
            << biff8
            << QList<QByteArray>{xti, lbl(b8, 6, 1, area3d(0, 2, 30, 1, 5)), lbl(b8, 7, 3, area3d(2, 0, 0, 0, 255))}
            << "";
        // Two area tokens sit inside a wrapper token whose 16-bit size is 23: two 11-byte areas
        // plus the closing byte. Each becomes its own print-area block.
        QTest::newRow("two blocks") << biff8
                                    << QList<QByteArray>{xti, lbl(b8, 6, 2,
                                                                  RecordData()
                                                                      .u8(0x29)
                                                                      .u16(23)
                                                                      .bytes(area3d(1, 0, 9, 0, 3))
                                                                      .bytes(area3d(1, 20, 29, 0, 3))
                                                                      .u8(0x10))}
                                    << "area 0:9,0:3; area 20:29,0:3";
        // The first area spans every BIFF8 row (0-65535) on columns 0-1 and becomes the title
        // columns; the second spans every column (0-255) on rows 0-1 and becomes the title rows.
        QTest::newRow("title rows and columns") << biff8
                                                << QList<QByteArray>{xti, lbl(b8, 7, 2,
                                                                              RecordData()
                                                                                  .u8(0x29)
                                                                                  .u16(23)
                                                                                  .bytes(area3d(1, 0, 65535, 0, 1))
                                                                                  .bytes(area3d(1, 0, 1, 0, 255))
                                                                                  .u8(0x10))}
                                                << "title rows 0:1; title columns 0:1";
        // itab 0 makes both names workbook-wide; only the one whose XTI reaches sheet Two applies,
        // and the one through XTI 0 belongs to sheet One.
        QTest::newRow("workbook-wide name pointing at the sheet")
            << biff8
            << QList<QByteArray>{xti, lbl(b8, 6, 0, area3d(1, 4, 8, 0, 2)), lbl(b8, 6, 0, area3d(0, 1, 1, 1, 1))}
            << "area 4:8,0:2";
        // The second area keeps 5 of its 11 bytes; the complete first area is still kept.
        QTest::newRow("formula cut short: the areas before the cut")
            << biff8 << QList<QByteArray>{xti, lbl(b8, 6, 2, area3d(1, 2, 3, 4, 5) + area3d(1, 0, 0, 0, 0).left(5))}
            << "area 2:3,4:5";
        // A token the reader does not handle stops the scan, keeping the areas read before it.
        QTest::newRow("unknown token ends the areas")
            << biff8 << QList<QByteArray>{xti, lbl(b8, 6, 2, area3d(1, 2, 3, 4, 5) + QByteArray("\x1e\x01\x00", 3))}
            << "area 2:3,4:5";
        // left(9) ends inside the 16-bit itab field at bytes 8-9, so the name is dropped and the
        // load still succeeds.
        QTest::newRow("Lbl cut short: left out")
            << biff8
            << QList<QByteArray>{xti, record(BiffRecordId::Lbl, builtInName(b8, 6, 2, area3d(1, 2, 3, 4, 5)).left(9))}
            << "";
        // BIFF5 needs no ExternSheet because the areas name sheet index 1 directly; rows 0-0x3FFF
        // cover every BIFF5 row, so column 2 alone becomes the title columns.
        QTest::newRow("BIFF5 print area and titles")
            << biff5
            << QList<QByteArray>{lbl(BiffVersion::Biff5, 6, 2, biff5Area3d(1, 3, 7, 0, 9)),
                                 lbl(BiffVersion::Biff5, 7, 2, biff5Area3d(1, 0, 0x3FFF, 2, 2))}
            << "area 3:7,0:9; title columns 2:2";
    }
    void readsPrintAreaAndTitles()
    {
        QFETCH(int, version);
        QFETCH(QList<QByteArray>, globals);
        QFETCH(QString, expected);
        WorkbookBuilder book{BiffVersion(version)};
        for (const QByteArray &r : globals) {
            // Each built record starts with its little-endian id and a 16-bit length; mid(4) drops
            // both and leaves the data for addGlobalsRecord.
            const quint16 id = quint8(r[0]) | quint8(r[1]) << 8;
            book.addGlobalsRecord(id, r.mid(4));
        }
        for (const char *name : {"One", "Two", "Three"})
            book.addSheet(QString::fromLatin1(name)).number(0, 0, 1);
        // Sheet index 1 is "Two", the sheet the names target.
        const auto result = load(book.file(), 1);
        QVERIFY2(result, qPrintable(result ? QString() : result.error().detail()));
        QCOMPARE(dump(result->pageSetup), expected);
    }

    // The first sheet of every corpus workbook that loads: its page setup
    // is in range, and a tally of what the authors set is printed.
    void readsCorpusPageSetups()
    {
        QUILLARY_REQUIRE_CORPUS("xls", dir);
        int loaded = 0, withSetup = 0, landscape = 0, fit = 0, titles = 0, areas = 0, breaks = 0, headers = 0,
            scaled = 0;
        // Files are read in name order; a file that fails to load is skipped rather than failing
        // the test.
        for (const QString &name : QDir(dir).entryList(QDir::Files, QDir::Name)) {
            QFile file(dir + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const auto sheet = readSheet(file, 0);
            if (!sheet)
                continue;
            ++loaded;
            const model::PageSetup &s = sheet->pageSetup;
            withSetup += !s.isEmpty();
            landscape += s.orientation == model::PageOrientation::Landscape;
            fit += s.fitTo.has_value();
            titles += s.titleRows || s.titleColumns;
            areas += !s.printArea.empty();
            breaks += !s.rowBreaks.empty() || !s.columnBreaks.empty();
            headers += !s.header.isEmpty() || !s.footer.isEmpty();
            // A scale other than 100 counts as scaled only where no fitTo is set.
            scaled += s.scalePercent.value_or(100) != 100 && !s.fitTo;
            // Whatever the file holds, a kept scale must lie in 10-400, row breaks must be sorted
            // and each print area ordered.
            QVERIFY(!s.scalePercent || (*s.scalePercent >= 10 && *s.scalePercent <= 400));
            QVERIFY(std::is_sorted(s.rowBreaks.begin(), s.rowBreaks.end()));
            for (const model::CellRange &r : s.printArea)
                QVERIFY2(r.firstRow <= r.lastRow && r.firstColumn <= r.lastColumn, qPrintable(name));
        }
        qInfo("first sheets of %d workbooks: %d with page setup, %d landscape, %d fit to pages, %d scaled, "
              "%d with print titles, %d with a print area, %d with page breaks, %d with a header or footer",
              loaded, withSetup, landscape, fit, scaled, titles, areas, breaks, headers);
        // At least one file must load, or the checks above would pass with nothing tested.
        QVERIFY(loaded > 0);
    }

    void sizesPapers()
    {
        // At 1440 twips an inch, 210 mm is 210 / 25.4 × 1440 ≈ 11905.5, which rounds to 11906; 297
        // mm gives 16838, and Letter's 8.5 in gives 12240.
        QCOMPARE(model::paperSizeTwips(9)->widthTwips, 11906); // A4: 210 mm
        QCOMPARE(model::paperSizeTwips(9)->heightTwips, 16838);
        QCOMPARE(model::paperSizeTwips(1)->widthTwips, 12240); // Letter: 8.5 in
        // Code 0 and the unlisted code 999 return no size.
        QVERIFY(!model::paperSizeTwips(0));
        QVERIFY(!model::paperSizeTwips(999));
    }
};

QUILLARY_TEST_MAIN(PageSetupRecordsTest)
#include "page_setup_records_test.moc"

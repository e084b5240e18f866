#include "readers/xls/xls_reader.h"

#include "readers/ole2/testing/compound_file_writer.h"
#include "readers/xls/testing/biff_builder.h"
#include "support/test_support.h"

#include <QBuffer>

using quillary::model::ErrorCode;
using quillary::model::ValueKind;
using namespace quillary::readers::xls;
using namespace quillary::readers::xls::testing;
using quillary::readers::ole2::testing::CompoundFileWriter;
namespace model = quillary::model;

Q_DECLARE_METATYPE(ErrorCode)

namespace {

model::Result<model::Sheet> load(const QByteArray &file, int index = 0)
{
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    return readSheet(buffer, index);
}

model::Result<QStringList> names(const QByteArray &file)
{
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    return readSheetNames(buffer);
}

QByteArray formulaRecord(int row, int column, const QByteArray &value, quint16 xf = 15)
{
    return RecordData().cell(row, column, xf).bytes(value).u16(0).u32(0).u16(3).bytes("\x1e\x01\x00");
}

// A Window2 record with the flags given (fDspGrid 0x02, fFrozen 0x08, fDspZeros 0x10).
QByteArray window2(quint16 flags)
{
    return RecordData().u16(flags).u16(0).u16(0).u32(0).data();
}

// A worksheet file as Excel 2.x, 3.0 or 4.0 wrote them: one stream, no
// compound file, formats in the worksheet itself. Font 1 is bold and red,
// format 1 "0.00"; XF 1 uses both, aligns right, has a top border and a
// fill (BIFF2: a shade); column B is 20 characters wide, row 2 510 twips.
QByteArray oldWorksheet(BiffVersion version)
{
    const bool biff2 = version == BiffVersion::Biff2;
    QByteArray out;
    auto add = [&](quint16 id, const QByteArray &data) { out.append(record(id, data)); };
    // A cell: BIFF2's row, column and three attribute bytes, or row, column, XF.
    auto cell = [&](int row, int column, quint8 xf) {
        RecordData d;
        d.u16(quint16(row)).u16(quint16(column));
        if (biff2)
            d.u8(xf | 0x40).u8(0).u8(0);
        else
            d.u16(xf);
        return d;
    };
    const quint16 bof = biff2 ? 0x0009 : version == BiffVersion::Biff3 ? 0x0209 : 0x0409;
    add(bof, biff2 ? RecordData().u16(7).u16(0x10).data() : RecordData().u16(0).u16(0x10).u16(0).data());
    add(0x0042, RecordData().u16(0x8001)); // CodePage: Windows ANSI
    for (const quint16 flags : {0, 1}) {
        const quint16 colour = flags ? 10 : 0x7FFF;
        if (biff2) {
            add(0x0031, RecordData().u16(200).u16(flags).byteString8("Arial"));
            add(0x0045, RecordData().u16(colour));
        } else {
            add(0x0231, RecordData().u16(200).u16(flags).u16(colour).byteString8("Arial"));
        }
    }
    for (const char *code : {"General", "0.00"}) {
        if (version == BiffVersion::Biff4)
            add(0x041E, RecordData().u16(0).byteString8(code));
        else
            add(0x001E, RecordData().byteString8(code));
    }
    const quint16 noFill = (24 << 6) | (25 << 11);
    const quint16 yellow = 1 | (13 << 6) | (25 << 11);
    const quint32 topBorder = 1 | (24 << 3);
    switch (version) {
    case BiffVersion::Biff2:
        add(0x0043, RecordData().u8(0).u8(0).u8(0x40).u8(0));
        add(0x0043, RecordData().u8(1).u8(0).u8(0x41).u8(0x03 | 0x20 | 0x80));
        break;
    case BiffVersion::Biff3:
        add(0x0243, RecordData().u8(0).u8(0).u8(0).u8(0).u16(0).u16(noFill).u32(0));
        add(0x0243, RecordData().u8(1).u8(1).u8(0).u8(0).u16(3).u16(yellow).u32(topBorder));
        break;
    default:
        add(0x0443, RecordData().u8(0).u8(0).u16(0).u8(0x20).u8(0).u16(noFill).u32(0));
        add(0x0443, RecordData().u8(1).u8(1).u16(0).u8(0x23).u8(0).u16(yellow).u32(topBorder));
        break;
    }
    if (biff2) {
        add(0x0025, RecordData().u16(0x8000 | 300));
        add(0x0024, RecordData().u8(1).u8(1).u16(20 * 256));
        add(0x0000, RecordData().u16(0).u16(3).u16(0).u16(2));
        // The top bit of the height: a height that follows the contents.
        add(0x0008, RecordData().u16(1).u16(0).u16(2).u16(0x8000 | 510).u16(0).u8(0).u16(0));
    } else {
        add(0x0225, RecordData().u16(0).u16(300));
        add(0x007D, RecordData().u16(1).u16(1).u16(20 * 256).u16(0).u16(0).u16(0));
        add(0x0200, RecordData().u16(0).u16(3).u16(0).u16(2).u16(0));
        add(0x0208, RecordData().u16(1).u16(0).u16(2).u16(510).u32(0).u16(0).u16(0));
    }
    add(biff2 ? 0x0003 : 0x0203, cell(0, 0, 1).f64(1.5));
    if (biff2)
        add(0x0004, cell(0, 1, 0).byteString8("Stra\xdf"
                                              "e"));
    else
        add(0x0204, cell(0, 1, 0).byteString16("Stra\xdf"
                                               "e"));
    if (biff2)
        add(0x0002, cell(1, 0, 0).u16(42)); // Integer
    else
        add(0x027E, cell(1, 0, 0).u32(42 << 2 | 2));
    const QByteArray stringResult("\0\0\0\0\0\0\xFF\xFF", 8);
    const quint16 formula = biff2 ? 0x0006 : version == BiffVersion::Biff3 ? 0x0206 : 0x0406;
    auto formulaTail = [&](RecordData d) { return biff2 ? d.u8(0).u8(0) : d.u16(0).u16(0); };
    add(formula, formulaTail(cell(1, 1, 0).bytes(stringResult)));
    if (biff2)
        add(0x0007, RecordData().byteString8("abc"));
    else
        add(0x0207, RecordData().byteString16("abc"));
    if (biff2) {
        add(0x0044, RecordData().u16(1)); // Ixfe: XF 1 for the next cell, whose attributes say 63
        add(0x0005, cell(2, 0, 63).u8(1).u8(0));
    } else {
        add(0x0205, cell(2, 0, 1).u8(1).u8(0));
    }
    add(formula, formulaTail(cell(2, 1, 1).f64(2.5)));
    add(0x000A, {});
    return out;
}

} // namespace

class XlsReaderTest : public QObject
{
    Q_OBJECT

private slots:
    void listsWorksheetsOnly_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("BIFF8") << int(BiffVersion::Biff8);
        QTest::newRow("BIFF5") << int(BiffVersion::Biff5);
    }
    void listsWorksheetsOnly()
    {
        QFETCH(int, version);
        WorkbookBuilder book{BiffVersion(version)};
        book.addSheet(QStringLiteral("Data"));
        book.addSheet(QStringLiteral("Chart1"), 2);
        book.addSheet(QStringLiteral("Macro1"), 1);
        book.addSheet(QStringLiteral("Hidden")); // visibility is not the reader's business
        book.addSheet(QStringLiteral("Module1"), 6);
        const auto result = names(book.file());
        QVERIFY2(result, qPrintable(result ? QString() : result.error().detail()));
        QCOMPARE(*result, QStringList({"Data", "Hidden"}));
        const auto sheet = load(book.file(), 1);
        QVERIFY(sheet);
        QCOMPARE(sheet->name, QStringLiteral("Hidden"));
    }

    void readsCellValues()
    {
        WorkbookBuilder book;
        const quint32 hello = book.addSharedString(QStringLiteral("hello"));
        const quint32 wide = book.addSharedString(u"\u65e5\u672c"_qs);
        SheetBuilder &sheet = book.addSheet(QStringLiteral("S"));
        sheet.number(0, 0, 1.5).rk(0, 1, 42 << 2 | 2).rk(0, 2, 12345 << 2 | 3);
        sheet.raw(BiffRecordId::MulRk,
                  RecordData().u16(1).u16(1).u16(15).u32(-7 * 4 | 2).u16(15).u32(0x3FF00000).u16(2));
        sheet.labelSst(2, 0, hello).labelSst(2, 1, wide).label(2, 2, u"\u00e9t\u00e9"_qs);
        sheet.blank(3, 0).raw(BiffRecordId::MulBlank, RecordData().u16(3).u16(1).u16(15).u16(15).u16(2));
        sheet.boolErr(4, 0, 1, false).boolErr(4, 1, 0, false).boolErr(4, 2, 0x07, true).boolErr(4, 3, 0x2A, true);
        sheet.raw(BiffRecordId::Formula, formulaRecord(5, 0, RecordData().f64(2.5)));
        sheet.raw(BiffRecordId::Formula, formulaRecord(5, 1, QByteArray("\0\0\0\0\0\0\xFF\xFF", 8)));
        sheet.raw(BiffRecordId::ShrFmla, QByteArray(10, '\0')); // may come between a Formula and its String
        sheet.raw(BiffRecordId::String, RecordData().unicodeString(QStringLiteral("computed")));
        sheet.raw(BiffRecordId::Formula, formulaRecord(5, 2, QByteArray("\1\0\1\0\0\0\xFF\xFF", 8)));
        sheet.raw(BiffRecordId::Formula, formulaRecord(5, 3, QByteArray("\2\0\x17\0\0\0\xFF\xFF", 8)));
        sheet.raw(BiffRecordId::Formula, formulaRecord(5, 4, QByteArray("\3\0\0\0\0\0\xFF\xFF", 8)));
        // A String with no Formula before it changes nothing.
        sheet.raw(BiffRecordId::String, RecordData().unicodeString(QStringLiteral("stray")));

        const auto result = load(book.file());
        QVERIFY2(result, qPrintable(result ? QString() : result.error().detail()));
        const model::Sheet &s = *result;
        QCOMPARE(s.rowCount, 6);
        QCOMPARE(s.columnCount, 5);
        struct Expected
        {
            int row, column;
            ValueKind kind;
            double number;
            QString text;
        };
        const Expected expected[] = {
            {0, 0, ValueKind::Number, 1.5, "1.5"},
            {0, 1, ValueKind::Number, 42, "42"},
            {0, 2, ValueKind::Number, 123.45, "123.45"},
            {1, 1, ValueKind::Number, -7, "-7"},
            {1, 2, ValueKind::Number, 1, "1"},
            {2, 0, ValueKind::Text, 0, "hello"},
            {2, 1, ValueKind::Text, 0, u"\u65e5\u672c"_qs},
            {2, 2, ValueKind::Text, 0, u"\u00e9t\u00e9"_qs},
            {3, 0, ValueKind::Empty, 0, ""},
            {3, 2, ValueKind::Empty, 0, ""},
            {4, 0, ValueKind::Boolean, 1, "TRUE"},
            {4, 1, ValueKind::Boolean, 0, "FALSE"},
            {4, 2, ValueKind::Error, 7, "#DIV/0!"},
            {4, 3, ValueKind::Error, 0x2A, "#N/A"},
            {5, 0, ValueKind::Number, 2.5, "2.5"},
            {5, 1, ValueKind::Text, 0, "computed"},
            {5, 2, ValueKind::Boolean, 1, "TRUE"},
            {5, 3, ValueKind::Error, 0x17, "#REF!"},
            {5, 4, ValueKind::Text, 0, ""},
        };
        for (const Expected &e : expected) {
            const model::Cell *cell = s.cellAt(e.row, e.column);
            QVERIFY2(cell, qPrintable(QStringLiteral("no cell at %1,%2").arg(e.row).arg(e.column)));
            QCOMPARE(cell->kind, e.kind);
            QCOMPARE(cell->number, e.number);
            QCOMPARE(cell->text, e.text);
        }
        QVERIFY(!s.cellAt(1, 0));
    }

    void keepsTheLastRecordOfACell()
    {
        WorkbookBuilder book;
        book.addSheet(QStringLiteral("S"))
            .number(0, 3, 3)
            .number(0, 1, 1)
            .number(0, 3, 4)
            .number(0, 0, 0)
            .number(0, 1, 2);
        const auto sheet = load(book.file());
        QVERIFY(sheet);
        const auto &cells = sheet->rows[0];
        QCOMPARE(cells.size(), size_t(3));
        QCOMPARE(cells[0].column, 0);
        QCOMPARE(cells[1].number, 2.0);
        QCOMPARE(cells[2].number, 4.0);
    }

    void decodesBiff5TextInItsCodePage()
    {
        WorkbookBuilder book(BiffVersion::Biff5);
        book.setCodePage(1251);
        book.addSheet(QStringLiteral("S"))
            .raw(BiffRecordId::Label, RecordData().cell(0, 0, 15).byteString16("\xcf\xf0\xe8"));
        const auto sheet = load(book.file());
        QVERIFY(sheet);
        QCOMPARE(sheet->cellAt(0, 0)->text, u"\u041f\u0440\u0438"_qs);
    }

    void resolvesCellFormats()
    {
        WorkbookBuilder book;
        book.addFont({QStringLiteral("Arial"), 200});
        book.addFont({});
        book.addFont({});
        book.addFont({});
        FontSpec bold{QStringLiteral("Calibri"), 220, 10, true, true, 1};
        const int boldFont = book.addFont(bold); // the fifth font: index 5, as 4 does not exist
        QCOMPARE(boldFont, 5);
        book.addFormat(164, QStringLiteral("0.000"));
        XfSpec formatted;
        formatted.font = static_cast<quint16>(boldFont);
        formatted.format = 164;
        formatted.horizontal = 7;
        formatted.vertical = 0;
        formatted.wrap = true;
        formatted.indent = 2;
        formatted.rotation = 255;
        formatted.pattern = 1;
        formatted.patternColour = 12;
        formatted.leftLine = 11;
        formatted.leftColour = 8;
        formatted.bottomLine = 2;
        formatted.bottomColour = 64;
        const int xf = book.addXf(formatted);
        XfSpec grey;
        grey.pattern = 2; // 50% pattern of colour 10 on the window background
        grey.patternColour = 10;
        grey.patternBackground = 65;
        const int greyXf = book.addXf(grey);
        XfSpec automaticSolid;
        automaticSolid.pattern = 1;
        const int automaticXf = book.addXf(automaticSolid);
        XfSpec exact;
        exact.pattern = 1;
        exact.patternColour = 10;
        exact.topLine = 1;
        exact.topColour = 10;
        const int exactXf = book.addXf(exact);
        // Palette: index 10 (the first custom entry is 8) becomes 0x123456.
        RecordData palette;
        palette.u16(56);
        for (quint32 i = 0; i < 56; ++i)
            palette.u32(i == 2 ? 0x00563412 : i + 8); // red = the index
        book.addGlobalsRecord(BiffRecordId::Palette, palette);
        // XFExt: the exact fill and top border colours of `exactXf`.
        RecordData ext;
        ext.bytes(QByteArray(12, 0)).u16(0).u16(quint16(exactXf)).u16(0).u16(2);
        ext.u16(0x04).u16(20).u16(2).u16(0).u32(0x00CCBBAA).bytes(QByteArray(8, 0));
        ext.u16(0x07).u16(20).u16(2).u16(0).u32(0x00010203).bytes(QByteArray(8, 0));
        book.addGlobalsRecord(BiffRecordId::XfExt, ext);
        SheetBuilder &sheet = book.addSheet(QStringLiteral("S"));
        sheet.number(0, 0, 1, quint16(xf)).number(0, 1, 1, quint16(greyXf)).number(0, 2, 1, quint16(automaticXf));
        sheet.number(0, 3, 1, quint16(exactXf)).number(0, 4, 1, 999).number(0, 5, 1);

        const auto result = load(book.file());
        QVERIFY(result);
        const model::Sheet &s = *result;
        QCOMPARE(s.defaultFont.name, QStringLiteral("Arial"));
        const model::CellFormat &f = s.formatOf(*s.cellAt(0, 0));
        QCOMPARE(f.font.name, QStringLiteral("Calibri"));
        QCOMPARE(f.font.sizePoints, 11.0);
        QVERIFY(f.font.bold);
        QVERIFY(f.font.italic);
        QCOMPARE(f.font.underline, model::UnderlineStyle::Single);
        QCOMPARE(f.font.colour, model::Rgb(0x123456));
        QCOMPARE(f.horizontal, model::HorizontalAlignment::Distributed);
        QCOMPARE(f.vertical, model::VerticalAlignment::Top);
        QVERIFY(f.wrap);
        QCOMPARE(f.indent, 2);
        QCOMPARE(f.rotation, 255);
        QCOMPARE(f.fill, std::optional<model::Rgb>(0x0C0000));
        QCOMPARE(f.left.line, model::BorderLine::DashDotDot);
        QCOMPARE(f.left.colour, model::Rgb(0x080000));
        QCOMPARE(f.bottom.line, model::BorderLine::Medium);
        QCOMPARE(f.bottom.colour, model::Rgb(0x000000)); // automatic
        QCOMPARE(f.numberFormat, QStringLiteral("0.000"));

        QCOMPARE(s.formatOf(*s.cellAt(0, 1)).fill, std::optional<model::Rgb>(0x899AAB)); // halfway to white
        QCOMPARE(s.formatOf(*s.cellAt(0, 2)).fill, std::nullopt);
        const model::CellFormat &e = s.formatOf(*s.cellAt(0, 3));
        QCOMPARE(e.fill, std::optional<model::Rgb>(0xAABBCC));
        QCOMPARE(e.top.colour, model::Rgb(0x030201));
        // An XF index past the table and the default XF both use format 0.
        QCOMPARE(s.cellAt(0, 4)->format, 0u);
        QCOMPARE(s.cellAt(0, 5)->format, 0u);
        QCOMPARE(s.formats.size(), size_t(5));
    }

    void readsRichTextRunsDiagonalsAndShrinking()
    {
        WorkbookBuilder book;
        for (int i = 0; i < 4; ++i)
            book.addFont({});
        const int courier = book.addFont({QStringLiteral("Courier New"), 240, 10, true});
        book.addFormat(164, QStringLiteral("@\" kg\""));
        XfSpec kilograms;
        kilograms.format = 164;
        const int kilogramsXf = book.addXf(kilograms);
        XfSpec crossed;
        crossed.diagonalDown = crossed.diagonalUp = true;
        crossed.diagonalLine = 2;
        crossed.diagonalColour = 12;
        crossed.shrinkToFit = true;
        const int crossedXf = book.addXf(crossed);
        // SST: "Hello world" with Courier from "world" on; "plain" without runs.
        RecordData sst;
        sst.u32(3).u32(2);
        sst.u16(11).u8(0x08).u16(2).bytes("Hello world").u16(6).u16(quint16(courier)).u16(40).u16(0);
        sst.u16(5).u8(0).bytes("plain");
        book.addGlobalsRecord(BiffRecordId::Sst, sst);
        SheetBuilder &sheet = book.addSheet(QStringLiteral("S"));
        sheet.labelSst(0, 0, 0).labelSst(0, 1, 0).labelSst(0, 2, 1).labelSst(1, 0, 0, quint16(kilogramsXf));
        // RString: runs out of order or past the text are left out.
        sheet.raw(BiffRecordId::RString, RecordData()
                                             .cell(1, 1, 15)
                                             .unicodeString(QStringLiteral("abc"))
                                             .u16(3)
                                             .u16(1)
                                             .u16(quint16(courier))
                                             .u16(0)
                                             .u16(0)
                                             .u16(9)
                                             .u16(0));
        sheet.number(2, 0, 1, quint16(crossedXf));

        const auto result = load(book.file());
        QVERIFY2(result, qPrintable(result ? QString() : result.error().detail()));
        const model::Sheet &s = *result;
        const auto runs = s.runsOf(*s.cellAt(0, 0));
        QCOMPARE(runs.size(), size_t(1));
        QCOMPARE(runs[0].start, 6);
        QCOMPARE(runs[0].font.name, QStringLiteral("Courier New"));
        QVERIFY(runs[0].font.bold);
        QCOMPARE(runs[0].font.sizePoints, 12.0);
        QCOMPARE(runs[0].font.colour, model::Rgb(0xFF0000));
        QCOMPARE(s.cellAt(0, 1)->runs, s.cellAt(0, 0)->runs); // one string, one run list
        QCOMPARE(s.richTexts.size(), size_t(2));
        QVERIFY(s.runsOf(*s.cellAt(0, 2)).empty());
        // A number format that adds to the text moves its characters: no runs.
        QCOMPARE(s.cellAt(1, 0)->text, QStringLiteral("Hello world kg"));
        QVERIFY(s.runsOf(*s.cellAt(1, 0)).empty());
        const auto labelRuns = s.runsOf(*s.cellAt(1, 1));
        QCOMPARE(labelRuns.size(), size_t(1));
        QCOMPARE(labelRuns[0].start, 1);

        const model::CellFormat &f = s.formatOf(*s.cellAt(2, 0));
        QCOMPARE(f.diagonalDown.line, model::BorderLine::Medium);
        QCOMPARE(f.diagonalDown.colour, model::Rgb(0x0000FF));
        QCOMPARE(f.diagonalUp.line, model::BorderLine::Medium);
        QVERIFY(f.shrinkToFit);
        QCOMPARE(s.formatOf(*s.cellAt(0, 0)).diagonalUp.line, model::BorderLine::None);
        QVERIFY(!s.formatOf(*s.cellAt(0, 0)).shrinkToFit);
    }

    void readsLayout()
    {
        WorkbookBuilder book;
        SheetBuilder &sheet = book.addSheet(QStringLiteral("S"));
        sheet.raw(BiffRecordId::DefaultRowHeight, RecordData().u16(1).u16(300));
        sheet.raw(BiffRecordId::DefColWidth, RecordData().u16(10));
        sheet.raw(BiffRecordId::ColInfo, RecordData().u16(1).u16(2).u16(2340).u16(15).u16(0).u16(0));
        sheet.raw(BiffRecordId::ColInfo, RecordData().u16(3).u16(3).u16(4000).u16(15).u16(1).u16(0));
        sheet.raw(BiffRecordId::ColInfo, RecordData().u16(5).u16(300).u16(1000).u16(15).u16(0).u16(0));
        sheet.raw(BiffRecordId::Row, RecordData().u16(1).u16(0).u16(3).u16(600).u16(0).u16(0).u16(0x0140).u16(15));
        sheet.raw(BiffRecordId::Row, RecordData().u16(2).u16(0).u16(3).u16(255).u16(0).u16(0).u16(0x0020).u16(15));
        sheet.raw(BiffRecordId::Row, RecordData().u16(900).u16(0).u16(3).u16(255).u16(0).u16(0).u16(0).u16(15));
        sheet.number(0, 0, 0).number(3, 4, 5).blank(4, 0);
        // Merged ranges: kept, clipped to the sheet, and dropped (one cell; inverted).
        sheet.raw(BiffRecordId::MergeCells, RecordData()
                                                .u16(4)
                                                .u16(0)
                                                .u16(1)
                                                .u16(0)
                                                .u16(1)
                                                .u16(5)
                                                .u16(5)
                                                .u16(250)
                                                .u16(400)
                                                .u16(2)
                                                .u16(2)
                                                .u16(2)
                                                .u16(2)
                                                .u16(3)
                                                .u16(1)
                                                .u16(0)
                                                .u16(0));
        sheet.raw(BiffRecordId::Window2, window2(0x0008)); // frozen, no grid lines, zeros hidden
        sheet.raw(BiffRecordId::Pane, RecordData().u16(2).u16(1).u16(1).u16(2).u8(0));

        const auto result = load(book.file());
        QVERIFY(result);
        const model::Sheet &s = *result;
        QCOMPARE(s.rowCount, 6);
        QCOMPARE(s.columnCount, 256);
        // Arial 10: a digit is 7 pixels; DefColWidth 10 -> 75 -> 80 pixels.
        QCOMPARE(s.columnWidthsTwips[0], 80 * 15);
        QCOMPARE(s.defaultColumnWidthTwips, 80 * 15);
        QCOMPARE(s.columnLimit, 256);
        QCOMPARE(s.columnWidthsTwips[1], 64 * 15);
        QCOMPARE(s.columnWidthsTwips[2], 64 * 15);
        QVERIFY(s.columnHidden[3]);
        QCOMPARE(s.columnWidthsTwips[255], 27 * 15);
        QCOMPARE(s.rowHeightsTwips[0], 300);
        QCOMPARE(s.rowHeightsTwips[1], 600);
        QVERIFY(!s.rowHidden[1]);
        QVERIFY(s.rowHidden[2]);
        QCOMPARE(s.merged.size(), size_t(2));
        QCOMPARE(s.merged[1].lastColumn, 255);
        QCOMPARE(s.frozenRows, 1);
        QCOMPARE(s.frozenColumns, 2);
        QVERIFY(!s.showGridLines);
        QCOMPARE(s.cellAt(0, 0)->text, QString()); // zero values hidden
        QCOMPARE(s.cellAt(3, 4)->text, QStringLiteral("5"));
    }

    // ROW records in the order rw, colMic, colMac, miyRw, 4 unused bytes,
    // flags, ixfe_val.
    void readsRowHeights_data()
    {
        QTest::addColumn<QByteArray>("defaultRowHeight"); // empty: no such record
        QTest::addColumn<quint16>("miyRw");
        QTest::addColumn<quint16>("flags");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("hidden");
        const QByteArray twenty = RecordData().u16(0).u16(400);
        QTest::newRow("own height") << twenty << quint16(600) << quint16(0x0140) << 600 << false;
        // A real workbook whose every ROW record looked like this showed
        // nothing: the 15 height bits are 0 and the top bit says "default".
        QTest::newRow("default-height flag, height bits 0")
            << twenty << quint16(0x8000) << quint16(0x0100) << 400 << false;
        QTest::newRow("default-height flag over a height") << twenty << quint16(0x812C) << quint16(0) << 300 << false;
        QTest::newRow("default-height flag, no DefaultRowHeight: Arial 10's row")
            << QByteArray() << quint16(0x8000) << quint16(0) << 255 << false;
        QTest::newRow("fDyZero hides") << twenty << quint16(0x8000) << quint16(0x0020) << 400 << true;
        QTest::newRow("hidden default rows, a row of its own")
            << RecordData().u16(2).u16(400).data() << quint16(0x8000) << quint16(0) << 400 << false;
    }
    void readsRowHeights()
    {
        QFETCH(QByteArray, defaultRowHeight);
        QFETCH(quint16, miyRw);
        QFETCH(quint16, flags);
        QFETCH(int, height);
        QFETCH(bool, hidden);
        WorkbookBuilder book;
        SheetBuilder &sheet = book.addSheet(QStringLiteral("S"));
        if (!defaultRowHeight.isEmpty())
            sheet.raw(BiffRecordId::DefaultRowHeight, defaultRowHeight);
        sheet.raw(BiffRecordId::Row, RecordData().u16(0).u16(0).u16(1).u16(miyRw).u32(0).u16(flags).u16(15));
        sheet.number(0, 0, 1).number(1, 0, 2);
        const auto result = load(book.file());
        QVERIFY(result);
        QCOMPARE(result->rowHeightsTwips[0], height);
        QCOMPARE(bool(result->rowHidden[0]), hidden);
        // A row without a ROW record: the default height, hidden as DefaultRowHeight says.
        QCOMPARE(result->rowHeightsTwips[1], defaultRowHeight.isEmpty() ? 255 : 400);
        QCOMPARE(bool(result->rowHidden[1]), defaultRowHeight.startsWith('\x02'));
    }

    void readsExcel4AndEarlierWorksheets_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("BIFF2") << int(BiffVersion::Biff2);
        QTest::newRow("BIFF3") << int(BiffVersion::Biff3);
        QTest::newRow("BIFF4") << int(BiffVersion::Biff4);
    }
    void readsExcel4AndEarlierWorksheets()
    {
        QFETCH(int, version);
        const QByteArray file = oldWorksheet(BiffVersion(version));
        const auto sheetNames = names(file);
        QVERIFY2(sheetNames, qPrintable(sheetNames ? QString() : sheetNames.error().detail()));
        QCOMPARE(*sheetNames, QStringList{QStringLiteral("Sheet1")});
        const auto result = load(file);
        QVERIFY2(result, qPrintable(result ? QString() : result.error().detail()));
        const model::Sheet &s = *result;
        QCOMPARE(s.rowCount, 3);
        QCOMPARE(s.columnCount, 2);
        const QString texts[3][2] = {{"1.50", u"Stra\u00dfe"_qs}, {"42", "abc"}, {"TRUE", "2.50"}};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 2; ++c)
                QCOMPARE(s.cellAt(r, c)->text, texts[r][c]);
        }
        const model::CellFormat &plain = s.formatOf(*s.cellAt(0, 1));
        QVERIFY(!plain.font.bold);
        QCOMPARE(plain.fill, std::nullopt);
        QCOMPARE(plain.top.line, model::BorderLine::None);
        for (const auto &[r, c] : {std::pair{0, 0}, {2, 0}, {2, 1}}) {
            const model::CellFormat &f = s.formatOf(*s.cellAt(r, c));
            QVERIFY(f.font.bold);
            QCOMPARE(f.font.colour, model::Rgb(0xFF0000));
            QCOMPARE(f.numberFormat, QStringLiteral("0.00"));
            QCOMPARE(f.horizontal, model::HorizontalAlignment::Right);
            QCOMPARE(f.top.line, model::BorderLine::Thin);
            QCOMPARE(f.fill, std::optional<model::Rgb>(version == int(BiffVersion::Biff2) ? 0xBFBFBF : 0xFFFF00));
        }
        QCOMPARE(s.columnWidthsTwips[1], 140 * 15);
        QCOMPARE(s.rowHeightsTwips[0], 300);
        QCOMPARE(s.rowHeightsTwips[1], 510);
    }

    void readsRowAndColumnFormats()
    {
        WorkbookBuilder book;
        XfSpec red;
        red.pattern = 1;
        red.patternColour = 10;
        XfSpec blue = red;
        blue.patternColour = 12;
        XfSpec boxed;
        boxed.topLine = 1;
        const int redXf = book.addXf(red);
        const int blueXf = book.addXf(blue);
        const int boxedXf = book.addXf(boxed);
        SheetBuilder &sheet = book.addSheet(QStringLiteral("S"));
        // Column B blue (ColInfo's ixfe), column C and on the default XF;
        // row 1 red (fGhostDirty and ixfe_val), row 3 back to the default
        // XF, row 4's ixfe_val without fGhostDirty means nothing.
        sheet.raw(BiffRecordId::ColInfo, RecordData().u16(1).u16(1).u16(2340).u16(quint16(blueXf)).u16(0).u16(0));
        sheet.raw(BiffRecordId::ColInfo, RecordData().u16(2).u16(9).u16(2340).u16(15).u16(0).u16(0));
        auto row = [&](int r, quint16 flags, int xf) {
            sheet.raw(BiffRecordId::Row,
                      RecordData().u16(quint16(r)).u16(0).u16(3).u16(255).u32(0).u16(flags).u16(quint16(xf)));
        };
        row(1, 0x0180, redXf);
        row(3, 0x0180, 15);
        row(4, 0x0100, redXf);
        sheet.number(0, 0, 1).number(1, 0, 2, quint16(boxedXf)).blank(5, 3);

        const auto result = load(book.file());
        QVERIFY(result);
        const model::Sheet &s = *result;
        QCOMPARE(s.rowFormats.size(), size_t(6));
        QCOMPARE(s.columnFormats.size(), size_t(4));
        auto fillOf = [&](const std::optional<quint32> &format) -> std::optional<model::Rgb> {
            if (!format || *format >= s.formats.size())
                return std::nullopt;
            return s.formats[*format].fill;
        };
        QCOMPARE(fillOf(s.rowFormats[1]), std::optional<model::Rgb>(0xFF0000));
        QVERIFY(s.rowFormats[3]);
        QCOMPARE(fillOf(s.rowFormats[3]), std::nullopt);
        QVERIFY(!s.rowFormats[0] && !s.rowFormats[4]);
        QCOMPARE(fillOf(s.columnFormats[1]), std::optional<model::Rgb>(0x0000FF));
        QVERIFY(!s.columnFormats[0] && !s.columnFormats[2]);
        // A cell with a record of its own keeps its format.
        QCOMPARE(s.formatOf(*s.cellAt(1, 0)).top.line, model::BorderLine::Thin);
        QCOMPARE(s.formatOf(*s.cellAt(1, 0)).fill, std::nullopt);
    }

    void readsDefaultWidthFromDxGCol()
    {
        WorkbookBuilder book;
        SheetBuilder &sheet = book.addSheet(QStringLiteral("S"));
        sheet.raw(BiffRecordId::DefColWidth, RecordData().u16(8));
        sheet.raw(BiffRecordId::DxGCol, RecordData().u16(2816)); // 11 digits
        sheet.number(0, 0, 1);
        sheet.raw(BiffRecordId::Window2, window2(0x0012));
        const auto result = load(book.file());
        QVERIFY(result);
        QCOMPARE(result->columnWidthsTwips[0], 77 * 15);
        QVERIFY(result->showGridLines);
        QCOMPARE(result->frozenRows, 0);
    }

    void rejectsOtherFiles_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<ErrorCode>("code");
        QTest::addColumn<QString>("detail");
        const QByteArray zipHeader("PK\x03\x04\x14\0\0\0\0\0", 10);
        QTest::newRow("xlsx") << zipHeader + "[Content_Types].xml....xl/workbook.xml" << ErrorCode::NotAWorkbook
                              << "an Excel 2007 or later workbook (.xlsx)";
        QTest::newRow("ods") << zipHeader + "mimetypeapplication/vnd.oasis.opendocument.spreadsheet"
                             << ErrorCode::NotAWorkbook << "an OpenDocument spreadsheet (.ods)";
        QTest::newRow("zip") << zipHeader + "readme.txt" << ErrorCode::NotAWorkbook << "a ZIP archive";
        QTest::newRow("pdf") << QByteArray("%PDF-1.4\n%\xe2\xe3") << ErrorCode::NotAWorkbook << "a PDF document";
        QTest::newRow("html") << QByteArray(
            "\xEF\xBB\xBF\r\n<html xmlns:o=\"urn:schemas-microsoft-com:office:office\">")
                              << ErrorCode::NotAWorkbook << "an HTML page";
        QTest::newRow("doctype html") << QByteArray("<!DOCTYPE HTML PUBLIC>") << ErrorCode::NotAWorkbook
                                      << "an HTML page";
        QTest::newRow("rtf") << QByteArray("{\\rtf1\\ansi") << ErrorCode::NotAWorkbook << "an RTF document";
        QTest::newRow("csv") << QByteArray("name,amount\nx,1\n") << ErrorCode::NotAWorkbook << "a CSV or text file";
        QTest::newRow("tab-separated") << QByteArray("a\tb\n") << ErrorCode::NotAWorkbook << "a CSV or text file";
        QTest::newRow("empty") << QByteArray() << ErrorCode::NotAWorkbook << "empty";
        QTest::newRow("binary") << QByteArray("\x01\x02\x03\x04\x05", 5) << ErrorCode::NotAWorkbook
                                << "starts with 01 02 03 04 05";
        {
            CompoundFileWriter doc;
            doc.addStream(QStringLiteral("WordDocument"), QByteArray(100, 'w'));
            QTest::newRow("Word document") << doc.build() << ErrorCode::NotAWorkbook << "a Word 97-2003 document";
        }
        {
            CompoundFileWriter encrypted;
            encrypted.addStream(QStringLiteral("EncryptionInfo"), QByteArray(100, 'i'));
            encrypted.addStream(QStringLiteral("EncryptedPackage"), QByteArray(5000, 'p'));
            QTest::newRow("password-protected xlsx")
                << encrypted.build() << ErrorCode::EncryptedWorkbook << "Excel 2007 or later";
        }
        {
            CompoundFileWriter other;
            other.addStream(QStringLiteral("Contents"), QByteArray(10, 'c'));
            QTest::newRow("compound file without a workbook")
                << other.build() << ErrorCode::NotAWorkbook << "no Workbook or Book stream (its streams: Contents)";
        }
        for (const auto &[type, what] : {std::pair{0x0100, "Excel 4 workbook of several sheets"},
                                         {0x0020, "Excel 4 chart"},
                                         {0x0040, "Excel 4 macro sheet"}}) {
            const QByteArray bof = record(BiffRecordId::Bof4, RecordData().u16(0).u16(quint16(type)).u16(0));
            QTest::newRow(what) << bof + record(BiffRecordId::Eof, {}) << ErrorCode::UnsupportedWorkbookVersion
                                << QString::fromLatin1(what);
        }
    }
    void rejectsOtherFiles()
    {
        QFETCH(QByteArray, file);
        QFETCH(ErrorCode, code);
        QFETCH(QString, detail);
        for (const bool sheetNames : {true, false}) {
            const model::Error error = sheetNames ? names(file).error() : load(file).error();
            QCOMPARE(error.code(), code);
            QVERIFY2(error.detail().contains(detail), qPrintable(error.detail()));
            QVERIFY(error.path().isEmpty());
        }
    }

    void rejectsEncryptedWorkbooks()
    {
        WorkbookBuilder book;
        book.addGlobalsRecord(BiffRecordId::FilePass, RecordData().u16(1).u16(1).u16(1).bytes(QByteArray(48, 0)));
        book.addSheet(QStringLiteral("S"));
        QCOMPARE(names(book.file()).error().code(), ErrorCode::EncryptedWorkbook);
        QCOMPARE(load(book.file()).error().detail(),
                 QStringLiteral("FilePass at 0x%1: the workbook is encrypted with RC4.")
                     .arg(book.stream().indexOf("\x2f\x00\x36\x00"), 0, 16));
    }

    void rejectsDamage_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("index");
        QTest::addColumn<ErrorCode>("code");
        QTest::addColumn<QString>("detail");
        WorkbookBuilder book;
        book.addSharedString(QStringLiteral("only"));
        book.addSheet(QStringLiteral("S")).labelSst(0, 0, 1);
        QTest::newRow("SST index out of range") << book.file() << 0 << ErrorCode::DamagedWorkbook
                                                << "LabelSst at row 1, column 1: string 1 of an SST with 1";
        QTest::newRow("sheet past the last") << book.file() << 1 << ErrorCode::NoSuchSheet << "has 1 worksheet(s)";
        QTest::newRow("negative sheet") << book.file() << -1 << ErrorCode::NoSuchSheet << "worksheet 0 was asked";

        WorkbookBuilder cut;
        cut.addSheet(QStringLiteral("S")).number(0, 0, 1).number(0, 1, 2);
        const QByteArray stream = cut.stream();
        const qsizetype sheetStart = stream.lastIndexOf(QByteArray("\x09\x08\x10\x00", 4));
        QTest::newRow("stream cut inside a record")
            << stream.left(stream.size() - 10) << 0 << ErrorCode::DamagedWorkbook
            << QStringLiteral("Number (0x0203) at 0x%1: 8 of 14 bytes").arg(sheetStart + 20 + 18, 0, 16);
        QTest::newRow("sheet past the stream")
            << stream.left(sheetStart) << 0 << ErrorCode::DamagedWorkbook << "BoundSheet8 'S' points to";
        QByteArray notBof = stream;
        notBof[sheetStart] = 0x0A;
        QTest::newRow("sheet not at a BOF")
            << notBof << 0 << ErrorCode::DamagedWorkbook << "where no BOF record starts";
        QTest::newRow("workbook not starting with BOF")
            << stream.mid(20) << 0 << ErrorCode::NotAWorkbook << "neither a compound-file signature";
        QTest::newRow("globals not first")
            << stream.mid(sheetStart) << 0 << ErrorCode::DamagedWorkbook << "not the workbook globals";
    }
    void rejectsDamage()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, index);
        QFETCH(ErrorCode, code);
        QFETCH(QString, detail);
        const auto result = load(file, index);
        QVERIFY(!result);
        QCOMPARE(result.error().code(), code);
        QVERIFY2(result.error().detail().contains(detail), qPrintable(result.error().detail()));
    }

    void toleratesWhatWritersDo_data()
    {
        QTest::addColumn<QByteArray>("file");
        WorkbookBuilder book;
        book.addSheet(QStringLiteral("S")).number(0, 0, 1).number(1, 1, 2);
        const QByteArray stream = book.stream();
        QTest::newRow("bare BIFF8 stream") << stream;
        QTest::newRow("records after the last EOF") << stream + record(BiffRecordId::Number, QByteArray(3, 'x'));
        QTest::newRow("sheet without EOF") << stream.left(stream.size() - 4);
        for (const QString &name : {QStringLiteral("WORKBOOK"), QStringLiteral("Book"), QStringLiteral("workbook")}) {
            CompoundFileWriter writer;
            writer.addStream(name, stream);
            QTest::newRow(qPrintable(QStringLiteral("stream named %1").arg(name))) << writer.build();
        }
        {
            CompoundFileWriter writer(4);
            writer.addStream(QStringLiteral("Workbook"), stream);
            QTest::newRow("version 4 compound file") << writer.build();
        }
        {
            // Version 0 in BOF: the record's length says BIFF8.
            QByteArray zeroVersion = stream;
            zeroVersion[4] = 0;
            zeroVersion[5] = 0;
            QTest::newRow("BOF version 0") << zeroVersion;
        }
        {
            WorkbookBuilder chart;
            SheetBuilder &sheet = chart.addSheet(QStringLiteral("S"));
            sheet.number(0, 0, 1);
            // An embedded chart: its own BOF ... EOF inside the sheet.
            sheet.raw(BiffRecordId::Bof, RecordData().u16(0x0600).u16(0x20).u32(0).u32(0).u32(0));
            sheet.raw(BiffRecordId::Number, RecordData().cell(7, 7, 15).f64(9));
            sheet.raw(BiffRecordId::Eof, {});
            sheet.number(1, 1, 2);
            QTest::newRow("embedded chart") << chart.file();
        }
        {
            WorkbookBuilder dimensions;
            // Dimensions claiming every row of the sheet in a tiny file.
            dimensions.addSheet(QStringLiteral("S"))
                .raw(BiffRecordId::Dimensions, RecordData().u32(0).u32(65536).u16(0).u16(256).u16(0))
                .number(0, 0, 1)
                .number(1, 1, 2);
            QTest::newRow("Dimensions out of proportion") << dimensions.file();
        }
        {
            WorkbookBuilder wrongCount;
            wrongCount.setSstUniqueCount(1);
            wrongCount.addSharedString(QStringLiteral("a"));
            wrongCount.addSharedString(QStringLiteral("b"));
            wrongCount.addSheet(QStringLiteral("S")).labelSst(0, 0, 0).labelSst(1, 1, 1);
            QTest::newRow("SST count too low") << wrongCount.file();
        }
        // An unusual version word in the BOF: the BoundSheet8 records say
        // which version wrote the workbook, whatever the BOF's length.
        for (const auto &[version, length] : {std::pair{BiffVersion::Biff5, 16}, {BiffVersion::Biff8, 8}}) {
            WorkbookBuilder odd(version);
            odd.setGlobalsBof(0x0007, length);
            odd.addSheet(QStringLiteral("S")).number(0, 0, 1).number(1, 1, 2);
            QTest::newRow(qPrintable(QStringLiteral("BOF version 7, %1 bytes, %2 in a %3 stream")
                                         .arg(length)
                                         .arg(version == BiffVersion::Biff5 ? "BIFF5" : "BIFF8")
                                         .arg(version == BiffVersion::Biff5 ? "Book" : "Workbook")))
                << odd.file();
        }
        {
            // vers 0x0580, as some Excel 5 writers put it: BIFF5 records.
            WorkbookBuilder excel5(BiffVersion::Biff5);
            excel5.setGlobalsBof(0x0580, 8);
            excel5.addSheet(QStringLiteral("S")).number(0, 0, 1).number(1, 1, 2);
            QTest::newRow("BOF version 0x0580 in a Book stream") << excel5.file();
        }
        {
            // A FORMAT whose code ends a byte early keeps the characters there.
            WorkbookBuilder cutFormat;
            cutFormat.addGlobalsRecord(BiffRecordId::Format,
                                       RecordData().u16(164).unicodeString(QStringLiteral("0.000")).data().chopped(1));
            XfSpec xf;
            xf.format = 164;
            const quint16 twoDecimals = quint16(cutFormat.addXf(xf));
            cutFormat.addSheet(QStringLiteral("S")).number(0, 0, 1).number(1, 1, 2, twoDecimals);
            QTest::newRow("Format a byte short") << cutFormat.file();
        }
    }
    void toleratesWhatWritersDo()
    {
        QFETCH(QByteArray, file);
        const auto result = load(file);
        QVERIFY2(result, qPrintable(result ? QString() : result.error().detail()));
        QCOMPARE(result->rowCount, 2);
        QCOMPARE(result->columnCount, 2);
        QVERIFY(result->cellAt(1, 1));
    }

    void readsSharedStringsSplitAcrossContinue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("8-bit") << QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
        QTest::newRow("16-bit") << u"\u0430\u0431\u0432\u0433\u0434\u0435\u0436\u0437\u0438\u0439\u043a\u043b"_qs;
    }
    void readsSharedStringsSplitAcrossContinue()
    {
        QFETCH(QString, text);
        WorkbookBuilder book;
        book.setMaxRecordData(20); // every string crosses CONTINUE records
        QStringList texts;
        SheetBuilder &sheet = book.addSheet(QStringLiteral("S"));
        for (int i = 0; i < 5; ++i) {
            texts.append(text.left(3 + i * 5) + QString::number(i));
            sheet.labelSst(i, 0, book.addSharedString(texts.back()));
        }
        const auto result = load(book.file());
        QVERIFY2(result, qPrintable(result ? QString() : result.error().detail()));
        for (int i = 0; i < 5; ++i)
            QCOMPARE(result->cellAt(i, 0)->text, texts[i]);
    }
};

QUILLARY_TEST_MAIN(XlsReaderTest)
#include "xls_reader_test.moc"

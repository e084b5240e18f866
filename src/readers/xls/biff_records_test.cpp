/*
 * Checks the record decoders declared in biff_records.h by building each record's bytes with the
 * test builder, wrapping them as the only record of a stream and decoding that record. Data-driven
 * slots pair a `_data` table with a body through QFETCH. One table maps record ids to decoders and
 * expects a DamagedWorkbook error whose detail starts with a given prefix; another cuts strings
 * short and expects the characters that remain. The other slots check decoded fields: RK numbers,
 * cached formula results, XFs in both the BIFF8 and BIFF5 layouts and as Excel stored them, fonts,
 * SST strings past a wrong unique count, MulRk cells and XFExt colours. BIFF5 text is read through
 * a shared Windows-1252 code page.
 */
#include "readers/xls/biff_records.h"

#include "model/error.h"
#include "readers/xls/code_page.h"
#include "readers/xls/testing/biff_builder.h"
#include "support/test_support.h"

#include <functional>

using quillary::model::Error;
using quillary::model::ErrorCode;
using namespace quillary::readers::xls;
using namespace quillary::readers::xls::testing;
namespace model = quillary::model;

namespace {

// Windows-1252 makes byte 0xE9 in a BIFF5 font name read as é, which decodesFonts expects.
const CodePage kWindows1252(1252);
const BiffContext kBiff8{BiffVersion::Biff8, &kWindows1252};
const BiffContext kBiff5{BiffVersion::Biff5, &kWindows1252};

// Decodes `data` as the one record of a stream.
template <class Decode> auto decoded(BiffRecordId id, const QByteArray &data, Decode decode)
{
    // The stream holds only this record, so next() yields it at offset 0; that offset is the "at
    // 0x0" in each expected error detail. The decoder's return type passes straight through, so
    // callers can return fields or, as in rejectsShortRecords, nothing at all.
    const QByteArray stream = record(id, data);
    BiffRecordStream records(stream);
    return decode(records.next());
}

using Decoder = std::function<void(const BiffRecord &)>;

} // namespace

// Each private slot is a QtTest case; a slot named X_data supplies rows, and X runs once for each
// row.
class BiffRecordsTest : public QObject
{
    Q_OBJECT

private slots:
    void rejectsShortRecords_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("detail");
        auto row = [](const char *name, BiffRecordId id, const QByteArray &data, const char *detail) {
            QTest::newRow(name) << int(id) << data << QString::fromLatin1(detail);
        };
        // Each row gives one byte less than the record's fixed part: LabelSst's 10 bytes are a
        // 6-byte cell header and a 4-byte string index, so 9 fail.
        row("LabelSst", BiffRecordId::LabelSst, QByteArray(9, 0), "LabelSst at 0x0: 9 of 10 bytes");
        row("Number", BiffRecordId::Number, QByteArray(13, 0), "Number at 0x0: 13 of 14 bytes");
        row("RK", BiffRecordId::Rk, QByteArray(9, 0), "RK at 0x0: 9 of 10 bytes");
        // A MulRk needs its row, first column and trailing last column (6 bytes) plus 6 bytes per
        // cell (xf and RK); 7 bytes leave room for none.
        row("MulRk without cells", BiffRecordId::MulRk, QByteArray(7, 0), "MulRk at 0x0: no cells in 7 bytes");
        row("MulBlank without cells", BiffRecordId::MulBlank, QByteArray(5, 0), "MulBlank at 0x0: no cells");
        row("BoolErr", BiffRecordId::BoolErr, QByteArray(7, 0), "BoolErr at 0x0: 7 of 8 bytes");
        row("Formula", BiffRecordId::Formula, QByteArray(13, 0), "Formula at 0x0: 13 of 14 bytes");
        row("Row", BiffRecordId::Row, QByteArray(13, 0), "Row at 0x0: 13 of 14 bytes");
        row("ColInfo", BiffRecordId::ColInfo, QByteArray(9, 0), "ColInfo at 0x0: 9 of 10 bytes");
        row("XF", BiffRecordId::Xf, QByteArray(19, 0), "XF at 0x0: 19 of 20 bytes");
        row("Font without its name", BiffRecordId::Font, QByteArray(14, 0), "Font at 0x0: 14 of 15 bytes");
        // Index 164 and a length of 4 fill 4 bytes; the flags byte that says how the characters
        // are stored would be the fifth.
        row("Format without its flags byte", BiffRecordId::Format, RecordData().u16(164).u16(4),
            "Format at 0x0: 4 of 5 bytes");
        // A count of 56 colours needs 2 + 56 * 4 = 226 bytes; only the count and one colour are
        // given.
        row("Palette with fewer colours than counted", BiffRecordId::Palette, RecordData().u16(56).u32(0),
            "Palette at 0x0: 6 of 226 bytes");
        // Three 8-byte Ref8 ranges after the 2-byte count make 26 bytes; the 16 given hold only
        // two.
        row("MergeCells with fewer ranges than counted", BiffRecordId::MergeCells,
            RecordData().u16(3).bytes(QByteArray(16, 0)), "MergeCells at 0x0: 18 of 26 bytes");
        row("Dimensions", BiffRecordId::Dimensions, QByteArray(11, 0), "Dimensions at 0x0: 11 of 12 bytes");
        row("Pane", BiffRecordId::Pane, QByteArray(3, 0), "Pane at 0x0: 3 of 4 bytes");
        row("Window2", BiffRecordId::Window2, QByteArray(1, 0), "Window2 at 0x0: 1 of 2 bytes");
        row("DefaultRowHeight", BiffRecordId::DefaultRowHeight, QByteArray(3, 0), "DefaultRowHeight at 0x0: 3 of 4");
        // 16 zero bytes and a zero reach a property count of 1; that property then claims a size
        // of 2, less than its own 4-byte type and size.
        row("XFExt property shorter than its header", BiffRecordId::XfExt,
            RecordData().bytes(QByteArray(16, 0)).u16(0).u16(1).u16(4).u16(2), "XFExt at 0x0: property 4 of 2 bytes");
        // A count of 1 and a 10-character string, 8-bit by its zero flags byte, need 4 + 4 + 2 + 1
        // + 10 = 21 bytes, but only 3 characters follow. A string within the stated count that
        // runs out fails, unlike the junk in stopsAtJunkAfterTheStatedStrings.
        row("SST string longer than the record", BiffRecordId::Sst,
            RecordData().u32(1).u32(1).u16(10).u8(0).bytes("abc"), "SST at 0x0: 14 of 21 bytes");
    }
    void rejectsShortRecords()
    {
        QFETCH(int, id);
        QFETCH(QByteArray, data);
        QFETCH(QString, detail);
        // Built once for all rows; each lambda drops the decoded value because only the throw is
        // checked.
        static const QHash<int, Decoder> decoders = {
            {int(BiffRecordId::LabelSst), [](const BiffRecord &r) { decodeLabelSst(r); }},
            {int(BiffRecordId::Number), [](const BiffRecord &r) { decodeNumber(r); }},
            {int(BiffRecordId::Rk), [](const BiffRecord &r) { decodeRk(r); }},
            {int(BiffRecordId::MulRk), [](const BiffRecord &r) { decodeMulRk(r); }},
            {int(BiffRecordId::MulBlank), [](const BiffRecord &r) { decodeMulBlank(r); }},
            {int(BiffRecordId::BoolErr), [](const BiffRecord &r) { decodeBoolErr(r); }},
            {int(BiffRecordId::Formula), [](const BiffRecord &r) { decodeFormula(r); }},
            {int(BiffRecordId::Row), [](const BiffRecord &r) { decodeRow(r); }},
            {int(BiffRecordId::ColInfo), [](const BiffRecord &r) { decodeColInfo(r); }},
            {int(BiffRecordId::Xf), [](const BiffRecord &r) { decodeXf(r, kBiff8); }},
            {int(BiffRecordId::Font), [](const BiffRecord &r) { decodeFont(r, kBiff8); }},
            {int(BiffRecordId::Format), [](const BiffRecord &r) { decodeFormat(r, kBiff8); }},
            {int(BiffRecordId::BoundSheet8), [](const BiffRecord &r) { decodeBoundSheet8(r, kBiff8); }},
            {int(BiffRecordId::Palette), [](const BiffRecord &r) { decodePalette(r); }},
            {int(BiffRecordId::MergeCells), [](const BiffRecord &r) { decodeMergeCells(r); }},
            {int(BiffRecordId::Dimensions), [](const BiffRecord &r) { decodeDimensions(r, kBiff8); }},
            {int(BiffRecordId::Pane), [](const BiffRecord &r) { decodePane(r); }},
            {int(BiffRecordId::Window2), [](const BiffRecord &r) { decodeWindow2(r); }},
            {int(BiffRecordId::DefaultRowHeight), [](const BiffRecord &r) { decodeDefaultRowHeight(r); }},
            {int(BiffRecordId::XfExt), [](const BiffRecord &r) { decodeXfExt(r); }},
            {int(BiffRecordId::Sst), [](const BiffRecord &r) { decodeSst(r); }},
        };
        QVERIFY(decoders.contains(id));
        try {
            // A decoder that returns normally falls through to QFAIL.
            decoded(BiffRecordId(id), data, decoders.value(id));
            QFAIL("no error");
        } catch (const Error &error) {
            QCOMPARE(error.code(), ErrorCode::DamagedWorkbook);
            // Compared as a prefix, so the detail may go on after the byte counts.
            QVERIFY2(error.detail().startsWith(detail), qPrintable(error.detail()));
        }
    }

    // A string that ends its record and ends early keeps what is there.
    void keepsStringsCutShort_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("version");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("text");
        const int biff8 = int(BiffVersion::Biff8);
        const int biff5 = int(BiffVersion::Biff5);
        // Drops the last `bytes` bytes, so the record's final string ends inside the record.
        auto cut = [](const RecordData &data, int bytes) { return data.data().chopped(bytes); };
        QTest::newRow("Format a byte short")
            << int(BiffRecordId::Format) << biff8 << cut(RecordData().u16(164).unicodeString("0.000"), 1) << "0.00";
        QTest::newRow("Format, BIFF5") << int(BiffRecordId::Format) << biff5
                                       << cut(RecordData().u16(164).byteString8("0.000"), 1) << "0.00";
        // The length says 4, but the record ends after the flags byte, which gives an empty code
        // rather than an error.
        QTest::newRow("Format with no characters")
            << int(BiffRecordId::Format) << biff8 << RecordData().u16(164).u16(4).u8(0).data() << "";
        // Chopping 2 bytes removes 2 characters, so the name is stored here at one byte per
        // character.
        QTest::newRow("BoundSheet8 name") << int(BiffRecordId::BoundSheet8) << biff8
                                          << cut(RecordData().u32(0).u16(0).shortUnicodeString("Sheet1"), 2) << "Shee";
        // Each of the two characters takes 2 bytes; the 3 bytes left keep one whole character, and
        // the odd byte is dropped.
        QTest::newRow("Label, half a UTF-16 character")
            << int(BiffRecordId::Label) << biff8
            << cut(RecordData().cell(0, 0, 15).unicodeString(u"\u0416\u0416"_qs), 1) << u"\u0416"_qs;
        // The cut leaves "ab" of "abc", decoded through the code page.
        QTest::newRow("Label, BIFF5") << int(BiffRecordId::Label) << biff5
                                      << cut(RecordData().cell(0, 0, 15).byteString16("abc"), 1) << "ab";
    }
    void keepsStringsCutShort()
    {
        QFETCH(int, id);
        QFETCH(int, version);
        QFETCH(QByteArray, data);
        QFETCH(QString, text);
        // Any version other than BIFF8 uses the BIFF5 context.
        const BiffContext &context = version == int(BiffVersion::Biff8) ? kBiff8 : kBiff5;
        const QString decodedText = decoded(BiffRecordId(id), data, [&](const BiffRecord &r) {
            // Label rows take the default branch; all three branches return QString, so the lambda
            // has one return type.
            switch (BiffRecordId(id)) {
            case BiffRecordId::Format: return decodeFormat(r, context).code;
            case BiffRecordId::BoundSheet8: return decodeBoundSheet8(r, context).name;
            default: return decodeLabel(r, context).text;
            }
        });
        QCOMPARE(decodedText, text);
    }

    void decodesRkValues_data()
    {
        QTest::addColumn<quint32>("rk");
        QTest::addColumn<double>("value");
        // 42 << 2 | 2 is 170. Bit 1 marks an integer held in the top 30 bits, and bit 0 clear
        // means no division, so 170 >> 2 gives 42.
        QTest::newRow("integer") << quint32(42 << 2 | 2) << 42.0;
        // -28 | 2 keeps the sign bits, so only an arithmetic shift gives -7.
        QTest::newRow("negative integer") << quint32(-7 * 4 | 2) << -7.0;
        // Both low bits are set: the integer 12345, divided by 100.
        QTest::newRow("integer / 100") << quint32(12345 << 2 | 3) << 123.45;
        // With both low bits clear, 0x3FF80000 becomes the top half of a double whose lower half
        // is zero: 1.5.
        QTest::newRow("double high bits") << quint32(0x3FF80000) << 1.5;
        // 0x40590000 as the top half is 100.0; bit 0 divides it by 100, giving 1.0.
        QTest::newRow("double / 100") << quint32(0x40590000 | 1) << 1.0;
        // 0x1FFFFFFF is 536870911, the largest positive value in 30 signed bits.
        QTest::newRow("largest integer") << quint32(0x1FFFFFFF << 2 | 2) << 536870911.0;
    }
    void decodesRkValues()
    {
        QFETCH(quint32, rk);
        QFETCH(double, value);
        QCOMPARE(rkValue(rk), value);
    }

    void decodesFormulaResults_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("result");
        QTest::addColumn<double>("number");
        QTest::addColumn<int>("code");
        // Each value is the 8 bytes of the cached result. In the non-number rows the last two
        // bytes are 0xFF, the first byte picks string, boolean, error or empty string in that
        // order, and the third byte is the expected code.
        QTest::newRow("number") << RecordData().f64(-2.5).data() << int(FormulaResult::Number) << -2.5 << 0;
        QTest::newRow("string") << QByteArray("\0\0\0\0\0\0\xFF\xFF", 8) << int(FormulaResult::String) << 0.0 << 0;
        QTest::newRow("boolean") << QByteArray("\1\0\1\0\0\0\xFF\xFF", 8) << int(FormulaResult::Boolean) << 0.0 << 1;
        QTest::newRow("error") << QByteArray("\2\0\x07\0\0\0\xFF\xFF", 8) << int(FormulaResult::Error) << 0.0 << 7;
        QTest::newRow("empty string") << QByteArray("\3\0\0\0\0\0\xFF\xFF", 8) << int(FormulaResult::EmptyString) << 0.0
                                      << 0;
    }
    void decodesFormulaResults()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, result);
        QFETCH(double, number);
        QFETCH(int, code);
        // The 6-byte cell header (row 3, column 4, xf 17) and the 8-byte result are followed by 8
        // zero bytes for the fields after the result.
        const QByteArray data = RecordData().cell(3, 4, 17).bytes(value).u16(0).u32(0).u16(0);
        const Formula formula =
            decoded(BiffRecordId::Formula, data, [](const BiffRecord &r) { return decodeFormula(r); });
        QCOMPARE(formula.cell.row, 3);
        QCOMPARE(formula.cell.column, 4);
        QCOMPARE(formula.cell.xf, quint16(17));
        QCOMPARE(int(formula.result), result);
        QCOMPARE(formula.number, number);
        QCOMPARE(int(formula.code), code);
    }

    void decodesXf_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("BIFF8") << int(BiffVersion::Biff8);
        QTest::newRow("BIFF5") << int(BiffVersion::Biff5);
    }
    void decodesXf()
    {
        QFETCH(int, version);
        // xfData lays the same spec out in each version's own XF layout, so both rows must decode
        // to identical fields.
        XfSpec spec;
        spec.font = 6;
        spec.format = 164;
        spec.horizontal = 6; // centre across selection
        spec.vertical = 1;
        spec.wrap = true;
        spec.rotation = 90;
        spec.pattern = 1;
        spec.patternColour = 13;
        spec.patternBackground = 64;
        // Line styles 1, 2, 5 and 6 come back as Thin, Medium, Thick and Double.
        spec.leftLine = 1;
        spec.rightLine = 2;
        spec.topLine = 5;
        spec.bottomLine = 6;
        spec.leftColour = 10;
        spec.rightColour = 11;
        spec.topColour = 12;
        spec.bottomColour = 14;
        const BiffContext &context = version == int(BiffVersion::Biff8) ? kBiff8 : kBiff5;
        const XfRecord xf = decoded(BiffRecordId::Xf, xfData(spec, context.version),
                                    [&](const BiffRecord &r) { return decodeXf(r, context); });
        QCOMPARE(xf.fontIndex, quint16(6));
        QCOMPARE(xf.formatIndex, quint16(164));
        QVERIFY(!xf.isStyle);
        QCOMPARE(xf.horizontal, model::HorizontalAlignment::CentreAcrossSelection);
        QCOMPARE(xf.vertical, model::VerticalAlignment::Centre);
        QVERIFY(xf.wrap);
        QCOMPARE(xf.rotation, 90);
        QCOMPARE(xf.pattern, quint8(1));
        QCOMPARE(xf.patternColour, quint8(13));
        QCOMPARE(xf.patternBackground, quint8(64));
        QCOMPARE(xf.left.line, model::BorderLine::Thin);
        QCOMPARE(xf.right.line, model::BorderLine::Medium);
        QCOMPARE(xf.top.line, model::BorderLine::Thick);
        QCOMPARE(xf.bottom.line, model::BorderLine::Double);
        QCOMPARE(xf.left.colourIndex, quint8(10));
        QCOMPARE(xf.right.colourIndex, quint8(11));
        QCOMPARE(xf.top.colourIndex, quint8(12));
        QCOMPARE(xf.bottom.colourIndex, quint8(14));
    }

    void decodesXfsExcelWrote()
    {
        // Two cell XFs of 47_xlsfill.xls: a thin red bottom border; a 75%
        // grey pattern in colour 40 on colour 13.
        auto xf = [](const char *hex) {
            // Each hex string holds the 20 bytes of one BIFF8 XF as stored.
            return decoded(BiffRecordId::Xf, QByteArray::fromHex(hex),
                           [](const BiffRecord &r) { return decodeXf(r, kBiff8); });
        };
        const XfRecord border = xf("000000000100200000200010000000050002c020");
        QCOMPARE(border.vertical, model::VerticalAlignment::Bottom);
        QCOMPARE(border.bottom.line, model::BorderLine::Thin);
        QCOMPARE(border.bottom.colourIndex, quint8(10));
        QCOMPARE(border.left.line, model::BorderLine::None);
        QCOMPARE(border.pattern, quint8(0));
        QCOMPARE(border.patternColour, quint8(64));
        QCOMPARE(border.patternBackground, quint8(65));
        const XfRecord pattern = xf("00000000010020000040000000000000000ea806");
        QCOMPARE(pattern.pattern, quint8(3));
        QCOMPARE(pattern.patternColour, quint8(40));
        QCOMPARE(pattern.patternBackground, quint8(13));
    }

    void decodesFonts_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("BIFF8") << int(BiffVersion::Biff8);
        QTest::newRow("BIFF5") << int(BiffVersion::Biff5);
    }
    void decodesFonts()
    {
        QFETCH(int, version);
        const bool biff8 = version == int(BiffVersion::Biff8);
        RecordData data;
        // 240 twentieths of a point give 12 points, and 0x000A sets the italic and strike-out
        // bits. 10 is the colour index, 700 the bold weight, 1 superscript and 0x21 single
        // accounting underline; three bytes come before the name.
        data.u16(240).u16(0x000A).u16(10).u16(700).u16(1).u8(0x21).u8(0).u8(0).u8(0);
        if (biff8)
            data.shortUnicodeString(u"Times \u0416"_qs);
        else
            data.byteString8("Times \xe9");
        const FontRecord font = decoded(BiffRecordId::Font, data,
                                        [&](const BiffRecord &r) { return decodeFont(r, biff8 ? kBiff8 : kBiff5); });
        QCOMPARE(font.font.name, biff8 ? u"Times \u0416"_qs : u"Times \u00e9"_qs);
        QCOMPARE(font.font.sizePoints, 12.0);
        QVERIFY(font.font.italic);
        QVERIFY(font.font.strikeOut);
        QVERIFY(font.font.bold);
        QCOMPARE(font.font.script, model::Script::Superscript);
        QCOMPARE(font.font.underline, model::UnderlineStyle::SingleAccounting);
        QCOMPARE(font.colourIndex, quint16(10));
    }

    void readsSstPastAWrongCount_data()
    {
        QTest::addColumn<quint32>("stated");
        QTest::addColumn<int>("expected");
        // Three strings follow whatever unique count is stated, and all three must be read.
        QTest::newRow("count too low") << quint32(1) << 3;
        QTest::newRow("count too high") << quint32(5) << 3;
        QTest::newRow("count of 2^32 - 1") << quint32(0xFFFFFFFF) << 3;
    }
    void readsSstPastAWrongCount()
    {
        QFETCH(quint32, stated);
        QFETCH(int, expected);
        RecordData data;
        data.u32(3).u32(stated).unicodeString("a").unicodeString("bc").unicodeString(u"\u0416"_qs);
        const auto strings = decoded(BiffRecordId::Sst, data, [](const BiffRecord &r) { return decodeSst(r); });
        QCOMPARE(int(strings.size()), expected);
        // The third string lies past a stated count of 1, so it is read only because decoding runs
        // to the record's end.
        QCOMPARE(strings[2], u"\u0416"_qs);
    }

    void stopsAtJunkAfterTheStatedStrings()
    {
        RecordData data;
        // After the one stated string, a header claims 500 characters, but none follow. Reading
        // stops with one string instead of failing, as a short string within the count does.
        data.u32(1).u32(1).unicodeString("a").u16(500).u8(0);
        QCOMPARE(decoded(BiffRecordId::Sst, data, [](const BiffRecord &r) { return decodeSst(r); }).size(), size_t(1));
    }

    void decodesMulRk()
    {
        RecordData data;
        // Row 7 and first column 2 come first. Then (xf 20, RK 5 as an integer) and (xf 21, RK 1.0
        // as a double's top half), then last column 3: two cells, 3 - 2 + 1.
        data.u16(7).u16(2).u16(20).u32(5 << 2 | 2).u16(21).u32(0x3FF00000).u16(3);
        const MulRk cells = decoded(BiffRecordId::MulRk, data, decodeMulRk);
        QCOMPARE(cells.row, 7);
        QCOMPARE(cells.firstColumn, 2);
        QCOMPARE(cells.cells.size(), size_t(2));
        QCOMPARE(cells.cells[0].xf, quint16(20));
        QCOMPARE(cells.cells[0].value, 5.0);
        QCOMPARE(cells.cells[1].value, 1.0);
    }

    void decodesXfExtColours()
    {
        RecordData data;
        // 12 header bytes, a zero, XF 21, another zero, and a count of 3 properties.
        data.bytes(QByteArray(12, 0)).u16(0).u16(21).u16(0).u16(3);
        // Each property's size counts its own 4-byte type and size: 20 = 4 + 2-byte colour type +
        // 2-byte tint + 4-byte value + 8 bytes.
        data.u16(0x04).u16(20).u16(2).u16(0).u32(0x00332211).bytes(QByteArray(8, 0));      // RGB fill
        // A tint of -16384 over 32767 is about -0.5, toward black; the value 4 is the theme colour
        // index.
        data.u16(0x0D).u16(20).u16(3).u16(quint16(-16384)).u32(4).bytes(QByteArray(8, 0)); // theme font colour
        // Size 5 is the 4-byte header plus one byte; the decoder passes over it by its size.
        data.u16(0x0E).u16(5).u8(1);                                                       // font scheme: skipped
        const XfExtRecord ext = decoded(BiffRecordId::XfExt, data, decodeXfExt);
        QCOMPARE(ext.xf, quint16(21));
        QVERIFY(ext.patternColour);
        QCOMPARE(ext.patternColour->type, quint16(ExtColour::Rgb));
        QCOMPARE(ext.patternColour->value, quint32(0x00332211));
        QVERIFY(ext.fontColour);
        QCOMPARE(ext.fontColour->type, quint16(ExtColour::Theme));
        QVERIFY(qAbs(ext.fontColour->tint + 0.5) < 0.001);
        // No top-border property was given, so that optional stays empty.
        QVERIFY(!ext.top);
    }
};

QUILLARY_TEST_MAIN(BiffRecordsTest)
#include "biff_records_test.moc"

#include "readers/xls/xls_reader.h"

#include "readers/xls/testing/biff_builder.h"

#include <QBuffer>
#include <QTest>

using namespace quillary::readers::xls;
using namespace quillary::readers::xls::testing;
namespace model = quillary::model;
using Kind = model::FormulaToken::Kind;

namespace {

model::Sheet load(const QByteArray &file)
{
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    return readSheet(buffer, 0).value();
}

// rgce pieces.
QByteArray ptgInt(quint16 value)
{
    return RecordData().u8(0x1E).u16(value);
}
// ptgRefN (value class): a relative row and column offset.
QByteArray ptgRefN(qint16 rows, qint8 columns)
{
    return RecordData().u8(0x4C).u16(quint16(rows)).u16(quint16(0xC000 | quint8(columns)));
}
// ptgRef (value class) with both coordinates relative.
QByteArray ptgRef(quint16 row, quint8 column)
{
    return RecordData().u8(0x44).u16(row).u16(quint16(0xC000 | column));
}
QByteArray ptgFunc(quint16 index)
{
    return RecordData().u8(0x41).u16(index);
}
// A CF record of `type` (1 cell value, 2 formula) and operator `op`, its
// format as `set` makes it.
template <typename F> QByteArray cf(quint8 type, quint8 op, QByteArray formula1, QByteArray formula2, F &&set)
{
    CfSpec spec;
    spec.type = type;
    spec.op = op;
    spec.formula1 = std::move(formula1);
    spec.formula2 = std::move(formula2);
    set(spec);
    return cfData(spec);
}

constexpr quint8 kBlack = 8, kWhite = 9, kRed = 10, kBlue = 12, kYellow = 13;

} // namespace

class ConditionalFormatRecordsTest : public QObject
{
    Q_OBJECT

private slots:
    // The office suite's three rules: above 7 red fill, bold white; below 3
    // blue fill, italic yellow; a formula rule on the next column.
    void readsAndAppliesRules()
    {
        WorkbookBuilder book;
        SheetBuilder &sheet = book.addSheet(QStringLiteral("Data"));
        sheet.number(0, 0, 9).number(1, 0, 2).number(2, 0, 5).number(3, 0, 7);
        sheet.number(0, 1, 1).number(1, 1, 1).number(2, 1, 1).number(3, 1, 1);
        sheet.raw(BiffRecordId::CondFmt, condFmtData({{0, 3, 0, 0}}, 3));
        sheet.raw(BiffRecordId::Cf, cf(1, 5, ptgInt(7), {}, [](CfSpec &c) {
                      c.fontColour = kWhite;
                      c.bold = true;
                      c.fillBackground = kRed;
                  }));
        sheet.raw(BiffRecordId::Cf, cf(1, 6, ptgInt(3), {}, [](CfSpec &c) {
                      c.fontColour = kYellow;
                      c.italic = true;
                      c.fillBackground = kBlue;
                  }));
        // Not between 5 and 6: 9 and 2 already matched, 7 underlined.
        sheet.raw(BiffRecordId::Cf, cf(1, 2, ptgInt(6), ptgInt(5), [](CfSpec &c) {
                      c.underline = 1;
                      c.bottomLine = 2;
                      c.bottomColour = kBlack;
                  }));
        // B1:B4: "=A1>4" (ptgRef, relative to B1) and "=ISBLANK(C1)" (ptgRefN).
        sheet.raw(BiffRecordId::CondFmt, condFmtData({{0, 3, 1, 1}}, 2));
        sheet.raw(BiffRecordId::Cf, cf(2, 0, ptgRef(0, 0) + ptgInt(4) + QByteArray("\x0d", 1), {},
                                       [](CfSpec &c) { c.strikeOut = true; }));
        sheet.raw(BiffRecordId::Cf,
                  cf(2, 0, ptgRefN(0, 1) + ptgFunc(129), {}, [](CfSpec &c) { c.fillBackground = kYellow; }));
        const model::Sheet read = load(book.file());

        QCOMPARE(read.conditionalFormats.size(), size_t(2));
        const model::ConditionalFormat &values = read.conditionalFormats[0];
        QCOMPARE(values.ranges, (std::vector<model::CellRange>{{0, 3, 0, 0}}));
        QCOMPARE(values.rules.size(), size_t(3));
        QCOMPARE(values.rules[0].kind, model::ConditionKind::CellValue);
        QCOMPARE(values.rules[0].op, model::ComparisonOperator::Greater);
        QCOMPARE(values.rules[0].first.size(), size_t(1));
        QCOMPARE(values.rules[0].first[0].number, 7.0);
        QCOMPARE(values.rules[0].format.fill, std::optional<model::Rgb>(0xFF0000));
        QCOMPARE(values.rules[0].format.fontColour, std::optional<model::Rgb>(0xFFFFFF));
        QCOMPARE(values.rules[0].format.bold, std::optional<bool>(true));
        QCOMPARE(values.rules[0].format.italic, std::nullopt);
        QCOMPARE(values.rules[2].op, model::ComparisonOperator::NotBetween);
        QCOMPARE(values.rules[2].second[0].number, 5.0);
        const model::ConditionalFormat &formulas = read.conditionalFormats[1];
        QCOMPARE(formulas.rules[0].kind, model::ConditionKind::Formula);
        // Both reference kinds become offsets from the cell tested.
        const model::FormulaCellRef left{0, -1, true, true};
        const model::FormulaCellRef right{0, 1, true, true};
        QCOMPARE(formulas.rules[0].first[0].first, left);
        QCOMPARE(formulas.rules[1].first[0].first, right);
        QCOMPARE(formulas.rules[1].first[1].kind, Kind::Function);
        QCOMPARE(formulas.rules[1].first[1].text, QStringLiteral("ISBLANK"));

        const auto format = [&](int row, int column) { return read.formatOf(*read.cellAt(row, column)); };
        QCOMPARE(format(0, 0).fill, std::optional<model::Rgb>(0xFF0000));
        QCOMPARE(format(0, 0).font.colour, model::Rgb(0xFFFFFF));
        QVERIFY(format(0, 0).font.bold);
        QCOMPARE(format(1, 0).fill, std::optional<model::Rgb>(0x0000FF));
        QVERIFY(format(1, 0).font.italic);
        QCOMPARE(format(1, 0).font.underline, model::UnderlineStyle::Single); // not between 5 and 6 either
        QCOMPARE(format(2, 0).fill, std::nullopt);
        QCOMPARE(format(3, 0).bottom.line, model::BorderLine::Medium);
        QVERIFY(format(0, 1).font.strikeOut);                             // 9 > 4
        QVERIFY(!format(1, 1).font.strikeOut);                            // 2
        QCOMPARE(format(0, 1).fill, std::optional<model::Rgb>(0xFFFF00)); // C1 is blank
        QVERIFY(read.warnings.isEmpty());
    }

    // A rule that cannot be evaluated is said once, and the sheet loads.
    void saysWhatItCannotShow()
    {
        WorkbookBuilder book;
        SheetBuilder &sheet = book.addSheet(QStringLiteral("Data"));
        sheet.number(0, 0, 1).number(1, 0, 2);
        sheet.raw(BiffRecordId::CondFmt, condFmtData({{0, 1, 0, 0}}, 2));
        sheet.raw(BiffRecordId::Cf, cf(2, 0, ptgFunc(221), {}, [](CfSpec &c) { c.bold = true; })); // TODAY()
        // A token no reader knows (ptgExp) and a record cut short.
        sheet.raw(BiffRecordId::Cf,
                  cf(2, 0, QByteArray("\x01\x00\x00\x00\x00", 5), {}, [](CfSpec &c) { c.bold = true; }));
        sheet.raw(BiffRecordId::Cf, QByteArray("\x02\x00\x05\x00", 4));
        const model::Sheet read = load(book.file());

        QCOMPARE(read.warnings,
                 (QStringList{QStringLiteral("A conditional format on A1:A2 of sheet \"Data\" is not shown: TODAY "
                                             "cannot be evaluated."),
                              QStringLiteral("A conditional format on A1:A2 of sheet \"Data\" is not shown: token 0x01 "
                                             "cannot be evaluated.")}));
        QVERIFY(!read.formatOf(*read.cellAt(0, 0)).font.bold);
        QCOMPARE(read.rowCount, 2);
    }
};

QTEST_GUILESS_MAIN(ConditionalFormatRecordsTest)
#include "conditional_format_records_test.moc"

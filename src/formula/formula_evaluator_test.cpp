/*
 * Tests the formula evaluator and the applying of conditional formats against small built sheets.
 * Helper functions build formula tokens in reverse Polish order. The data-driven slots pair each
 * formula with either the Value it should give or the reason it cannot be evaluated. The matching
 * test slots evaluate every formula for C2. appliesRules builds a sheet with two conditional
 * formats, then checks the warnings that applyConditionalFormats returns and the formats it leaves
 * on each cell.
 */
#include "formula/conditional_formatting.h"
#include "formula/formula_evaluator.h"
#include "model/testing/sheet_builder.h"

#include <QTest>

using namespace quillary::formula;
namespace model = quillary::model;
using model::FormulaOperator;
using model::FormulaToken;
using model::FormulaTokens;
using Kind = FormulaToken::Kind;

// QTest::addColumn and QFETCH can only hold types registered with Qt's meta-type system, so both
// column types are declared here.
Q_DECLARE_METATYPE(FormulaTokens)
Q_DECLARE_METATYPE(Value)

namespace {

// Formulas written in reverse Polish order, token by token.
FormulaToken num(double value)
{
    // Only the number is set; the kind stays at FormulaToken's default.
    FormulaToken t;
    t.number = value;
    return t;
}
FormulaToken str(const char *text)
{
    FormulaToken t;
    t.kind = Kind::Text;
    t.text = QString::fromUtf8(text);
    return t;
}
// A reference to the cell `rows` down and `columns` right of the cell
// evaluated for, or with `absolute` to (rows, columns) itself.
FormulaToken ref(int rows, int columns, bool absolute = false, const char *sheet = "")
{
    FormulaToken t;
    t.kind = Kind::Reference;
    // Both relative flags are the inverse of `absolute`. The first and last corners are the same
    // cell, so the reference covers one cell. The default empty sheet name is what these tests use
    // for the evaluated sheet itself.
    t.first = {rows, columns, !absolute, !absolute};
    t.last = t.first;
    t.sheet = QString::fromUtf8(sheet);
    return t;
}
FormulaToken area(int firstRow, int firstColumn, int lastRow, int lastColumn)
{
    FormulaToken t;
    t.kind = Kind::Area;
    // Both flags are false, so an area is always absolute: area(2, 0, 4, 0) is A3:A5 whatever cell
    // is evaluated.
    t.first = {firstRow, firstColumn, false, false};
    t.last = {lastRow, lastColumn, false, false};
    return t;
}
FormulaToken op(FormulaOperator o)
{
    FormulaToken t;
    t.kind = Kind::Operator;
    t.op = o;
    return t;
}
FormulaToken fn(const char *name, int arguments)
{
    FormulaToken t;
    t.kind = Kind::Function;
    t.text = QString::fromUtf8(name);
    t.arguments = arguments;
    return t;
}

Value number(double v)
{
    return Value::ofNumber(v);
}
Value boolean(bool v)
{
    return Value::ofBoolean(v);
}

// A1 5, A2 10, A3 "abc", A4 empty, A5 TRUE, A6 #DIV/0!, B1 " a  b ";
// sheet "Other": A1 42.
struct Fixture
{
    model::Sheet sheet;
    model::Sheet other;

    Fixture()
    {
        // Nothing is set at (3, 0), which leaves A4 empty. The boolean and error cells carry their
        // shown text and a number: 1 for TRUE, and the #DIV/0! code, as Value keeps them.
        model::testing::SheetBuilder builder(6, 3);
        builder.number(0, 0, 5).text(0, 1, QStringLiteral(" a  b "));
        builder.number(1, 0, 10);
        builder.text(2, 0, QStringLiteral("abc"));
        builder.cell(4, 0, model::ValueKind::Boolean, QStringLiteral("TRUE"), 0, 1);
        builder.cell(5, 0, model::ValueKind::Error, QStringLiteral("#DIV/0!"), 0, errors::kDivisionByZero);
        sheet = builder.sheet();
        // Only the main sheet is named. The other sheet is reached through the context's lookup,
        // never by its own name.
        sheet.name = QStringLiteral("Main");
        model::testing::SheetBuilder otherBuilder(1, 1);
        otherBuilder.number(0, 0, 42);
        other = otherBuilder.sheet();
    }
};

} // namespace

class FormulaEvaluatorTest : public QObject
{
    Q_OBJECT

private slots:
    // Each formula is evaluated for C2 (row 1, column 2): ref(-1, -2) is A1.
    void evaluates_data()
    {
        QTest::addColumn<FormulaTokens>("formula");
        QTest::addColumn<Value>("expected");
        using O = FormulaOperator;
        // The token order alone sets precedence: 2 × 3 = 6 is taken first, then 1 + 6 = 7.
        QTest::newRow("arithmetic, precedence as stored")
            << FormulaTokens{num(1), num(2), num(3), op(O::Multiply), op(O::Add)} << number(7);
        // From C2 (1, 2), the offset (-1, -2) reaches (0, 0), which is A1 = 5; 5 × 2 = 10.
        QTest::newRow("relative reference") << FormulaTokens{ref(-1, -2), num(2), op(O::Multiply)} << number(10);
        QTest::newRow("absolute reference") << FormulaTokens{ref(1, 0, true)} << number(10);
        // A4 is empty and counts as 0, so 0 + 1 = 1.
        QTest::newRow("empty cell is 0 in arithmetic")
            << FormulaTokens{ref(3, 0, true), num(1), op(O::Add)} << number(1);
        QTest::newRow("division by zero")
            << FormulaTokens{num(1), num(0), op(O::Divide)} << Value::ofError(errors::kDivisionByZero);
        QTest::newRow("text in arithmetic")
            << FormulaTokens{ref(2, 0, true), num(1), op(O::Add)} << Value::ofError(errors::kValue);
        // A comparison with an error operand gives the error itself, not a boolean.
        QTest::newRow("error propagates")
            << FormulaTokens{ref(5, 0, true), num(1), op(O::Greater)} << Value::ofError(errors::kDivisionByZero);
        // 50% is 0.5, and the unary minus then gives -0.5.
        QTest::newRow("percent and unary minus")
            << FormulaTokens{num(50), op(O::Percent), op(O::UnaryMinus)} << number(-0.5);
        // The number 5 is turned into the text "5" and joined after "abc".
        QTest::newRow("concatenation") << FormulaTokens{ref(2, 0, true), ref(0, 0, true), op(O::Concatenate)}
                                       << Value::ofText(QStringLiteral("abc5"));
        // Any text ranks above any number, so "abc" > 1e9 holds.
        QTest::newRow("text beats numbers")
            << FormulaTokens{ref(2, 0, true), num(1e9), op(O::Greater)} << boolean(true);
        QTest::newRow("texts compare without case")
            << FormulaTokens{ref(2, 0, true), str("ABC"), op(O::Equal)} << boolean(true);
        QTest::newRow("empty equals empty text")
            << FormulaTokens{ref(3, 0, true), str(""), op(O::Equal)} << boolean(true);
        // A1 > 3 is TRUE, but A2 < 10 is FALSE because A2 is 10, so AND gives FALSE.
        QTest::newRow("AND") << FormulaTokens{ref(0, 0, true), num(3),      op(O::Greater), ref(1, 0, true),
                                              num(10),         op(O::Less), fn("AND", 2)}
                             << boolean(false);
        // A3:A5 holds "abc", an empty cell and TRUE. The text is skipped, and TRUE alone makes OR
        // true.
        QTest::newRow("OR over a range skips text") << FormulaTokens{area(2, 0, 4, 0), fn("OR", 1)} << boolean(true);
        QTest::newRow("NOT") << FormulaTokens{ref(4, 0, true), fn("NOT", 1)} << boolean(false);
        QTest::newRow("IF") << FormulaTokens{ref(0, 0, true), num(5), op(O::Equal), str("yes"), str("no"), fn("IF", 3)}
                            << Value::ofText(QStringLiteral("yes"));
        QTest::newRow("ISBLANK empty") << FormulaTokens{ref(3, 0, true), fn("ISBLANK", 1)} << boolean(true);
        QTest::newRow("ISBLANK text") << FormulaTokens{ref(2, 0, true), fn("ISBLANK", 1)} << boolean(false);
        // Row 999 lies past the sheet's 6 rows, yet it reads as blank rather than as #REF!.
        QTest::newRow("ISBLANK past the sheet") << FormulaTokens{ref(999, 0, true), fn("ISBLANK", 1)} << boolean(true);
        QTest::newRow("ISERROR") << FormulaTokens{ref(5, 0, true), fn("ISERROR", 1)} << boolean(true);
        // ISNA is true only for #N/A, and A6 holds #DIV/0!.
        QTest::newRow("ISNA of another error") << FormulaTokens{ref(5, 0, true), fn("ISNA", 1)} << boolean(false);
        // The result takes the divisor's sign: -7 = 3 × (-3) + 2, so the result is 2.
        QTest::newRow("MOD of a negative") << FormulaTokens{num(-7), num(3), fn("MOD", 2)} << number(2);
        QTest::newRow("MOD by zero") << FormulaTokens{num(7), num(0), fn("MOD", 2)}
                                     << Value::ofError(errors::kDivisionByZero);
        // ROW is 1-based, so C2's row index 1 gives 2. The same holds for COLUMN: B1's column
        // index 1 gives 2.
        QTest::newRow("ROW of the cell") << FormulaTokens{fn("ROW", 0)} << number(2);
        QTest::newRow("COLUMN of a reference") << FormulaTokens{ref(0, 1, true), fn("COLUMN", 1)} << number(2);
        // ROW() is 2, and MOD(2, 2) = 0 equals 0. This is the usual condition for banding every
        // other row.
        QTest::newRow("banded rows") << FormulaTokens{fn("ROW", 0), num(2), fn("MOD", 2), num(0), op(O::Equal)}
                                     << boolean(true);
        // A2's 10 is read as the text "10", whose length is 2.
        QTest::newRow("LEN of a number") << FormulaTokens{ref(1, 0, true), fn("LEN", 1)} << number(2);
        // The leading and trailing blanks go, and the inner run of two blanks becomes one.
        QTest::newRow("TRIM") << FormulaTokens{ref(0, 1, true), fn("TRIM", 1)} << Value::ofText(QStringLiteral("a b"));
        // A1:A6 holds 5 and 10, so the count is not zero. The #DIV/0! comes from A6's error
        // passing through.
        QTest::newRow("AVERAGE of a range")
            << FormulaTokens{area(0, 0, 5, 0), fn("AVERAGE", 1)} << Value::ofError(errors::kDivisionByZero);
        // Only 5 and 10 count, so (5 + 10) / 2 = 7.5.
        QTest::newRow("AVERAGE skips text and booleans")
            << FormulaTokens{area(0, 0, 4, 0), fn("AVERAGE", 1)} << number(7.5);
        // Among 5 and 10, only 10 exceeds 6.
        QTest::newRow("COUNTIF with a comparison")
            << FormulaTokens{area(0, 0, 4, 0), str(">6"), fn("COUNTIF", 2)} << number(1);
        // The criterion "ABC" matches A3's "abc" without regard to case.
        QTest::newRow("COUNTIF of a text")
            << FormulaTokens{area(0, 0, 4, 0), str("ABC"), fn("COUNTIF", 2)} << number(1);
        QTest::newRow("LARGE") << FormulaTokens{area(0, 0, 4, 0), num(1), fn("LARGE", 2)} << number(10);
        QTest::newRow("MONTH of a serial") << FormulaTokens{num(45000), fn("MONTH", 1)} << number(3);
        // The serial count includes the leap day of 1900 at serial 60, and serial 61 still falls
        // in the year 1900.
        QTest::newRow("YEAR past the leap day 1900") << FormulaTokens{num(61), fn("YEAR", 1)} << number(1900);
        // SEARCH ignores case and counts from 1, so "B" is found at position 2 of "abc".
        QTest::newRow("SEARCH") << FormulaTokens{str("B"), ref(2, 0, true), fn("SEARCH", 2)} << number(2);
        // Other!A1 is 42, found through the context's lookup, and 42 + 1 = 43.
        QTest::newRow("another sheet") << FormulaTokens{ref(0, 0, true, "Other"), num(1), op(O::Add)} << number(43);
        // Row 1 moved up 5 rows gives row -4, which is above the sheet, hence #REF!.
        QTest::newRow("a reference off the sheet") << FormulaTokens{ref(-5, 0)} << Value::ofError(errors::kRef);
    }
    void evaluates()
    {
        QFETCH(FormulaTokens, formula);
        QFETCH(Value, expected);
        const Fixture fixture;
        // The lookup resolves only "Other". Any other name gets nullptr, which makes the formula
        // impossible to evaluate.
        const EvaluationContext context{fixture.sheet, [&](const QString &name) {
                                            return name == QLatin1String("Other") ? &fixture.other : nullptr;
                                        }};
        const Evaluation result = evaluate(formula, context, 1, 2);
        // When no value comes back, the reason the evaluator gave is printed with the failure.
        QVERIFY2(result.value, qPrintable(result.cannot));
        QCOMPARE(result.value->kind, expected.kind);
        // For an error, this compares its code, since Value keeps the code in `number`.
        QCOMPARE(result.value->number, expected.number);
        QCOMPARE(result.value->text, expected.text);
    }

    // What cannot be evaluated is said, never guessed.
    void saysWhatItCannot_data()
    {
        QTest::addColumn<FormulaTokens>("formula");
        QTest::addColumn<QString>("why");
        // An unknown token's text is the description the evaluator reports back unchanged.
        FormulaToken unknown;
        unknown.kind = Kind::Unknown;
        unknown.text = QStringLiteral("function 255");
        FormulaToken otherBook = ref(0, 0, true, "");
        otherBook.otherWorkbook = true;
        QTest::newRow("volatile") << FormulaTokens{fn("TODAY", 0)} << QStringLiteral("TODAY");
        QTest::newRow("unknown token") << FormulaTokens{num(1), unknown, op(FormulaOperator::Add)}
                                       << QStringLiteral("function 255");
        QTest::newRow("sheet not at hand")
            << FormulaTokens{ref(0, 0, true, "Gone")} << QStringLiteral("cells of sheet \"Gone\"");
        QTest::newRow("another workbook") << FormulaTokens{otherBook} << QStringLiteral("cells of another workbook");
        // Two values are left on the stack with no operator to join them, so the formula is
        // reported rather than resolved to either value.
        QTest::newRow("stack left with two values")
            << FormulaTokens{num(1), num(2)} << QStringLiteral("a formula of 2 values");
        QTest::newRow("operator without values")
            << FormulaTokens{op(FormulaOperator::Add)} << QStringLiteral("a formula missing a value");
    }
    void saysWhatItCannot()
    {
        QFETCH(FormulaTokens, formula);
        QFETCH(QString, why);
        const Fixture fixture;
        // The context has no other-sheet lookup at all, so the sheet "Gone" is reported as not at
        // hand.
        const Evaluation result = evaluate(formula, {fixture.sheet, {}}, 1, 2);
        QVERIFY(!result.value);
        QCOMPARE(result.cannot, why);
    }

    // Rules become derived formats of the cells they match, empty positions
    // inside the used area included; a rule that cannot be evaluated is
    // said once and changes nothing.
    void appliesRules()
    {
        // Column A holds 9, 2 and 5, and A4 is left empty. Column B has no cells.
        model::testing::SheetBuilder builder(4, 2);
        builder.number(0, 0, 9).number(1, 0, 2).number(2, 0, 5);
        model::Sheet sheet = builder.sheet();
        sheet.name = QStringLiteral("S");
        model::ConditionalFormat values;
        // A range reads as first row, last row, first column, last column, so this is A1:A4; the
        // warning below shows {0, 3, 1, 1} as B1:B4.
        values.ranges = {{0, 3, 0, 0}};
        model::ConditionalRule above;
        above.kind = model::ConditionKind::CellValue;
        above.op = model::ComparisonOperator::Greater;
        above.first = {num(7)};
        above.format.fill = 0xFF0000;
        above.format.bold = true;
        model::ConditionalRule between;
        between.kind = model::ConditionKind::CellValue;
        between.op = model::ComparisonOperator::Between;
        // The bounds are given high first, and 4 ≤ value ≤ 10 still selects A1 (9) and A3 (5).
        between.first = {num(10)}; // bounds in either order
        between.second = {num(4)};
        between.format.fill = 0x00FF00; // loses to the first rule's fill
        between.format.italic = true;
        values.rules = {above, between};
        model::ConditionalFormat blanks;
        blanks.ranges = {{0, 3, 1, 1}};
        model::ConditionalRule isBlank;
        isBlank.kind = model::ConditionKind::Formula;
        // Offset (0, -1) from a B cell reads the A cell of the same row. Only A4 is empty, so only
        // B4 matches.
        isBlank.first = {ref(0, -1), fn("ISBLANK", 1)}; // the cell left of it
        isBlank.format.fill = 0x0000FF;
        model::ConditionalRule today;
        today.kind = model::ConditionKind::Formula;
        // TODAY is volatile and cannot be evaluated. Its format gets one warning and touches no
        // cell.
        today.first = {fn("TODAY", 0)};
        blanks.rules = {isBlank, today};
        sheet.conditionalFormats = {values, blanks};

        // The call both rewrites the sheet's cell formats and returns one warning for each rule it
        // could not show.
        const QStringList warnings = applyConditionalFormats(sheet);

        QCOMPARE(warnings, QStringList{QStringLiteral("A conditional format on B1:B4 of sheet \"S\" is not shown: "
                                                      "TODAY cannot be evaluated.")});
        const auto formatAt = [&](int row, int column) { return sheet.formatOf(*sheet.cellAt(row, column)); };
        QCOMPARE(formatAt(0, 0).fill, std::optional<model::Rgb>(0xFF0000));
        QVERIFY(formatAt(0, 0).font.bold);
        QVERIFY(formatAt(0, 0).font.italic); // 9 is between too: the italic joins, the fill loses
        // A1 gets a new, derived format, while the format at index 0 keeps no fill.
        QCOMPARE(sheet.formats[0].fill, std::nullopt);
        // A2 holds 2, which is neither above 7 nor between 4 and 10.
        QCOMPARE(formatAt(1, 0).fill, std::nullopt);
        QCOMPARE(formatAt(2, 0).fill, std::optional<model::Rgb>(0x00FF00));
        QVERIFY(formatAt(2, 0).font.italic);
        // B4 is beside the empty A4: a cell made for the fill, no value.
        QVERIFY(sheet.cellAt(3, 1));
        QCOMPARE(sheet.cellAt(3, 1)->kind, model::ValueKind::Empty);
        QCOMPARE(formatAt(3, 1).fill, std::optional<model::Rgb>(0x0000FF));
        // B1 sits beside A1, which holds 9, so no cell is made there.
        QVERIFY(!sheet.cellAt(0, 1));
        // A4 itself is empty, 0 < 4: no rule matches it.
        QVERIFY(!sheet.cellAt(3, 0));
    }
};

QTEST_GUILESS_MAIN(FormulaEvaluatorTest)
#include "formula_evaluator_test.moc"

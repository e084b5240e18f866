/*
 * Evaluates a formula's tokens, given in postfix order, for one cell position. Evaluator pushes
 * operands onto a stack, and each operator or function pops its inputs and pushes a result.
 * References stay areas until a single value is needed; relative references shift by the position,
 * and other sheets come through EvaluationContext::otherSheet. Two exceptions travel inside:
 * ErrorValue, which guarded() turns into an error value for each operator and function, and
 * Cannot, which evaluate() turns into a missing value with a reason. compareValues and cellValue
 * are shared with the conditional-format code.
 */
#include "formula/formula_evaluator.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace quillary::formula {

using model::FormulaOperator;
using model::FormulaToken;
using Kind = Value::Kind;

namespace {

// Thrown inside: the formula cannot be evaluated, and why.
struct Cannot
{
    QString why;
};

// Any error value, carried up through the functions as a value would be.
struct ErrorValue
{
    // The error code carried as Value::number of an error value.
    quint8 code;
};

// A rectangle of cells on a sheet.
struct Area
{
    // Corners are ordered and within bounds once pushReference has built the area.
    const model::Sheet *sheet = nullptr;
    int firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;
};

// What the stack holds: a value, or a reference (a cell is a one-cell area).
struct Operand
{
    Value value;
    // When set, the operand is a reference and value is unused.
    std::optional<Area> area;
};

// References whose corners fall outside rows 0..65535 or columns 0..255 evaluate to the kRef error
// value.
constexpr int kLastRow = 65535;
constexpr int kLastColumn = 255;

// Throws ErrorValue when no number can be made, and that becomes an error value in guarded().
double toNumber(const Value &value)
{
    switch (value.kind) {
    case Kind::Empty: return 0;
    case Kind::Number:
    case Kind::Boolean: return value.number;
    case Kind::Error: throw ErrorValue{quint8(value.number)};
    case Kind::Text: {
        bool ok = false;
        // Surrounding spaces are ignored: " 12 " gives 12, while "abc" gives kValue.
        const double number = value.text.trimmed().toDouble(&ok);
        if (!ok)
            throw ErrorValue{errors::kValue};
        return number;
    }
    }
    return 0;
}

// A number as the General format shows it in a formula's text.
QString numberText(double number)
{
    // 3.0 gives "3" and 0.1 gives "0.1". Whole numbers at or beyond 1e15 fall to the 'g' branch,
    // so 1e15 gives "1e+15".
    if (number == std::floor(number) && std::abs(number) < 1e15)
        return QString::number(qint64(number));
    return QString::number(number, 'g', 15);
}

QString toText(const Value &value)
{
    switch (value.kind) {
    case Kind::Empty: return {};
    case Kind::Number: return numberText(value.number);
    case Kind::Boolean: return value.number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case Kind::Error: throw ErrorValue{quint8(value.number)};
    case Kind::Text: return value.text;
    }
    return {};
}

// Texts count only as "TRUE" or "FALSE" in any case; other texts throw kValue.
bool toBoolean(const Value &value)
{
    switch (value.kind) {
    case Kind::Empty: return false;
    case Kind::Number:
    case Kind::Boolean: return value.number != 0;
    case Kind::Error: throw ErrorValue{quint8(value.number)};
    case Kind::Text:
        if (value.text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
            return true;
        if (value.text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
            return false;
        throw ErrorValue{errors::kValue};
    }
    return false;
}

// Orders kinds for comparison as number < text < boolean. Empty and error values fall to rank 0,
// so callers replace or filter them first.
int typeRank(Kind kind)
{
    switch (kind) {
    case Kind::Number: return 0;
    case Kind::Text: return 1;
    case Kind::Boolean: return 2;
    default: return 0;
    }
}

// Each instance evaluates one formula at (m_row, m_column) and is then discarded.
class Evaluator
{
public:
    Evaluator(const EvaluationContext &context, int row, int column) : m_context(context), m_row(row), m_column(column)
    {}

    // A valid formula leaves exactly one operand. A reference left on top is reduced to one value,
    // so "=A1:A3" gives the cell on the evaluated row.
    Value run(const model::FormulaTokens &tokens)
    {
        for (const FormulaToken &token : tokens)
            step(token);
        if (m_stack.size() != 1)
            throw Cannot{QStringLiteral("a formula of %1 values").arg(m_stack.size())};
        return value(m_stack.back());
    }

private:
    void step(const FormulaToken &token)
    {
        switch (token.kind) {
        case FormulaToken::Kind::Number: push(Value::ofNumber(token.number)); return;
        case FormulaToken::Kind::Text: push(Value::ofText(token.text)); return;
        case FormulaToken::Kind::Boolean: push(Value::ofBoolean(token.number != 0)); return;
        case FormulaToken::Kind::Error: push(Value::ofError(quint8(token.number))); return;
        // A Missing token, such as an omitted argument, is an empty value.
        case FormulaToken::Kind::Missing: push(Value()); return;
        case FormulaToken::Kind::Reference:
        case FormulaToken::Kind::Area: pushReference(token); return;
        case FormulaToken::Kind::Operator: applyOperator(token.op); return;
        case FormulaToken::Kind::Function: callFunction(token.text, token.arguments); return;
        // The unknown token's text becomes the reason the formula cannot be evaluated.
        case FormulaToken::Kind::Unknown: throw Cannot{token.text};
        }
    }

    void push(Value value) { m_stack.push_back({std::move(value), std::nullopt}); }

    Operand pop()
    {
        if (m_stack.empty())
            throw Cannot{QStringLiteral("a formula missing a value")};
        Operand operand = std::move(m_stack.back());
        m_stack.pop_back();
        return operand;
    }

    // Takes the top count operands in their pushed order, so index 0 is the first argument. A
    // count of 0 gives an empty vector.
    std::vector<Operand> popArguments(int count)
    {
        if (count < 0 || size_t(count) > m_stack.size())
            throw Cannot{QStringLiteral("a formula missing a value")};
        std::vector<Operand> arguments(std::make_move_iterator(m_stack.end() - count),
                                       std::make_move_iterator(m_stack.end()));
        m_stack.resize(m_stack.size() - size_t(count));
        return arguments;
    }

    const model::Sheet *sheetOf(const FormulaToken &token) const
    {
        if (token.otherWorkbook)
            throw Cannot{QStringLiteral("cells of another workbook")};
        // No sheet name, or the sheet's own name, means the sheet evaluated on.
        if (token.sheet.isEmpty() || token.sheet == m_context.sheet.name)
            return &m_context.sheet;
        // Without a lookup function every reference to another sheet cannot be evaluated.
        const model::Sheet *sheet = m_context.otherSheet ? m_context.otherSheet(token.sheet) : nullptr;
        if (!sheet)
            throw Cannot{QStringLiteral("cells of sheet \"%1\"").arg(token.sheet)};
        return sheet;
    }

    void pushReference(const FormulaToken &token)
    {
        const model::Sheet *sheet = sheetOf(token);
        // Relative parts are offsets. At row 4, column 2, a reference with relative row 0 and
        // absolute column 1 means row 4, column 1.
        const auto row = [this](const model::FormulaCellRef &ref) { return ref.row + (ref.rowRelative ? m_row : 0); };
        const auto column = [this](const model::FormulaCellRef &ref) {
            return ref.column + (ref.columnRelative ? m_column : 0);
        };
        Area area{sheet, row(token.first), row(token.last), column(token.first), column(token.last)};
        // Corners are swapped so that first <= last holds, since offsets may cross.
        if (area.firstRow > area.lastRow)
            std::swap(area.firstRow, area.lastRow);
        if (area.firstColumn > area.lastColumn)
            std::swap(area.firstColumn, area.lastColumn);
        // Out-of-range references produce an error value rather than Cannot, so IFERROR-style
        // checks such as ISERROR can see it.
        if (area.firstRow < 0 || area.lastRow > kLastRow || area.firstColumn < 0 || area.lastColumn > kLastColumn) {
            push(Value::ofError(errors::kRef));
            return;
        }
        m_stack.push_back({Value(), area});
    }

    // A reference used where one value is wanted: its one cell, or the cell
    // of its row or column beside the cell evaluated for.
    Value value(const Operand &operand) const
    {
        if (!operand.area)
            return operand.value;
        const Area &area = *operand.area;
        int row = area.firstRow;
        int column = area.firstColumn;
        // Rows 0..9 of column 3, evaluated at row 4, give cell (4, 3); at row 12 they give kValue.
        // A multi-row, multi-column area always gives kValue.
        if (area.firstRow != area.lastRow) {
            if (area.firstColumn != area.lastColumn || m_row < area.firstRow || m_row > area.lastRow)
                return Value::ofError(errors::kValue);
            row = m_row;
        } else if (area.firstColumn != area.lastColumn) {
            if (m_column < area.firstColumn || m_column > area.lastColumn)
                return Value::ofError(errors::kValue);
            column = m_column;
        }
        // A position with no cell reads as empty.
        return cellValue(area.sheet->cellAt(row, column));
    }

    // Each value of the operand: a reference's non-empty cells, row by row.
    template <typename F> void forEach(const Operand &operand, F &&f) const
    {
        if (!operand.area) {
            f(operand.value, false);
            return;
        }
        const Area &area = *operand.area;
        // Rows past the sheet's used rows hold no cells, so they are skipped. A direct value is
        // passed as is, even when empty, with inReference false.
        const int lastRow = std::min(area.lastRow, area.sheet->rowCount - 1);
        for (int row = area.firstRow; row <= lastRow; ++row) {
            const std::vector<model::Cell> &cells = area.sheet->rows[size_t(row)];
            // Relies on each row's cells being sorted by column; it starts at the first cell in
            // the area and stops past lastColumn.
            auto it = std::lower_bound(cells.begin(), cells.end(), area.firstColumn,
                                       [](const model::Cell &cell, int column) { return cell.column < column; });
            for (; it != cells.end() && it->column <= area.lastColumn; ++it) {
                if (it->kind != model::ValueKind::Empty)
                    f(cellValue(&*it), true);
            }
        }
    }

    void applyOperator(FormulaOperator op)
    {
        switch (op) {
        // Unary plus does no conversion: +"a" stays the text "a".
        case FormulaOperator::UnaryPlus: push(value(pop())); return;
        case FormulaOperator::UnaryMinus:
            push(guarded([&] { return Value::ofNumber(-toNumber(value(pop()))); }));
            return;
        case FormulaOperator::Percent:
            push(guarded([&] { return Value::ofNumber(toNumber(value(pop())) / 100); }));
            return;
        default: break;
        }
        // The right operand was pushed last, so it is popped first.
        const Value right = value(pop());
        const Value left = value(pop());
        push(guarded([&] { return binary(op, left, right); }));
    }

    // Catches only ErrorValue; Cannot passes through to evaluate() and ends the whole formula.
    template <typename F> static Value guarded(F &&f)
    {
        try {
            return f();
        } catch (const ErrorValue &error) {
            return Value::ofError(error.code);
        }
    }

    static Value binary(FormulaOperator op, const Value &left, const Value &right)
    {
        // The left operand's error wins when both sides are errors.
        if (left.kind == Kind::Error)
            return left;
        if (right.kind == Kind::Error)
            return right;
        switch (op) {
        case FormulaOperator::Add: return number(toNumber(left) + toNumber(right));
        case FormulaOperator::Subtract: return number(toNumber(left) - toNumber(right));
        case FormulaOperator::Multiply: return number(toNumber(left) * toNumber(right));
        case FormulaOperator::Divide: {
            const double divisor = toNumber(right);
            // A divisor of zero, including an empty cell, gives kDivisionByZero.
            if (divisor == 0)
                return Value::ofError(errors::kDivisionByZero);
            return number(toNumber(left) / divisor);
        }
        case FormulaOperator::Power: return number(std::pow(toNumber(left), toNumber(right)));
        case FormulaOperator::Concatenate: return Value::ofText(toText(left) + toText(right));
        case FormulaOperator::Less: return Value::ofBoolean(compareValues(left, right) < 0);
        case FormulaOperator::LessOrEqual: return Value::ofBoolean(compareValues(left, right) <= 0);
        case FormulaOperator::Equal: return Value::ofBoolean(compareValues(left, right) == 0);
        case FormulaOperator::GreaterOrEqual: return Value::ofBoolean(compareValues(left, right) >= 0);
        case FormulaOperator::Greater: return Value::ofBoolean(compareValues(left, right) > 0);
        case FormulaOperator::NotEqual: return Value::ofBoolean(compareValues(left, right) != 0);
        default: return Value::ofError(errors::kValue);
        }
    }

    static Value number(double value)
    {
        // Overflow or NaN becomes kNum. For example, 10^400 is infinite in a double.
        if (!std::isfinite(value))
            return Value::ofError(errors::kNum);
        return Value::ofNumber(value);
    }

    // The numbers of the arguments, as SUM takes them: a reference's
    // numbers only, a value given directly converted.
    std::vector<double> numbers(const std::vector<Operand> &arguments) const
    {
        std::vector<double> out;
        for (const Operand &argument : arguments) {
            // Texts and booleans in references are skipped, but given directly they are converted:
            // "3" counts as 3, while "x" throws kValue. Any error throws.
            forEach(argument, [&](const Value &v, bool inReference) {
                if (v.kind == Kind::Error)
                    throw ErrorValue{quint8(v.number)};
                if (inReference) {
                    if (v.kind == Kind::Number)
                        out.push_back(v.number);
                } else if (v.kind != Kind::Empty) {
                    out.push_back(toNumber(v));
                }
            });
        }
        return out;
    }

    void callFunction(const QString &name, int count)
    {
        // Arguments are popped before the call, so the stack stays balanced even when the function
        // throws.
        std::vector<Operand> arguments = popArguments(count);
        push(guarded([&] { return call(name, arguments); }));
    }

    Value argument(const std::vector<Operand> &arguments, size_t index) const
    {
        // An argument past the end reads as empty.
        return index < arguments.size() ? value(arguments[index]) : Value();
    }

    Value call(const QString &name, const std::vector<Operand> &args)
    {
        const auto arg = [&](size_t i) { return argument(args, i); };
        // A wrong argument count cannot be evaluated, rather than giving an error value.
        const auto need = [&](size_t least, size_t most) {
            if (args.size() < least || args.size() > most)
                throw Cannot{QStringLiteral("%1 with %2 arguments").arg(name).arg(args.size())};
        };
        const auto is = [&](const char *n) { return name == QLatin1String(n); };
        if (is("IF")) {
            need(2, 3);
            const Value condition = arg(0);
            // Both branches have already been evaluated in postfix order; IF only chooses between
            // them.
            if (condition.kind == Kind::Error)
                return condition;
            if (toBoolean(condition))
                return arg(1);
            // Without a third argument, a false condition gives FALSE.
            return args.size() > 2 ? arg(2) : Value::ofBoolean(false);
        }
        if (is("AND") || is("OR")) {
            std::optional<bool> result;
            for (const Operand &operand : args) {
                forEach(operand, [&](const Value &v, bool inReference) {
                    if (v.kind == Kind::Error)
                        throw ErrorValue{quint8(v.number)};
                    // Texts inside references and empty values are ignored, but a text given
                    // directly must read as TRUE or FALSE.
                    if ((inReference && v.kind == Kind::Text) || v.kind == Kind::Empty)
                        return;
                    const bool b = toBoolean(v);
                    result = is("AND") ? result.value_or(true) && b : result.value_or(false) || b;
                });
            }
            // With nothing countable, for example AND over empty cells, the result is kValue.
            if (!result)
                return Value::ofError(errors::kValue);
            return Value::ofBoolean(*result);
        }
        if (is("NOT")) {
            need(1, 1);
            return Value::ofBoolean(!toBoolean(arg(0)));
        }
        if (is("TRUE") || is("FALSE"))
            return Value::ofBoolean(is("TRUE"));
        if (is("NA"))
            return Value::ofError(errors::kNotAvailable);
        if (is("PI"))
            return Value::ofNumber(M_PI);
        if (is("ISBLANK")) {
            need(1, 1);
            // True for a reference whose chosen cell is empty, or for a directly empty argument
            // such as a Missing token.
            return Value::ofBoolean(arg(0).kind == Kind::Empty && (args[0].area || args[0].value.kind == Kind::Empty));
        }
        if (is("ISERROR") || is("ISNA") || is("ISERR") || is("ISNUMBER") || is("ISTEXT") || is("ISLOGICAL")
            || is("ISNONTEXT")) {
            need(1, 1);
            const Value v = arg(0);
            const bool error = v.kind == Kind::Error;
            const bool na = error && quint8(v.number) == errors::kNotAvailable;
            if (is("ISERROR"))
                return Value::ofBoolean(error);
            if (is("ISNA"))
                return Value::ofBoolean(na);
            if (is("ISERR"))
                return Value::ofBoolean(error && !na);
            if (is("ISNUMBER"))
                return Value::ofBoolean(v.kind == Kind::Number);
            if (is("ISTEXT"))
                return Value::ofBoolean(v.kind == Kind::Text);
            if (is("ISLOGICAL"))
                return Value::ofBoolean(v.kind == Kind::Boolean);
            // ISNONTEXT: anything but text, including empty and error values.
            return Value::ofBoolean(v.kind != Kind::Text);
        }
        if (is("ROW") || is("COLUMN")) {
            need(0, 1);
            const bool row = is("ROW");
            // Results are 1-based: with no argument, ROW() at row 4 gives 5. With a reference, the
            // first row or column of the area is used.
            if (args.empty() || (args[0].value.kind == Kind::Empty && !args[0].area))
                return Value::ofNumber((row ? m_row : m_column) + 1);
            if (!args[0].area)
                return Value::ofError(errors::kValue);
            return Value::ofNumber((row ? args[0].area->firstRow : args[0].area->firstColumn) + 1);
        }
        if (is("MOD")) {
            need(2, 2);
            const double a = toNumber(arg(0));
            const double b = toNumber(arg(1));
            if (b == 0)
                return Value::ofError(errors::kDivisionByZero);
            // The result takes the divisor's sign: MOD(-7, 3) is -7 - 3 * floor(-2.33) = -7 + 9 =
            // 2.
            return number(a - b * std::floor(a / b));
        }
        if (is("INT") || is("ABS") || is("SIGN") || is("SQRT")) {
            need(1, 1);
            const double a = toNumber(arg(0));
            // Floors rather than truncates, so INT(-2.5) is -3.
            if (is("INT"))
                return number(std::floor(a));
            if (is("ABS"))
                return number(std::abs(a));
            if (is("SIGN"))
                return number(a > 0 ? 1 : a < 0 ? -1 : 0);
            return a < 0 ? Value::ofError(errors::kNum) : number(std::sqrt(a));
        }
        if (is("ROUND") || is("ROUNDUP") || is("ROUNDDOWN")) {
            need(2, 2);
            const double a = toNumber(arg(0));
            // Digits are truncated and may be negative. ROUND(1234, -2) scales by 0.01 to 12.34,
            // rounds to 12, and gives 1200.
            const double scale = std::pow(10.0, std::trunc(toNumber(arg(1))));
            const double scaled = a * scale;
            const double rounded = is("ROUND")     ? std::round(scaled)
                                   : is("ROUNDUP") ? (scaled < 0 ? std::floor(scaled) : std::ceil(scaled))
                                                   : std::trunc(scaled);
            return number(rounded / scale);
        }
        if (is("LEN")) {
            need(1, 1);
            return Value::ofNumber(toText(arg(0)).size());
        }
        if (is("TRIM")) {
            need(1, 1);
            // Collapses runs of spaces and drops the ends: "  a   b " becomes "a b". Other
            // whitespace stays.
            return Value::ofText(toText(arg(0)).split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char(' ')));
        }
        if (is("UPPER") || is("LOWER")) {
            need(1, 1);
            const QString text = toText(arg(0));
            return Value::ofText(is("UPPER") ? text.toUpper() : text.toLower());
        }
        if (is("LEFT") || is("RIGHT")) {
            need(1, 2);
            const QString text = toText(arg(0));
            const double count = args.size() > 1 ? toNumber(arg(1)) : 1;
            if (count < 0)
                return Value::ofError(errors::kValue);
            // The count defaults to 1 and is capped at the text's length; a fractional count is
            // truncated by the cast.
            const qsizetype n = qsizetype(std::min<double>(count, double(text.size())));
            return Value::ofText(is("LEFT") ? text.left(n) : text.right(n));
        }
        if (is("MID")) {
            need(3, 3);
            const QString text = toText(arg(0));
            const double start = toNumber(arg(1));
            const double count = toNumber(arg(2));
            if (start < 1 || count < 0)
                return Value::ofError(errors::kValue);
            // The start is 1-based; a start past the end gives empty text, and the count is capped
            // at 1e9 before the cast.
            return Value::ofText(start > double(text.size())
                                     ? QString()
                                     : text.mid(qsizetype(start) - 1, qsizetype(std::min(count, 1e9))));
        }
        if (is("CONCATENATE")) {
            QString text;
            for (size_t i = 0; i < args.size(); ++i)
                text += toText(arg(i));
            return Value::ofText(text);
        }
        if (is("EXACT")) {
            need(2, 2);
            return Value::ofBoolean(toText(arg(0)) == toText(arg(1)));
        }
        if (is("SEARCH") || is("FIND")) {
            need(2, 3);
            const QString needle = toText(arg(0));
            const QString haystack = toText(arg(1));
            const double start = args.size() > 2 ? toNumber(arg(2)) : 1;
            // SEARCH ignores case and FIND does not. SEARCH wildcards are not supported, so they
            // cannot be evaluated.
            if (is("SEARCH") && (needle.contains(QLatin1Char('*')) || needle.contains(QLatin1Char('?'))))
                throw Cannot{QStringLiteral("SEARCH with wildcards")};
            // The start may be one past the end, where only an empty needle is found. FIND("b",
            // "abc") returns 2.
            if (start < 1 || start > double(haystack.size()) + 1)
                return Value::ofError(errors::kValue);
            const qsizetype at =
                haystack.indexOf(needle, qsizetype(start) - 1, is("SEARCH") ? Qt::CaseInsensitive : Qt::CaseSensitive);
            return at < 0 ? Value::ofError(errors::kValue) : Value::ofNumber(double(at + 1));
        }
        if (is("SUM") || is("AVERAGE") || is("MIN") || is("MAX") || is("COUNT") || is("STDEV") || is("STDEVP")
            || is("PRODUCT") || is("MEDIAN")) {
            // COUNT counts only numbers. A text "3" given directly is not counted, unlike in SUM.
            if (is("COUNT")) {
                double count = 0;
                for (const Operand &operand : args)
                    forEach(operand, [&](const Value &v, bool) { count += v.kind == Kind::Number ? 1 : 0; });
                return Value::ofNumber(count);
            }
            std::vector<double> values = numbers(args);
            return aggregate(name, values);
        }
        // COUNTA skips empty cells of references, and skips a directly empty argument too.
        if (is("COUNTA")) {
            double count = 0;
            for (const Operand &operand : args)
                forEach(operand, [&](const Value &v, bool) { count += v.kind != Kind::Empty ? 1 : 0; });
            return Value::ofNumber(count);
        }
        if (is("LARGE") || is("SMALL")) {
            need(2, 2);
            // Only the first argument supplies values, and texts in it are skipped. LARGE({1, 5,
            // 3}, 1) sorts to 1, 3, 5 and picks 5.
            std::vector<double> values = numbers({args[0]});
            const double k = std::ceil(toNumber(arg(1)));
            if (k < 1 || k > double(values.size()))
                return Value::ofError(errors::kNum);
            std::sort(values.begin(), values.end());
            return Value::ofNumber(is("SMALL") ? values[size_t(k) - 1] : values[values.size() - size_t(k)]);
        }
        if (is("COUNTIF")) {
            need(2, 2);
            return countIf(args[0], arg(1));
        }
        if (is("DAY") || is("MONTH") || is("YEAR") || is("WEEKDAY")) {
            need(1, is("WEEKDAY") ? 2 : 1);
            return datePart(name, toNumber(arg(0)), args.size() > 1 ? toNumber(arg(1)) : 1);
        }
        if (is("DATE")) {
            need(3, 3);
            // Months and days roll over: DATE(2020, 14, 1) gives 2021-02-01.
            const QDate date = QDate(int(toNumber(arg(0))), 1, 1)
                                   .addMonths(int(toNumber(arg(1))) - 1)
                                   .addDays(qint64(toNumber(arg(2))) - 1);
            // Serials count from 1899-12-30, so 1900-03-01 gives 61, matching datePart.
            return date.isValid() ? Value::ofNumber(double(QDate(1899, 12, 30).daysTo(date)))
                                  : Value::ofError(errors::kNum);
        }
        // An unsupported function name becomes the reason the formula cannot be evaluated.
        throw Cannot{name};
    }

    // Receives the numbers already filtered by numbers(); MEDIAN sorts them in place.
    static Value aggregate(const QString &name, std::vector<double> &values)
    {
        const auto is = [&](const char *n) { return name == QLatin1String(n); };
        double sum = 0;
        for (double v : values)
            sum += v;
        if (is("SUM"))
            return number(sum);
        if (is("PRODUCT")) {
            // An empty PRODUCT is 0, like an empty SUM.
            double product = values.empty() ? 0 : 1;
            for (double v : values)
                product *= v;
            return number(product);
        }
        // With no numbers, MIN and MAX give 0, while AVERAGE, MEDIAN and the standard deviations
        // give kDivisionByZero.
        if (values.empty())
            return is("MIN") || is("MAX") ? Value::ofNumber(0) : Value::ofError(errors::kDivisionByZero);
        if (is("MIN"))
            return Value::ofNumber(*std::min_element(values.begin(), values.end()));
        if (is("MAX"))
            return Value::ofNumber(*std::max_element(values.begin(), values.end()));
        const double mean = sum / double(values.size());
        if (is("AVERAGE"))
            return number(mean);
        if (is("MEDIAN")) {
            std::sort(values.begin(), values.end());
            const size_t n = values.size();
            // For an even count it averages the middle pair: 1, 2, 3, 8 gives (2 + 3) / 2 = 2.5.
            return number(n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
        }
        // STDEV, STDEVP
        double squares = 0;
        for (double v : values)
            squares += (v - mean) * (v - mean);
        // STDEV divides by n - 1 (sample) and STDEVP by n, so STDEV of a single value gives
        // kDivisionByZero.
        const double n = is("STDEV") ? double(values.size()) - 1 : double(values.size());
        if (n <= 0)
            return Value::ofError(errors::kDivisionByZero);
        return number(std::sqrt(squares / n));
    }

    // COUNTIF's criterion: a value to equal, or a text that starts with a
    // comparison ("<>", "<=", ">=", "<", ">", "=").
    Value countIf(const Operand &range, const Value &criterion) const
    {
        // COUNTIF needs a reference as its range.
        if (!range.area)
            return Value::ofError(errors::kValue);
        FormulaOperator op = FormulaOperator::Equal;
        Value target = criterion;
        if (criterion.kind == Kind::Text) {
            QString text = criterion.text;
            // Two-character prefixes are tried before their one-character starts, so "<=5" reads
            // as LessOrEqual rather than Less.
            static const std::pair<const char *, FormulaOperator> prefixes[] = {
                {"<>", FormulaOperator::NotEqual},       {"<=", FormulaOperator::LessOrEqual},
                {">=", FormulaOperator::GreaterOrEqual}, {"<", FormulaOperator::Less},
                {">", FormulaOperator::Greater},         {"=", FormulaOperator::Equal}};
            for (const auto &[prefix, prefixOp] : prefixes) {
                if (text.startsWith(QLatin1String(prefix))) {
                    op = prefixOp;
                    text = text.mid(qsizetype(qstrlen(prefix)));
                    break;
                }
            }
            if (text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?')))
                throw Cannot{QStringLiteral("COUNTIF with wildcards")};
            // After the prefix, the text becomes a number when it parses as one: ">=10" compares
            // with the number 10.
            bool isNumber = false;
            const double n = text.toDouble(&isNumber);
            target = isNumber ? Value::ofNumber(n) : Value::ofText(text);
        }
        // An empty criterion with no operator would have to count empty cells, which forEach
        // skips, so it cannot be evaluated.
        if (target.kind == Kind::Empty && op == FormulaOperator::Equal)
            throw Cannot{QStringLiteral("COUNTIF of empty cells")};
        double count = 0;
        forEach(range, [&](const Value &v, bool) {
            if (v.kind == Kind::Error)
                return;
            // Numbers match numbers and texts texts; "<>" matches every other.
            const bool sameType = typeRank(v.kind) == typeRank(target.kind) && v.kind != Kind::Empty;
            if (!sameType) {
                count += op == FormulaOperator::NotEqual ? 1 : 0;
                return;
            }
            // binary() compares through compareValues, so texts match case-insensitively. With
            // "<>5" over 5, 7, "x" and an empty cell, 7 and "x" count and the empty cell is
            // skipped, for 2.
            const Value result = binary(op, v, target);
            count += result.number != 0 ? 1 : 0;
        });
        return Value::ofNumber(count);
    }

    // A date serial of the 1900 date system (serial 60 is the 29th of
    // February 1900 that the system counts).
    static Value datePart(const QString &name, double serial, double weekdayType)
    {
        // Serials outside 0..2958465 give kNum; fractions of a day are dropped by floor.
        if (serial < 0 || serial > 2958465)
            return Value::ofError(errors::kNum);
        const qint64 days = qint64(std::floor(serial));
        if (name == QLatin1String("WEEKDAY")) {
            // Serial 1 gives (7 % 7) + 1 = 1, which is Sunday.
            const int sunday1 = int((days + 6) % 7) + 1; // serial 1 (1900-01-01) counts as a Sunday
            if (weekdayType == 1)
                return Value::ofNumber(sunday1);
            // Type 2 numbers Monday as 1: Monday (sunday1 2) gives 7 % 7 + 1 = 1 and Sunday gives
            // 7. Type 3 is the same minus 1, so Monday is 0. Any other type gives kNum.
            if (weekdayType == 2)
                return Value::ofNumber((sunday1 + 5) % 7 + 1);
            if (weekdayType == 3)
                return Value::ofNumber((sunday1 + 5) % 7);
            return Value::ofError(errors::kNum);
        }
        int year = 1900, month = 1, day = 0;
        // Serial 0 stays at day 0 of January 1900, and serial 60 is the counted 29th of February.
        if (days == 60) {
            month = 2;
            day = 29;
        } else if (days > 0) {
            // Serials after 60 skip that day: 61 gives 1899-12-31 plus 60 days, which is
            // 1900-03-01.
            const QDate date = QDate(1899, 12, 31).addDays(days < 60 ? days : days - 1);
            year = date.year();
            month = date.month();
            day = date.day();
        }
        if (name == QLatin1String("DAY"))
            return Value::ofNumber(day);
        if (name == QLatin1String("MONTH"))
            return Value::ofNumber(month);
        return Value::ofNumber(year);
    }

    // A reference: the context must outlive the Evaluator, which evaluate() ensures by keeping it
    // local.
    const EvaluationContext &m_context;
    int m_row;
    int m_column;
    // Operands in push order; the last one is the top of the stack.
    std::vector<Operand> m_stack;
};

} // namespace

// A null cell, meaning a position without a cell, reads as empty.
Value cellValue(const model::Cell *cell)
{
    if (!cell)
        return {};
    switch (cell->kind) {
    case model::ValueKind::Empty: return {};
    case model::ValueKind::Number: return Value::ofNumber(cell->number);
    case model::ValueKind::Text: return Value::ofText(cell->text);
    case model::ValueKind::Boolean: return Value::ofBoolean(cell->number != 0);
    case model::ValueKind::Error: return Value::ofError(quint8(cell->number));
    }
    return {};
}

// Returns -1, 0 or 1 for numbers and booleans, and QString::compare's sign for texts. A number
// sorts below any text, and a text below any boolean: 5 against "a" gives -1.
int compareValues(const Value &a, const Value &b)
{
    Value left = a;
    Value right = b;
    // An empty value is the other side's zero.
    const auto emptyAs = [](Kind other) {
        // Empty against "a" compares "" with "a"; two empties both become 0 and compare equal.
        return other == Kind::Text      ? Value::ofText({})
               : other == Kind::Boolean ? Value::ofBoolean(false)
                                        : Value::ofNumber(0);
    };
    if (left.kind == Kind::Empty)
        left = emptyAs(right.kind);
    if (right.kind == Kind::Empty)
        right = emptyAs(left.kind);
    if (typeRank(left.kind) != typeRank(right.kind))
        return typeRank(left.kind) < typeRank(right.kind) ? -1 : 1;
    // Texts compare ignoring case, so "abc" equals "ABC".
    if (left.kind == Kind::Text)
        return left.text.compare(right.text, Qt::CaseInsensitive);
    return left.number < right.number ? -1 : left.number > right.number ? 1 : 0;
}

// Only non-zero numbers and TRUE are true; a text "TRUE" is not.
bool isTrue(const Value &value)
{
    return (value.kind == Kind::Number || value.kind == Kind::Boolean) && value.number != 0;
}

// The result holds either a value, possibly an error value, or no value with the reason it cannot
// be evaluated.
Evaluation evaluate(const model::FormulaTokens &tokens, const EvaluationContext &context, int row, int column)
{
    if (tokens.empty())
        return {std::nullopt, QStringLiteral("an empty formula")};
    try {
        Evaluator evaluator(context, row, column);
        return {evaluator.run(tokens), {}};
    } catch (const Cannot &cannot) {
        return {std::nullopt, cannot.why};
    } catch (const ErrorValue &error) {
        // An ErrorValue that escapes every guarded() call still gives an error result, not a
        // reason.
        return {Value::ofError(error.code), {}};
    }
}

} // namespace quillary::formula

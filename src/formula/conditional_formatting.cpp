/*
 * Bakes a sheet's conditional formats into its cells. Applier first tests every rule of every
 * format against each position of that format's ranges, using the formula evaluator for rule
 * formulas. For each position it collects one merged change, keyed by row * 256 + column. Only
 * after all rules are tested does write() turn each change into a new entry of Sheet::formats and
 * point the cell at it, creating an empty cell if there is none. Equal changes on equal base
 * formats share one derived format, and the warnings list the rules that are skipped or cannot be
 * evaluated.
 */
#include "formula/conditional_formatting.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace quillary::formula {

namespace {

using model::ComparisonOperator;
using model::ConditionKind;

// A1-style letters in bijective base 26, with column 0 as "A". For column 27, c starts at 28: (27
// % 26) gives 'B', then c = 27 / 26 = 1 gives 'A', so the result is "AB".
QString columnName(int column)
{
    QString name;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(QChar(u'A' + (c - 1) % 26));
    return name;
}

// The changes of `rule` that `merged` does not have yet join it.
void mergeInto(model::DifferentialFormat &merged, const model::DifferentialFormat &rule)
{
    // Only fills what is still unset, so the first matching rule wins each attribute; a later rule
    // only adds what earlier ones left alone.
    const auto take = [](auto &into, const auto &from) {
        if (!into && from)
            into = from;
    };
    take(merged.fontColour, rule.fontColour);
    take(merged.bold, rule.bold);
    take(merged.italic, rule.italic);
    take(merged.strikeOut, rule.strikeOut);
    take(merged.underline, rule.underline);
    take(merged.fill, rule.fill);
    take(merged.left, rule.left);
    take(merged.right, rule.right);
    take(merged.top, rule.top);
    take(merged.bottom, rule.bottom);
}

// Works on a copy of the base format and overwrites only the attributes the change sets;
// everything else keeps the base's value.
model::CellFormat applied(model::CellFormat format, const model::DifferentialFormat &change)
{
    if (change.fontColour)
        format.font.colour = *change.fontColour;
    if (change.bold)
        format.font.bold = *change.bold;
    if (change.italic)
        format.font.italic = *change.italic;
    if (change.strikeOut)
        format.font.strikeOut = *change.strikeOut;
    if (change.underline)
        format.font.underline = *change.underline;
    if (change.fill)
        format.fill = change.fill;
    // A border change replaces the whole side, line and colour together, rather than merging with
    // the base border.
    const auto border = [](model::Border &into, const std::optional<model::BorderChange> &from) {
        if (from)
            into = model::Border{from->line, from->colour};
    };
    border(format.left, change.left);
    border(format.right, change.right);
    border(format.top, change.top);
    border(format.bottom, change.bottom);
    return format;
}

// Lives for one call of applyConditionalFormats. It reads the sheet through m_context while
// testing and appends to the sheet's formats and rows only in write(), so evaluations never see a
// rule's own output.
class Applier
{
public:
    Applier(model::Sheet &sheet, const std::function<const model::Sheet *(const QString &)> &otherSheet)
        : m_sheet(sheet), m_context{sheet, otherSheet}
    {}

    // Rules are tested in sheet order, format by format, which is the order that mergeInto and
    // stopIfTrue depend on.
    QStringList run()
    {
        for (const model::ConditionalFormat &format : m_sheet.conditionalFormats) {
            for (const model::ConditionalRule &rule : format.rules)
                test(format, rule);
        }
        write();
        return m_warnings;
    }

private:
    // The change gathered so far for one position, and whether a matching stop-if-true rule has
    // closed it to later rules.
    struct Position
    {
        model::DifferentialFormat change;
        bool stopped = false;
    };

    // Marks each matching position in this rule's ranges, and adds at most one warning per rule.
    void test(const model::ConditionalFormat &format, const model::ConditionalRule &rule)
    {
        // The warning names only the first range of the format.
        const QString where = rangeName(format.ranges.front());
        // Only cell-value and formula rules are evaluated; the other kinds produce a warning and
        // change nothing.
        if (rule.kind != ConditionKind::CellValue && rule.kind != ConditionKind::Formula) {
            const char *what = rule.kind == ConditionKind::ColourScale ? "A colour scale"
                               : rule.kind == ConditionKind::DataBar   ? "A data bar"
                               : rule.kind == ConditionKind::IconSet   ? "An icon set"
                                                                       : "A conditional format";
            m_warnings.append(
                QStringLiteral("%1 on %2 of sheet \"%3\" is not shown.").arg(QLatin1String(what), where, m_sheet.name));
            return;
        }
        for (const model::CellRange &range : format.ranges) {
            // Clips ranges to the sheet's used rows and columns, so a rule over whole columns
            // tests only existing rows.
            const int lastRow = std::min(range.lastRow, m_sheet.rowCount - 1);
            const int lastColumn = std::min(range.lastColumn, m_sheet.columnCount - 1);
            for (int row = range.firstRow; row <= lastRow; ++row) {
                for (int column = range.firstColumn; column <= lastColumn; ++column) {
                    // Columns never exceed 255 in this key, so row * 256 + column is unique. For
                    // example, row 2, column 3 gives 515, and write() splits it back with / and %.
                    const qint64 key = qint64(row) * 256 + column;
                    auto found = m_positions.find(key);
                    // Once closed by a stop-if-true match, no later rule is even evaluated here.
                    if (found != m_positions.end() && found->second.stopped)
                        continue;
                    QString cannot;
                    const bool match = matches(rule, row, column, cannot);
                    // The first position that cannot be evaluated abandons the rest of the rule;
                    // positions it already matched keep its changes.
                    if (!cannot.isEmpty()) {
                        m_warnings.append(QStringLiteral("A conditional format on %1 of sheet \"%2\" is not shown: "
                                                         "%3 cannot be evaluated.")
                                              .arg(where, m_sheet.name, cannot));
                        return;
                    }
                    if (!match)
                        continue;
                    // Created only on a match, so write() sees only positions some rule matched.
                    Position &position = m_positions[key];
                    mergeInto(position.change, rule.format);
                    // Set only on a match, and stopped positions are skipped above, so it is never
                    // reset to false.
                    position.stopped = rule.stopIfTrue;
                }
            }
        }
    }

    // Relative references are offsets from the cell tested.
    bool matches(const model::ConditionalRule &rule, int row, int column, QString &cannot)
    {
        // Evaluates relative to the tested cell; it reports a reason only when no value comes
        // back, which test() turns into a warning.
        const auto evaluateAt = [&](const model::FormulaTokens &tokens) -> std::optional<Value> {
            Evaluation evaluation = evaluate(tokens, m_context, row, column);
            if (!evaluation.value)
                cannot = evaluation.cannot;
            return evaluation.value;
        };
        if (rule.kind == ConditionKind::Formula) {
            const std::optional<Value> result = evaluateAt(rule.first);
            return result && isTrue(*result);
        }
        // A cell holding an error never matches a cell-value rule, and neither does an error
        // bound.
        const Value value = cellValue(m_sheet.cellAt(row, column));
        if (value.kind == Value::Kind::Error)
            return false;
        const std::optional<Value> first = evaluateAt(rule.first);
        if (!first || first->kind == Value::Kind::Error)
            return false;
        const int c1 = compareValues(value, *first);
        switch (rule.op) {
        case ComparisonOperator::Equal: return c1 == 0;
        case ComparisonOperator::NotEqual: return c1 != 0;
        case ComparisonOperator::Greater: return c1 > 0;
        case ComparisonOperator::Less: return c1 < 0;
        case ComparisonOperator::GreaterOrEqual: return c1 >= 0;
        case ComparisonOperator::LessOrEqual: return c1 <= 0;
        case ComparisonOperator::Between:
        case ComparisonOperator::NotBetween: {
            const std::optional<Value> second = evaluateAt(rule.second);
            if (!second || second->kind == Value::Kind::Error)
                return false;
            // The bounds in either order.
            const bool low = compareValues(*first, *second) <= 0;
            // With first = 10, second = 5 and value 7, low is false, so fromLower compares 7 with
            // 5 (1) and toUpper reuses c1 for 7 against 10 (-1); 7 is inside.
            const int fromLower = low ? c1 : compareValues(value, *second);
            const int toUpper = low ? compareValues(value, *second) : c1;
            const bool inside = fromLower >= 0 && toUpper <= 0;
            return rule.op == ComparisonOperator::Between ? inside : !inside;
        }
        }
        return false;
    }

    // The format of a position without a cell: its row's, else its column's.
    quint32 defaultFormat(int row, int column) const
    {
        if (size_t(row) < m_sheet.rowFormats.size() && m_sheet.rowFormats[size_t(row)])
            return *m_sheet.rowFormats[size_t(row)];
        if (size_t(column) < m_sheet.columnFormats.size() && m_sheet.columnFormats[size_t(column)])
            return *m_sheet.columnFormats[size_t(column)];
        // A position with neither a row nor a column format uses format 0.
        return 0;
    }

    // Finds or adds the change in m_changes with a linear == search, then memoizes (base, change
    // index). Ten cells with format 3 and the same change therefore share one new format index.
    quint32 derivedFormat(quint32 base, const model::DifferentialFormat &change)
    {
        size_t changeIndex = 0;
        while (changeIndex < m_changes.size() && !(m_changes[changeIndex] == change))
            ++changeIndex;
        if (changeIndex == m_changes.size())
            m_changes.push_back(change);
        const auto key = std::make_pair(base, changeIndex);
        auto found = m_derived.find(key);
        if (found != m_derived.end())
            return found->second;
        const quint32 index = quint32(m_sheet.formats.size());
        // A base index past the table falls back to format 0.
        const size_t baseIndex = base < m_sheet.formats.size() ? base : 0;
        m_sheet.formats.push_back(applied(m_sheet.formats[baseIndex], change));
        m_derived.emplace(key, index);
        return index;
    }

    void write()
    {
        std::vector<int> touchedRows;
        // Map order is row by row, then column by column.
        for (const auto &[key, position] : m_positions) {
            if (position.change.isEmpty())
                continue;
            const int row = int(key / 256);
            const int column = int(key % 256);
            // Indexing rows directly relies on test() having clipped each row below rowCount.
            // Cells are kept sorted by column, which lower_bound needs and which the insertion
            // below preserves.
            std::vector<model::Cell> &cells = m_sheet.rows[size_t(row)];
            auto it = std::lower_bound(cells.begin(), cells.end(), column,
                                       [](const model::Cell &cell, int c) { return cell.column < c; });
            if (it != cells.end() && it->column == column) {
                it->format = derivedFormat(it->format, position.change);
                if (position.change.fontColour)
                    it->formatColour.reset(); // the rule's colour wins over the number format's
                continue;
            }
            // A matched empty position gets a value-less cell, so the rule's fill and borders
            // still show.
            model::Cell cell;
            cell.column = column;
            cell.format = derivedFormat(defaultFormat(row, column), position.change);
            cells.insert(it, std::move(cell));
        }
    }

    model::Sheet &m_sheet;
    EvaluationContext m_context;
    std::map<qint64, Position> m_positions; // by row * 256 + column
    // The distinct changes seen so far; their index is half of the m_derived key.
    std::vector<model::DifferentialFormat> m_changes;
    // Maps (base format, change index) to the index of the derived format in Sheet::formats.
    std::map<std::pair<quint32, size_t>, quint32> m_derived;
    QStringList m_warnings;
};

} // namespace

// With firstRow 1, firstColumn 1, lastRow 9 and lastColumn 2, this gives "B2:C10".
QString rangeName(const model::CellRange &range)
{
    const QString first = columnName(range.firstColumn) + QString::number(range.firstRow + 1);
    if (range.firstRow == range.lastRow && range.firstColumn == range.lastColumn)
        return first;
    return first + QLatin1Char(':') + columnName(range.lastColumn) + QString::number(range.lastRow + 1);
}

QStringList applyConditionalFormats(model::Sheet &sheet,
                                    const std::function<const model::Sheet *(const QString &)> &otherSheet)
{
    // A sheet without conditional formats is left untouched, with no warnings.
    if (sheet.conditionalFormats.empty())
        return {};
    return Applier(sheet, otherSheet).run();
}

} // namespace quillary::formula

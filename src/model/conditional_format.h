#pragma once

#include "model/page_setup.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

// Conditional formats of a sheet: ranges of cells, the rules that test
// them and the formats the rules give, as readers of any spreadsheet format
// fill them. Formulas are kept as parsed tokens in reverse Polish order.
namespace quillary::model {

// As sheet.h defines them (which includes this header).
using Rgb = quint32;
enum class UnderlineStyle : quint8;
enum class BorderLine : quint8;

// A cell reference of a formula. A relative row or column is an offset from
// the cell the formula is evaluated for (for a conditional format's rule:
// from the top-left cell of its first range, moved with each cell); an
// absolute one is the row or column itself.
struct FormulaCellRef
{
    int row = 0;
    int column = 0;
    bool rowRelative = false;
    bool columnRelative = false;

    friend bool operator==(const FormulaCellRef &, const FormulaCellRef &) = default;
};

enum class FormulaOperator : quint8 {
    Add,
    Subtract,
    Multiply,
    Divide,
    Power,
    Concatenate,
    Less,
    LessOrEqual,
    Equal,
    GreaterOrEqual,
    Greater,
    NotEqual,
    UnaryPlus,
    UnaryMinus,
    Percent,
};

struct FormulaToken
{
    enum class Kind : quint8 {
        Number,
        Text,
        Boolean,
        Error,     // `number` holds the error's code (as Cell::number)
        Missing,   // an argument left out: f(a,,c)
        Reference, // `first`
        Area,      // `first` to `last`
        Operator,  // `op`, on the one or two values before it
        Function,  // `text` (upper case), on the `arguments` values before it
        Unknown,   // what no evaluator can take; `text` says what it is
    };
    Kind kind = Kind::Number;
    double number = 0; // Number; Boolean as 0/1; Error code
    QString text;      // Text; Function name; Unknown's description
    FormulaOperator op = FormulaOperator::Add;
    int arguments = 0;
    FormulaCellRef first;
    FormulaCellRef last;
    // Reference and Area: the sheet they are on, by name; empty for the
    // formula's own sheet. `otherWorkbook` where the sheet is in another file.
    QString sheet;
    bool otherWorkbook = false;

    friend bool operator==(const FormulaToken &, const FormulaToken &) = default;
};

// A formula's tokens in reverse Polish order; empty for no formula.
using FormulaTokens = std::vector<FormulaToken>;

struct BorderChange
{
    BorderLine line;
    Rgb colour = 0x000000;

    friend bool operator==(const BorderChange &, const BorderChange &) = default;
};

// The parts of a cell format that a conditional rule may set; what it
// leaves unset stays as the cell's own format has it.
struct DifferentialFormat
{
    std::optional<Rgb> fontColour;
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<bool> strikeOut;
    std::optional<UnderlineStyle> underline;
    std::optional<Rgb> fill; // patterns approximated by their dominant colour
    std::optional<BorderChange> left, right, top, bottom;

    bool isEmpty() const
    {
        return !fontColour && !bold && !italic && !strikeOut && !underline && !fill && !left && !right && !top
               && !bottom;
    }
    friend bool operator==(const DifferentialFormat &, const DifferentialFormat &) = default;
};

enum class ConditionKind : quint8 {
    CellValue, // the cell's value compared by `op` with the rule's formulas
    Formula,   // the first formula, true for the cells to format
    ColourScale,
    DataBar,
    IconSet,
    Other, // a kind no reader here knows (top 10, above average, ...)
};

enum class ComparisonOperator : quint8 {
    Between,
    NotBetween,
    Equal,
    NotEqual,
    Greater,
    Less,
    GreaterOrEqual,
    LessOrEqual,
};

struct ConditionalRule
{
    ConditionKind kind = ConditionKind::CellValue;
    ComparisonOperator op = ComparisonOperator::Between;
    FormulaTokens first;  // CellValue: the value compared with (the lower bound for Between)
    FormulaTokens second; // CellValue Between and NotBetween: the upper bound
    DifferentialFormat format;
    bool stopIfTrue = false; // no rule after this one applies to a cell it matches
};

// Rules over ranges of cells, the first rule first. Relative references in
// the rules' formulas count from the top-left cell of the first range.
struct ConditionalFormat
{
    std::vector<CellRange> ranges;
    std::vector<ConditionalRule> rules;
};

} // namespace quillary::model

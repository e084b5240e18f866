#pragma once

#include "model/conditional_format.h"
#include "model/sheet.h"

#include <QString>

#include <functional>
#include <optional>

// Evaluates a parsed formula (model::FormulaTokens) on a sheet's stored
// values, as a spreadsheet program would for a conditional format: numbers,
// texts, booleans and errors, references relative to the cell evaluated for,
// arithmetic, comparisons, "&", and the functions conditions use. What it
// cannot evaluate (a function it does not know, TODAY and other volatile
// functions, another workbook's cells) it says, and never guesses.
namespace quillary::formula {

struct Value
{
    enum class Kind : quint8 { Empty, Number, Text, Boolean, Error };
    Kind kind = Kind::Empty;
    double number = 0; // Number; Boolean as 0/1; Error as its code (model::Cell's codes)
    QString text;

    static Value ofNumber(double value) { return {Kind::Number, value, {}}; }
    static Value ofText(const QString &value) { return {Kind::Text, 0, value}; }
    static Value ofBoolean(bool value) { return {Kind::Boolean, value ? 1.0 : 0.0, {}}; }
    static Value ofError(quint8 code) { return {Kind::Error, double(code), {}}; }
    friend bool operator==(const Value &, const Value &) = default;
};

// Error codes as cells keep them.
namespace errors {
constexpr quint8 kNull = 0x00;
constexpr quint8 kDivisionByZero = 0x07;
constexpr quint8 kValue = 0x0F;
constexpr quint8 kRef = 0x17;
constexpr quint8 kName = 0x1D;
constexpr quint8 kNum = 0x24;
constexpr quint8 kNotAvailable = 0x2A;
} // namespace errors

// The sheets a formula reads: its own, and others of the workbook by name
// (nullptr where they are not at hand: a formula reading them cannot be
// evaluated).
struct EvaluationContext
{
    const model::Sheet &sheet;
    std::function<const model::Sheet *(const QString &name)> otherSheet;
};

// The value of a formula, or why it cannot be evaluated ("TODAY", "cells of
// another workbook").
struct Evaluation
{
    std::optional<Value> value;
    QString cannot;
};

// Evaluates `tokens` for the cell at (`row`, `column`): relative references
// are offsets from it.
Evaluation evaluate(const model::FormulaTokens &tokens, const EvaluationContext &context, int row, int column);

// The value a cell holds, as formulas read it.
Value cellValue(const model::Cell *cell);

// Compares as spreadsheet comparisons do: numbers before texts before
// booleans, texts without regard to case, an empty value as 0, "" or FALSE
// beside the other. Negative, zero or positive; errors are not compared.
int compareValues(const Value &a, const Value &b);

// Whether a formula's result makes a condition true: a non-zero number or
// TRUE.
bool isTrue(const Value &value);

} // namespace quillary::formula

#pragma once

#include "model/sheet.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// A number format code as the parser reads it (format_parser.h) and the
// compiler gives its tokens their roles (format_compiler.h): sections of
// tokens, which the renderers show a value through.

namespace quillary::numfmt {

enum class Kind : quint8 {
    Nothing,
    Literal, // text; ch2 != 0: between a fraction's whole part and numerator
    // As read, before a section knows what it is.
    Placeholder, // ch: '0', '#' or '?'
    Point,       // ch2 != 0: first the integer digits, for a code with no integer placeholders
    Comma,
    Percent,
    Exponent, // ch: 'E' or 'e', ch2: '+' or '-'
    Slash,
    DigitChar, // ch: '1'...'9' (a fixed denominator or a literal)
    At,
    General,
    Year,   // count
    Month,  // count
    Day,    // count
    Hour,   // count
    Minute, // count (a Month token after an hour or before seconds)
    Second, // count
    ElapsedHour,
    ElapsedMinute,
    ElapsedSecond,
    AmPm,
    AP,  // ch: the letter for AM, ch2: for PM
    Era, // g, gg, ggg: the era's name, which the Gregorian calendar has not
    // Roles in a number section.
    IntegerDigit, // ch: placeholder, count: place from the right, ch2 != 0: leftmost
    DecimalDigit, // ch: placeholder, count: place after the point
    ExponentPart, // ch/ch2 as Exponent, text: the exponent's placeholders
    Fraction,     // text: numerator placeholders, text2: denominator placeholders (or fixed)
    GeneralNumber,
    // Role in a date section.
    FractionalSeconds, // count
};

struct Token
{
    Kind kind = Kind::Literal;
    char16_t ch = 0;
    char16_t ch2 = 0;
    int count = 0;
    QString text;  // literal text, or the code's characters when the token falls back to a literal
    QString text2; // Fraction: the denominator's placeholders
};

enum class ConditionOp : quint8 { Less, LessEqual, Greater, GreaterEqual, Equal, NotEqual };

struct Condition
{
    ConditionOp op = ConditionOp::Equal;
    double limit = 0.0;

    bool holds(double value) const
    {
        switch (op) {
        case ConditionOp::Less: return value < limit;
        case ConditionOp::LessEqual: return value <= limit;
        case ConditionOp::Greater: return value > limit;
        case ConditionOp::GreaterEqual: return value >= limit;
        case ConditionOp::Equal: return value == limit;
        case ConditionOp::NotEqual: return value != limit;
        }
        return false;
    }
};

enum class SectionType : quint8 { Number, Date, Text };

struct Section
{
    std::vector<Token> tokens;
    std::optional<model::Rgb> colour;
    std::optional<Condition> condition;
    SectionType type = SectionType::Number;
    bool modified = false; // a colour, condition or other bracket besides [$...]
    // [$-F800] or [$-F400]: the section shows the system's long date or time
    // format instead of the code written after the tag.
    QStringView systemFormat;

    // Number sections.
    int integerPlaces = 0;
    int decimalPlaces = 0;
    bool grouping = false;
    int pointShift = 0;          // +2 per %, -3 per scaling comma
    bool integerAtPoint = false; // no integer placeholders: the point brings the integer digits
    bool scientific = false;
    bool fraction = false;
    std::int64_t fixedDenominator = 0;
    int denominatorPlaces = 0;

    // Date sections.
    int fractionalSecondDigits = 0;
    bool twelveHour = false;
};

inline bool isDateKind(Kind kind)
{
    switch (kind) {
    case Kind::Year:
    case Kind::Month:
    case Kind::Day:
    case Kind::Hour:
    case Kind::Minute:
    case Kind::Second:
    case Kind::ElapsedHour:
    case Kind::ElapsedMinute:
    case Kind::ElapsedSecond:
    case Kind::AmPm:
    case Kind::AP:
    case Kind::FractionalSeconds: return true;
    default: return false;
    }
}

} // namespace quillary::numfmt

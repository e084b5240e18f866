#include "numfmt/number_render.h"

#include "numfmt/decimal_digits.h"
#include "numfmt/general_format.h"
#include "numfmt/number_format.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quillary::numfmt {

namespace {

// Digits right-aligned over placeholders: '0' shows a zero where the number
// has no digit, '?' a space, '#' nothing; digits beyond the placeholders
// all show.
void putRightAligned(Output &out, const DecimalDigits &digits, QStringView placeholders)
{
    const int places = static_cast<int>(placeholders.size());
    const int count = digits.integerDigitCount();
    for (int p = count - 1; p >= places; --p)
        out.put(static_cast<char16_t>(digits.integerDigit(p)));
    for (int k = 0; k < places; ++k) {
        const int p = places - 1 - k;
        if (p < count)
            out.put(static_cast<char16_t>(digits.integerDigit(p)));
        else if (placeholders[k] == u'0')
            out.put(u'0');
        else if (placeholders[k] == u'?')
            out.put(u' ');
    }
}

void putIntegerDigit(Output &out, const Token &token, const DecimalDigits &digits, bool grouping)
{
    const int place = token.count;
    const int count = digits.integerDigitCount();
    if (token.ch2 != 0) {
        // The leftmost placeholder takes every digit the others have no room for.
        for (int p = count - 1; p > place; --p) {
            out.put(static_cast<char16_t>(digits.integerDigit(p)));
            if (grouping && p % 3 == 0)
                out.put(u',');
        }
    }
    bool shown = true;
    if (place < count)
        out.put(static_cast<char16_t>(digits.integerDigit(place)));
    else if (token.ch == u'0')
        out.put(u'0');
    else {
        shown = false;
        if (token.ch == u'?')
            out.put(u' ');
    }
    if (grouping && place > 0 && place % 3 == 0) {
        // Where '?' shows a space, so does the separator after it.
        if (shown)
            out.put(u',');
        else if (token.ch == u'?')
            out.put(u' ');
    }
}

void putAllIntegerDigits(Output &out, const DecimalDigits &digits, bool grouping)
{
    for (int p = digits.integerDigitCount() - 1; p >= 0; --p) {
        out.put(static_cast<char16_t>(digits.integerDigit(p)));
        if (grouping && p > 0 && p % 3 == 0)
            out.put(u',');
    }
}

int floorDiv(int a, int b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// The fraction p/q for x (0 <= x < 1) with q <= maxDenominator: the last
// convergent of x's continued fraction within the bound, which makes
// |q*x - p| smallest (0.456 under ??/?? is 26/57, although 31/68 lies
// closer). The expansion stops once the fraction equals x to within
// double precision.
void fractionFor(double x, std::int64_t maxDenominator, std::int64_t &numerator, std::int64_t &denominator)
{
    constexpr double kExact = 1e-14;
    std::int64_t p0 = 1, q0 = 0; // convergent n-2 ...
    std::int64_t p1 = 0, q1 = 1; // ... and n-1, starting from floor(x) = 0
    double rest = x;
    for (int step = 0; step < 64 && rest > 0 && std::fabs(x - static_cast<double>(p1) / q1) >= kExact; ++step) {
        const double reciprocal = 1.0 / rest;
        const double a = std::floor(reciprocal);
        rest = reciprocal - a;
        // A term that alone passes the bound ends the expansion (and keeps
        // the products below from overflowing).
        if (a > static_cast<double>(maxDenominator))
            break;
        const auto ai = static_cast<std::int64_t>(a);
        const std::int64_t p2 = ai * p1 + p0;
        const std::int64_t q2 = ai * q1 + q0;
        if (q2 > maxDenominator)
            break;
        p0 = p1;
        q0 = q1;
        p1 = p2;
        q1 = q2;
    }
    numerator = p1;
    denominator = q1;
}

void renderFraction(Output &out, const Section &section, double magnitude)
{
    const double value = magnitude * std::pow(10.0, section.pointShift);
    const bool hasWhole = section.integerPlaces > 0;
    double whole = std::floor(value);
    const double part = value - whole;
    std::int64_t numerator = 0;
    std::int64_t denominator = 1;
    if (section.fixedDenominator > 0) {
        // A fixed denominator ("# ?/8") is kept as it is, never reduced.
        denominator = section.fixedDenominator;
        numerator = static_cast<std::int64_t>(std::floor(part * static_cast<double>(denominator) + 0.5));
    } else {
        std::int64_t maxDenominator = 1;
        for (int i = 0; i < std::min(section.denominatorPlaces, 9); ++i)
            maxDenominator *= 10;
        fractionFor(part, std::max<std::int64_t>(maxDenominator - 1, 1), numerator, denominator);
    }
    if (numerator >= denominator) {
        whole += 1;
        numerator -= denominator;
    }
    const DecimalDigits wholeDigits = DecimalDigits::fromDouble(hasWhole ? whole : 0.0);
    const double numeratorValue =
        hasWhole ? static_cast<double>(numerator) : whole * static_cast<double>(denominator) + numerator;
    // A zero shows as "0" even where the whole part's placeholder is '#'.
    const bool zero = whole == 0 && numerator == 0;
    // With no fraction left over, a whole number shows the fraction as its
    // numerator's placeholders say: '0' as 0/1, '?' as spaces of its width
    // (so that fractions in a column stay aligned), '#' not at all.
    enum class Hidden { No, AsSpaces, Entirely } hidden = Hidden::No;
    if (hasWhole && numerator == 0) {
        for (const Token &token : section.tokens) {
            if (token.kind == Kind::Fraction) {
                hidden = token.text.contains(u'0')   ? Hidden::No
                         : token.text.contains(u'?') ? Hidden::AsSpaces
                                                     : Hidden::Entirely;
            }
        }
    }
    const auto putSpaces = [&out](qsizetype count) {
        for (qsizetype i = 0; i < count; ++i)
            out.put(u' ');
    };

    for (const Token &token : section.tokens) {
        switch (token.kind) {
        case Kind::Literal:
            if (token.ch2 == 0 || hidden == Hidden::No)
                out.put(token.text);
            else if (hidden == Hidden::AsSpaces)
                putSpaces(token.text.size());
            break;
        case Kind::IntegerDigit:
            if (zero && token.count == 0) {
                out.put(u'0');
            } else {
                putIntegerDigit(out, token, wholeDigits, section.grouping);
            }
            break;
        case Kind::Fraction:
            if (hidden == Hidden::AsSpaces)
                putSpaces(token.text.size() + 1 + token.text2.size());
            if (hidden != Hidden::No)
                break;
            if (numeratorValue == 0) {
                // "?/?" shows zero as 0/1.
                QString placeholders = token.text;
                placeholders.back() = u'0';
                putRightAligned(out, DecimalDigits::fromDouble(0), placeholders);
            } else {
                putRightAligned(out, DecimalDigits::fromDouble(numeratorValue), token.text);
            }
            out.put(u'/');
            if (section.fixedDenominator > 0) {
                out.put(token.text2);
            } else {
                // The denominator is left-aligned: "1/4 " under "# ??/??".
                Output digits;
                digits.putNumber(denominator, 1);
                const QString text = digits.toString();
                out.put(text);
                for (qsizetype i = text.size(); i < token.text2.size(); ++i) {
                    if (token.text2[i] == u'?')
                        out.put(u' ');
                }
            }
            break;
        case Kind::GeneralNumber: putGeneral(out, magnitude, kGeneralWidth); break;
        default: break;
        }
    }
}

} // namespace

void renderNumber(Output &out, const Section &section, double value, bool showMinus)
{
    const double magnitude = std::fabs(value);
    if (section.fraction) {
        if (showMinus)
            out.put(u'-');
        renderFraction(out, section, magnitude);
        return;
    }
    const bool hasDigits =
        section.integerPlaces + section.decimalPlaces > 0 || section.scientific || section.integerAtPoint;
    DecimalDigits digits;
    if (hasDigits) {
        digits = DecimalDigits::fromDouble(magnitude);
        digits.shiftPoint(section.pointShift);
    }
    int exponent = 0;
    if (section.scientific) {
        // With several integer placeholders the exponent is a multiple of
        // their count ("##0.0E+0" shows 12.3E+3); with none the mantissa is
        // below one (".00E+00" shows .12E+05).
        const int period = std::max(section.integerPlaces, 1);
        if (!digits.isZero()) {
            exponent = section.integerPlaces == 0 ? digits.pointPosition()
                                                  : floorDiv(digits.pointPosition() - 1, period) * period;
            digits.shiftPoint(-exponent);
            digits.roundToDecimals(section.decimalPlaces);
            const int mantissaDigits = section.integerPlaces == 0 ? 0 : period;
            if (!digits.isZero() && digits.pointPosition() > mantissaDigits) {
                // Rounding carried into a new digit: 9.99E+00 -> 1.00E+01.
                exponent += period;
                digits.shiftPoint(-period);
            }
        }
    } else {
        digits.roundToDecimals(section.decimalPlaces);
    }
    int lastDecimal = -1;
    for (int i = section.decimalPlaces - 1; i >= 0; --i) {
        if (digits.fractionDigit(i) != '0') {
            lastDecimal = i;
            break;
        }
    }
    const bool grouping = section.grouping && !section.scientific;
    // A negative number whose digits all round to zero shows no minus sign:
    // "0.0" shows -0.01 as 0.0.
    if (showMinus && !(hasDigits && digits.isZero()))
        out.put(u'-');

    for (const Token &token : section.tokens) {
        switch (token.kind) {
        case Kind::Literal: out.put(token.text); break;
        case Kind::IntegerDigit: putIntegerDigit(out, token, digits, grouping); break;
        case Kind::Point:
            if (token.ch2 != 0)
                putAllIntegerDigits(out, digits, grouping);
            out.put(u'.');
            break;
        case Kind::DecimalDigit:
            if (token.count <= lastDecimal || token.ch == u'0')
                out.put(static_cast<char16_t>(digits.fractionDigit(token.count)));
            else if (token.ch == u'?')
                out.put(u' ');
            break;
        case Kind::ExponentPart:
            out.put(token.ch);
            if (exponent < 0)
                out.put(u'-');
            else if (token.ch2 == u'+')
                out.put(u'+');
            putRightAligned(out, DecimalDigits::fromDouble(std::abs(exponent)), token.text);
            break;
        case Kind::GeneralNumber: putGeneral(out, magnitude, kGeneralWidth); break;
        default: break;
        }
    }
}

} // namespace quillary::numfmt

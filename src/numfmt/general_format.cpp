/*
 * Renders a number the way General does, within a character budget `width`. Finite whole numbers
 * that fit print directly. Otherwise the value's decimal digits are rounded to the fixed form that
 * fits. If that form overflows, or loses significant digits below one, the scientific form sized
 * by generalMantissa is used instead.
 */
#include "numfmt/general_format.h"

#include "numfmt/decimal_digits.h"
#include "numfmt/number_format.h"

#include <algorithm>
#include <cmath>

namespace quillary::numfmt {

namespace {

// `value` in scientific: d.dddddE+XX in `width` characters (at least one
// digit), fewer decimals for a three-digit exponent.
DecimalDigits generalMantissa(const DecimalDigits &value, int &exponent, int width)
{
    DecimalDigits mantissa = value;
    exponent = value.pointPosition() - 1;
    // Rounding can change how many digits the exponent has, so the decimals are computed once more
    // with the new count. With width 11 and a two-digit exponent, decimals = 11 - 4 - 2 = 5, which
    // gives six significant digits.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int exponentDigits = std::abs(exponent) >= 100 ? 3 : 2;
        // 1 + 1 + decimals + 2 + exponentDigits characters.
        const int decimals = std::max(0, width - 4 - exponentDigits);
        mantissa = value;
        mantissa.roundToSignificant(decimals + 1);
        exponent = mantissa.pointPosition() - 1;
        if ((std::abs(exponent) >= 100 ? 3 : 2) == exponentDigits)
            break;
    }
    return mantissa;
}

void putGeneralScientific(Output &out, const DecimalDigits &mantissa, int exponent)
{
    out.put(static_cast<char16_t>(mantissa.digitAt(0)));
    if (mantissa.significantCount() > 1) {
        out.put(u'.');
        for (int i = 1; i < mantissa.significantCount(); ++i)
            out.put(static_cast<char16_t>(mantissa.digitAt(i)));
    }
    out.put(u'E');
    out.put(exponent < 0 ? u'-' : u'+');
    // The exponent always has at least two digits, as in "E+05".
    out.putNumber(std::abs(exponent), 2);
}

} // namespace

void putGeneral(Output &out, double value, int width)
{
    if (!std::isfinite(value)) {
        out.putLatin1("#NUM!");
        return;
    }
    if (value < 0)
        out.put(u'-');
    const double magnitude = std::fabs(value);
    // With width 11 this covers whole numbers up to 99999999999, which print without
    // DecimalDigits.
    if (magnitude < std::pow(10.0, width) && magnitude == std::floor(magnitude)) {
        out.putNumber(static_cast<std::int64_t>(magnitude), 1);
        return;
    }
    const DecimalDigits digits = DecimalDigits::fromDouble(magnitude);
    const int point = digits.pointPosition();
    int exponent = 0;
    if (point <= width) {
        DecimalDigits fixed = digits;
        // Integer digits, the point and as many decimals as still fit.
        const int decimals = std::max(0, point >= 1 ? width - 1 - point : width - 2);
        fixed.roundToDecimals(decimals);
        // Rounding up can add an integer digit; if the result no longer fits, scientific is used.
        bool useFixed = fixed.pointPosition() <= width;
        if (useFixed && point < 1)
            useFixed = fixed.significantCount() >= generalMantissa(digits, exponent, width).significantCount();
        if (useFixed) {
            const int integerDigits = fixed.integerDigitCount();
            if (integerDigits == 0)
                out.put(u'0');
            for (int p = integerDigits - 1; p >= 0; --p)
                out.put(static_cast<char16_t>(fixed.integerDigit(p)));
            int shownDecimals = 0;
            // Decimals show only up to the last non-zero one, and no point shows when all are
            // zero, so trailing zeros never appear.
            for (int i = 0; i < decimals; ++i) {
                if (fixed.fractionDigit(i) != '0')
                    shownDecimals = i + 1;
            }
            if (shownDecimals > 0) {
                out.put(u'.');
                for (int i = 0; i < shownDecimals; ++i)
                    out.put(static_cast<char16_t>(fixed.fractionDigit(i)));
            }
            return;
        }
    }
    const DecimalDigits mantissa = generalMantissa(digits, exponent, width);
    putGeneralScientific(out, mantissa, exponent);
}

QString formatGeneral(double value, int width)
{
    Output out;
    putGeneral(out, value, std::clamp(width, 1, kGeneralWidth));
    return out.toString();
}

} // namespace quillary::numfmt

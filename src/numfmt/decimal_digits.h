#pragma once

#include <array>

namespace quillary::numfmt {

// A non-negative number as at most 15 significant decimal digits: the
// precision with which spreadsheet numbers are shown, so that 2.675 reads as
// 2.675 (and rounds to 2.68) instead of its binary neighbour 2.67499999...
//
// The value is 0.d1d2d3... x 10^pointPosition(); zero has no digits.
class DecimalDigits
{
public:
    static constexpr int kSignificantDigits = 15;

    // `value` must be finite and not negative.
    static DecimalDigits fromDouble(double value);

    bool isZero() const { return m_count == 0; }
    // How many digits stand before the decimal point (may be zero or less).
    int pointPosition() const { return m_point; }
    int integerDigitCount() const { return m_point > 0 ? m_point : 0; }
    // Multiplies by 10^places (percent and thousands scaling, exponents).
    void shiftPoint(int places);

    // Rounds half away from zero to `decimals` places after the point.
    void roundToDecimals(int decimals);
    // Rounds half away from zero to `digits` significant digits.
    void roundToSignificant(int digits);

    // The digit `fromRight` places left of the point (0 = units), '0'
    // where the number has none.
    char integerDigit(int fromRight) const { return digitAt(m_point - 1 - fromRight); }
    // The digit `index` places right of the point (0 = tenths).
    char fractionDigit(int index) const { return digitAt(m_point + index); }
    // Significant digit `index` (0 = the first non-zero one).
    char digitAt(int index) const { return index >= 0 && index < m_count ? m_digits[index] : '0'; }
    int significantCount() const { return m_count; }

private:
    void roundAt(int keep);

    std::array<char, kSignificantDigits + 2> m_digits{};
    int m_count = 0;
    int m_point = 0;
};

} // namespace quillary::numfmt

#include "numfmt/decimal_digits.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace quillary::numfmt {

DecimalDigits DecimalDigits::fromDouble(double value)
{
    DecimalDigits result;
    if (!(value > 0.0) || !std::isfinite(value))
        return result;

    char buffer[40];
    if (value < 1e15 && value == std::floor(value)) {
        // Whole numbers (most cells) skip the floating-point conversion.
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int64_t>(value)).ptr;
        const int length = static_cast<int>(end - buffer);
        result.m_point = length;
        for (int i = 0; i < length; ++i)
            result.m_digits[i] = buffer[i];
        result.m_count = length;
    } else {
        // "d.dddddddddddddde+XX": 15 significant digits, correctly rounded.
        const auto converted =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, kSignificantDigits - 1);
        const char *p = buffer;
        const char *const end = converted.ptr;
        int count = 0;
        for (; p != end && *p != 'e'; ++p) {
            if (*p >= '0' && *p <= '9' && count < kSignificantDigits)
                result.m_digits[count++] = *p;
        }
        int exponent = 0;
        if (p != end)
            std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
        result.m_count = count;
        result.m_point = exponent + 1;
    }
    while (result.m_count > 0 && result.m_digits[result.m_count - 1] == '0')
        --result.m_count;
    if (result.m_count == 0)
        result.m_point = 0;
    return result;
}

void DecimalDigits::shiftPoint(int places)
{
    if (!isZero())
        m_point += places;
}

void DecimalDigits::roundToDecimals(int decimals)
{
    // Points far outside the digits' range cannot overflow `keep`: the
    // exponent of a double stays within a few hundred.
    roundAt(m_point + decimals);
}

void DecimalDigits::roundToSignificant(int digits)
{
    roundAt(digits);
}

void DecimalDigits::roundAt(int keep)
{
    if (keep >= m_count)
        return;
    if (keep < 0) {
        m_count = 0;
        m_point = 0;
        return;
    }
    const bool up = m_digits[keep] >= '5';
    m_count = keep;
    if (up) {
        int i = keep - 1;
        while (i >= 0 && m_digits[i] == '9')
            --i;
        if (i < 0) {
            m_digits[0] = '1';
            m_count = 1;
            ++m_point;
        } else {
            ++m_digits[i];
            m_count = i + 1;
        }
    }
    while (m_count > 0 && m_digits[m_count - 1] == '0')
        --m_count;
    if (m_count == 0)
        m_point = 0;
}

} // namespace quillary::numfmt

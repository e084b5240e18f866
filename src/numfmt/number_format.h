#pragma once

#include "model/sheet.h"

#include <QString>

#include <memory>
#include <optional>

namespace quillary::numfmt {

// A value as a number format shows it, with the colour that the format's
// section names ([Red] ...), if any.
struct FormattedValue
{
    QString text;
    std::optional<model::Rgb> colour;
};

// An Excel number format code ("#,##0.00;[Red]-#,##0.00", "d-mmm-yy", "@"),
// parsed once and applied to many values.
class NumberFormat
{
public:
    // Never fails: a code that cannot be read formats as General.
    static NumberFormat parse(const QString &code);

    FormattedValue format(double value, bool date1904) const;
    // A text value through the format's text section (the fourth, or one with @).
    FormattedValue formatText(const QString &text) const;
    // The format shows dates or times.
    bool isDate() const;
    // Numbers show as General shows them (formatGeneral).
    bool isGeneral() const;

    NumberFormat();
    ~NumberFormat();
    NumberFormat(const NumberFormat &);
    NumberFormat &operator=(const NumberFormat &);
    NumberFormat(NumberFormat &&) noexcept;
    NumberFormat &operator=(NumberFormat &&) noexcept;

private:
    struct Parsed;
    std::shared_ptr<const Parsed> m_parsed;
};

// The code of Excel's built-in number format `index` (0 "General", 14 the
// short date, ...); empty for an index that has none.
QString builtInFormatCode(int index);

// General's rule: as many digits as fit in 11 characters, scientific when
// the number is too large or small.
inline constexpr int kGeneralWidth = 11;
// `width` (1 to 11, a minus sign not counted) is less for a cell too
// narrow for the number: "0.333333333" in 11, "0.333333" in 8, "1E+08" for
// 123456789 in 5.
QString formatGeneral(double value, int width = kGeneralWidth);

} // namespace quillary::numfmt

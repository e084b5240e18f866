#include "numfmt/number_format.h"

namespace quillary::numfmt {

QString builtInFormatCode(int index)
{
    // The codes as an en-US installation shows them; 5 to 8 and 41 to 44 are
    // also written into every workbook's FORMAT records, which take
    // precedence. Indices 27 to 36 and 50 to 58 are East Asian dates and
    // times, 59 to 81 Thai forms of the common codes: workbooks saved in
    // those locales use them without a FORMAT record, and an en-US
    // installation shows them as the nearest code of its own: the dates as
    // 14, the Thai codes as the codes they copy. 32 and 33 are hours and
    // minutes (and seconds) in every such locale, shown here as 20 and 21;
    // 34 and 35 are dates in some and times in others, and stay General.
    if ((index >= 27 && index <= 31) || index == 36 || (index >= 50 && index <= 58) || index == 71 || index == 72)
        return builtInFormatCode(14);
    if (index == 32 || index == 33)
        return builtInFormatCode(index - 12);
    if ((index >= 59 && index <= 68) || (index >= 73 && index <= 75))
        return builtInFormatCode(index - 58);
    if (index == 69 || index == 70)
        return builtInFormatCode(index - 57);
    if (index >= 76 && index <= 78)
        return builtInFormatCode(index - 56);
    if (index >= 79 && index <= 81)
        return builtInFormatCode(index - 34);
    switch (index) {
    case 0: return QStringLiteral("General");
    case 1: return QStringLiteral("0");
    case 2: return QStringLiteral("0.00");
    case 3: return QStringLiteral("#,##0");
    case 4: return QStringLiteral("#,##0.00");
    case 5: return QStringLiteral("$#,##0_);($#,##0)");
    case 6: return QStringLiteral("$#,##0_);[Red]($#,##0)");
    case 7: return QStringLiteral("$#,##0.00_);($#,##0.00)");
    case 8: return QStringLiteral("$#,##0.00_);[Red]($#,##0.00)");
    case 9: return QStringLiteral("0%");
    case 10: return QStringLiteral("0.00%");
    case 11: return QStringLiteral("0.00E+00");
    case 12: return QStringLiteral("# ?/?");
    case 13: return QStringLiteral("# ?\?/?\?"); // "??/" would read as a trigraph
    case 14: return QStringLiteral("m/d/yyyy");
    case 15: return QStringLiteral("d-mmm-yy");
    case 16: return QStringLiteral("d-mmm");
    case 17: return QStringLiteral("mmm-yy");
    case 18: return QStringLiteral("h:mm AM/PM");
    case 19: return QStringLiteral("h:mm:ss AM/PM");
    case 20: return QStringLiteral("h:mm");
    case 21: return QStringLiteral("h:mm:ss");
    case 22: return QStringLiteral("m/d/yyyy h:mm");
    case 37: return QStringLiteral("#,##0_);(#,##0)");
    case 38: return QStringLiteral("#,##0_);[Red](#,##0)");
    case 39: return QStringLiteral("#,##0.00_);(#,##0.00)");
    case 40: return QStringLiteral("#,##0.00_);[Red](#,##0.00)");
    case 41: return QStringLiteral(R"(_(* #,##0_);_(* \(#,##0\);_(* "-"_);_(@_))");
    case 42: return QStringLiteral(R"(_("$"* #,##0_);_("$"* \(#,##0\);_("$"* "-"_);_(@_))");
    case 43: return QStringLiteral(R"(_(* #,##0.00_);_(* \(#,##0.00\);_(* "-"??_);_(@_))");
    case 44: return QStringLiteral(R"(_("$"* #,##0.00_);_("$"* \(#,##0.00\);_("$"* "-"??_);_(@_))");
    case 45: return QStringLiteral("mm:ss");
    case 46: return QStringLiteral("[h]:mm:ss");
    case 47: return QStringLiteral("mm:ss.0");
    case 48: return QStringLiteral("##0.0E+0");
    case 49: return QStringLiteral("@");
    default: return {};
    }
}

} // namespace quillary::numfmt

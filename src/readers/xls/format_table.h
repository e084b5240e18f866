#pragma once

#include "numfmt/number_format.h"
#include "readers/xls/workbook_globals.h"

#include <unordered_map>

namespace quillary::readers::xls {

// The workbook's XFs turned into model cell formats (fonts, colours and
// number format codes looked up), and each number format parsed once.
class FormatTable
{
public:
    explicit FormatTable(const WorkbookGlobals &globals);

    int xfCount() const { return static_cast<int>(m_globals.xfs.size()); }
    // The XF of cells without one: 15 in files Excel 5 and later write (0-14
    // are styles), else the first.
    int defaultXf() const;

    // Font `index` as XFs count them: index 4 does not exist, so 5 and up
    // are the file's fifth Font record and on.
    model::Font font(int index) const;
    model::Font defaultFont() const { return font(0); }

    // XF `xf` as a cell format; the default format for an index out of range.
    model::CellFormat cellFormat(int xf);
    // The number format of XF `xf` (General for an index out of range).
    const numfmt::NumberFormat &numberFormat(int xf);
    QString formatCode(int formatIndex) const;

private:
    std::optional<model::Rgb> fill(const XfRecord &xf, const XfExtRecord *ext) const;
    // The exact colour an XFExt gives, or nullopt to keep `paletteIndex`.
    std::optional<model::Rgb> exactColour(const std::optional<ExtColour> &colour, quint16 paletteIndex) const;

    // The default theme that fits the workbook's theme colours, if any.
    int chooseTheme() const;

    const WorkbookGlobals &m_globals;
    int m_theme = -1;
    std::unordered_map<int, numfmt::NumberFormat> m_numberFormats; // by format index
};

} // namespace quillary::readers::xls

#pragma once

#include "model/sheet.h"
#include "numfmt/number_format.h"
#include "readers/xls/palette.h"
#include "readers/xlsx/xml_part.h"

#include <array>
#include <optional>
#include <unordered_map>
#include <vector>

// The styles part (fonts, fills, borders, number formats and the cell XFs
// that combine them) and the theme's colour scheme, resolved into model
// cell formats.
namespace quillary::readers::xlsx {

// The twelve colours of a theme's colour scheme in the order that colour
// elements count them (theme="n"): light 1, dark 1, light 2, dark 2, the six
// accents, hyperlink, followed hyperlink.
using ThemeColours = std::array<model::Rgb, 12>;
// What a package without a theme part shows: the scheme of the default
// theme that spreadsheets have written since 2013.
ThemeColours defaultThemeColours();
// The colour scheme of the theme part `name`; the default one's colours
// where it gives none.
ThemeColours readThemeColours(const ZipArchive &archive, const QString &name);

// A colour element (fgColor, color, ...) as read: RGB, indexed, theme with
// tint, or automatic.
struct ColourSpec
{
    enum Kind : quint8 { None, Automatic, Rgb, Indexed, Theme } kind = None;
    quint32 value = 0;
    double tint = 0;
};
ColourSpec readColour(const XmlPart &part);

// A font element's properties as given; those not given stay empty, so that
// a rich-text run can take them from the cell's font.
struct FontSpec
{
    std::optional<QString> name;
    std::optional<double> size;
    std::optional<bool> bold, italic, strikeOut;
    std::optional<model::UnderlineStyle> underline;
    std::optional<model::Script> script;
    ColourSpec colour;
};
// Reads the font or rPr element just started, to its end.
FontSpec readFontSpec(XmlPart &part);

class StyleSheet
{
public:
    StyleSheet();
    // Reads the styles part; throws model::Error for XML that is not well formed.
    void read(const ZipArchive &archive, const QString &name);
    void setTheme(const ThemeColours &colours) { m_theme = colours; }

    // The font of the Normal style (font 0): column widths count its digits.
    model::Font defaultFont() const;
    model::Rgb colour(const ColourSpec &spec, model::Rgb automatic) const;
    model::Font font(const FontSpec &spec, const model::Font &base) const;

    int xfCount() const { return int(m_xfs.size()); }
    // XF `xf` of cellXfs as a cell format; the first XF's for an index out of range.
    model::CellFormat cellFormat(int xf) const;
    // The number format of XF `xf` (General for an index out of range).
    const numfmt::NumberFormat &numberFormat(int xf);

private:
    struct Fill
    {
        int pattern = 0; // as the XF's fls: 0 none, 1 solid, 2-18 the patterns
        ColourSpec foreground, background;
    };
    struct BorderSide
    {
        model::BorderLine line = model::BorderLine::None;
        ColourSpec colour;
    };
    struct BorderSpec
    {
        BorderSide left, right, top, bottom, diagonal;
        bool diagonalUp = false, diagonalDown = false;
    };
    struct Xf
    {
        int numFmtId = 0;
        int fontId = 0;
        int fillId = 0;
        int borderId = 0;
        model::HorizontalAlignment horizontal = model::HorizontalAlignment::General;
        model::VerticalAlignment vertical = model::VerticalAlignment::Bottom;
        bool wrap = false;
        bool shrinkToFit = false;
        int indent = 0;
        int rotation = 0;
        // The cell style (cellStyleXfs) a cell's XF is based on, and which
        // of its attributes it gives itself: the others are the style's.
        int styleXf = -1;
        quint8 own = 0; // kOwn* bits
    };
    static constexpr quint8 kOwnNumberFormat = 1, kOwnFont = 2, kOwnFill = 4, kOwnBorder = 8, kOwnAlignment = 16;
    void inheritFromStyles();

    void readNumFmts(XmlPart &part);
    void readFonts(XmlPart &part);
    void readFills(XmlPart &part);
    void readBorders(XmlPart &part);
    void readXfs(XmlPart &part, std::vector<Xf> &xfs);
    void readIndexedColours(XmlPart &part);
    Fill readFill(XmlPart &part);
    BorderSide readBorderSide(XmlPart &part);
    std::optional<model::Rgb> fillColour(const Fill &fill) const;
    QString formatCode(int numFmtId) const;

    std::vector<FontSpec> m_fonts;
    std::vector<Fill> m_fills;
    std::vector<BorderSpec> m_borders;
    std::vector<Xf> m_xfs;
    std::vector<Xf> m_styleXfs;
    std::vector<std::pair<int, QString>> m_numFmts;
    xls::Palette m_palette;
    ThemeColours m_theme;
    std::unordered_map<int, numfmt::NumberFormat> m_parsed; // by numFmtId
};

} // namespace quillary::readers::xlsx

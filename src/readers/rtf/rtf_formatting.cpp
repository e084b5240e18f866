#include "readers/rtf/rtf_formatting.h"

#include "readers/rtf/rtf_color_table.h"
#include "readers/rtf/rtf_document.h"
#include "readers/rtf/rtf_font_table.h"

#include <QHash>
#include <QTextOption>

namespace quillary::readers::rtf {

using K = RtfKeyword;

double px(int twips)
{
    return twips * kPixelsPerTwip;
}

QString substituteFamily(const QString &family)
{
    // Fonts that documents name most, by the installed fonts drawn in their
    // place: Carlito and Caladea have Calibri's and Cambria's metrics, so
    // lines break where the document's writer broke them; the East Asian
    // fonts of Windows by Noto CJK of their style (serif Mincho and Song,
    // sans-serif Gothic and Hei).
    static const QHash<QString, QString> kSubstitutes = [] {
        QHash<QString, QString> table;
        const QString carlito = QStringLiteral("Carlito");
        const QString caladea = QStringLiteral("Caladea");
        const QString serif = QStringLiteral("Noto Serif CJK JP");
        const QString sans = QStringLiteral("Noto Sans CJK JP");
        for (const char16_t *name : {u"calibri", u"calibri light"})
            table.insert(QString::fromUtf16(name), carlito);
        table.insert(QStringLiteral("cambria"), caladea);
        for (const char16_t *name : {u"ms mincho", u"ms pmincho", u"\uff4d\uff53 \u660e\u671d",
                                     u"\uff4d\uff53 \uff50\u660e\u671d", u"simsun", u"nsimsun", u"\u5b8b\u4f53",
                                     u"mingliu", u"pmingliu", u"\u65b0\u7d30\u660e\u9ad4", u"batang", u"yu mincho"})
            table.insert(QString::fromUtf16(name), serif);
        for (const char16_t *name :
             {u"ms gothic", u"ms pgothic", u"\uff4d\uff53 \u30b4\u30b7\u30c3\u30af",
              u"\uff4d\uff53 \uff50\u30b4\u30b7\u30c3\u30af", u"ms ui gothic", u"meiryo", u"yu gothic", u"simhei",
              u"\u9ed1\u4f53", u"microsoft yahei", u"microsoft jhenghei", u"malgun gothic", u"gulim", u"dotum"})
            table.insert(QString::fromUtf16(name), sans);
        return table;
    }();
    return kSubstitutes.value(family.toLower());
}

void applyFormatting(CharProps &chars, ParaProps &para, RtfKeyword keyword, int param, bool hasParam)
{
    // A toggle word without a parameter (or with a non-zero one) turns on.
    const bool on = !hasParam || param != 0;
    switch (keyword) {
    case K::F: chars.font = param; return;
    case K::B: chars.bold = on; return;
    case K::I: chars.italic = on; return;
    case K::Ul:
    case K::UlTh:
    case K::UlW: chars.underline = on ? Underline::Single : Underline::None; return;
    case K::UlD: chars.underline = on ? Underline::Dotted : Underline::None; return;
    case K::UlDash: chars.underline = on ? Underline::Dashed : Underline::None; return;
    case K::UlDashD:
    case K::UlDashDD: chars.underline = on ? Underline::DashDot : Underline::None; return;
    case K::UlDb: chars.underline = on ? Underline::Double : Underline::None; return;
    case K::UlWave: chars.underline = on ? Underline::Wave : Underline::None; return;
    case K::UlNone: chars.underline = Underline::None; return;
    case K::Strike:
    case K::StrikeD: chars.strike = on; return;
    case K::Super: chars.vertical = 1; return;
    case K::Sub: chars.vertical = -1; return;
    case K::NoSuperSub:
        chars.vertical = 0;
        chars.raise = 0;
        return;
    case K::Up: chars.raise = std::clamp(hasParam ? param : 6, -3276, 3276); return;
    case K::Dn: chars.raise = -std::clamp(hasParam ? param : 6, -3276, 3276); return;
    case K::Caps: chars.caps = on; return;
    case K::Scaps: chars.smallCaps = on; return;
    case K::V: chars.hidden = on; return;
    case K::Fs: chars.halfPoints = hasParam ? std::clamp(param, 2, 3276) : 24; return;
    case K::Cf: chars.color = std::max(0, param); return;
    case K::Cb:
    case K::Highlight:
    case K::ChCbPat: chars.background = std::max(0, param); return;
    case K::Expnd: chars.expand = std::clamp(param, -2000, 2000) * 5; return; // quarter points
    case K::ExpndTw: chars.expand = std::clamp(param, -10000, 10000); return;
    case K::CharScaleX: chars.scaleX = hasParam ? std::clamp(param, 1, 600) : 100; return;

    case K::Ql: para.alignment = 0; return;
    case K::Qr: para.alignment = 1; return;
    case K::Qc: para.alignment = 2; return;
    case K::Qj:
    case K::Qd: para.alignment = 3; return;
    case K::Li:
    case K::Lin: para.li = clampTwips(param); return;
    case K::Ri:
    case K::Rin: para.ri = clampTwips(param); return;
    case K::Fi: para.fi = clampTwips(param); return;
    case K::Sb: para.sb = std::clamp(param, 0, kMaxTwips); return;
    case K::Sa: para.sa = std::clamp(param, 0, kMaxTwips); return;
    case K::Sl: para.sl = hasParam ? std::clamp(param, -kMaxTwips, kMaxTwips) : 0; return;
    case K::SlMult: para.slMult = on; return;
    case K::Tqr: para.pendingTab = TabKind::Right; return;
    case K::Tqc: para.pendingTab = TabKind::Center; return;
    case K::Tqdec: para.pendingTab = TabKind::Decimal; return;
    case K::Tx:
        if (para.tabs.size() < kMaxTabStops)
            para.tabs.append(TabStop{std::clamp(param, 0, kMaxTwips), para.pendingTab});
        para.pendingTab = TabKind::Left;
        return;
    case K::Tb: para.pendingTab = TabKind::Left; return; // a bar, not a stop
    case K::Keep: para.keep = on; return;
    case K::KeepN: para.keepNext = on; return;
    case K::WidCtlPar: para.widowControl = 1; return;
    case K::NoWidCtlPar: para.widowControl = 0; return;
    case K::PageBB: para.pageBreakBefore = on; return;
    case K::CbPat: para.shading = std::max(0, param); return;
    default: return;
    }
}

QTextCharFormat makeCharFormat(const CharProps &chars, const FontTable &fonts, const ColorTable &colors)
{
    QTextCharFormat format;
    const FontDef *font = fonts.font(chars.font);
    QString family = font && !font->name.isEmpty() ? font->name : QStringLiteral("Times New Roman");
    // A symbol font's glyph numbers are already turned into characters;
    // the font itself (or what stands in for it) would show them blank.
    if (font && symbolFontForName(font->name, font->charset) != SymbolFont::None) {
        const FontDef *text = fonts.font(-1);
        family = text && symbolFontForName(text->name, text->charset) == SymbolFont::None && !text->name.isEmpty()
                     ? text->name
                     : QStringLiteral("Times New Roman");
    }
    QStringList families{family};
    if (const QString substitute = substituteFamily(family); !substitute.isEmpty())
        families.append(substitute);
    format.setFontFamilies(families);
    if (font && font->hint != QFont::AnyStyle)
        format.setFontStyleHint(font->hint);
    const double points = chars.halfPoints / 2.0;
    format.setFontPointSize(points);
    if (chars.bold)
        format.setFontWeight(QFont::Bold);
    if (chars.italic)
        format.setFontItalic(true);
    switch (chars.underline) {
    case Underline::None: break;
    case Underline::Single:
    case Underline::Double: format.setUnderlineStyle(QTextCharFormat::SingleUnderline); break;
    case Underline::Dotted: format.setUnderlineStyle(QTextCharFormat::DotLine); break;
    case Underline::Dashed: format.setUnderlineStyle(QTextCharFormat::DashUnderline); break;
    case Underline::DashDot: format.setUnderlineStyle(QTextCharFormat::DashDotLine); break;
    case Underline::Wave: format.setUnderlineStyle(QTextCharFormat::WaveUnderline); break;
    }
    if (chars.strike)
        format.setFontStrikeOut(true);
    if (chars.vertical > 0)
        format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (chars.vertical < 0)
        format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    else if (chars.raise != 0)
        format.setBaselineOffset(100.0 * chars.raise / chars.halfPoints);
    if (chars.caps)
        format.setFontCapitalization(QFont::AllUppercase);
    else if (chars.smallCaps)
        format.setFontCapitalization(QFont::SmallCaps);
    const QColor foreground = colors.color(chars.color);
    if (foreground.isValid())
        format.setForeground(foreground);
    const QColor background = colors.color(chars.background);
    if (background.isValid())
        format.setBackground(background);
    if (chars.expand != 0) {
        format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        format.setFontLetterSpacing(px(chars.expand));
    } else {
        // Word sets no ligatures ("fi", "ffi"); Qt drops them when a font
        // has letter spacing, and this much changes no width that shows.
        format.setFontLetterSpacingType(QFont::PercentageSpacing);
        format.setFontLetterSpacing(100.02);
    }
    if (chars.scaleX != 100)
        format.setFontStretch(chars.scaleX);
    if (!chars.href.isEmpty()) {
        format.setAnchor(true);
        format.setAnchorHref(chars.href);
    }
    return format;
}

QTextBlockFormat makeBlockFormat(const ParaProps &para, const ColorTable &colors)
{
    QTextBlockFormat format;
    switch (para.alignment) {
    case 1: format.setAlignment(Qt::AlignRight); break;
    case 2: format.setAlignment(Qt::AlignHCenter); break;
    case 3: format.setAlignment(Qt::AlignJustify); break;
    default: format.setAlignment(Qt::AlignLeft); break;
    }
    // Word lets indents reach into the page margin; here they stop at it.
    const int left = std::max(0, para.li);
    const int firstLine = std::max(-left, para.fi);
    format.setLeftMargin(px(left));
    format.setRightMargin(px(std::max(0, para.ri)));
    format.setTextIndent(px(firstLine));
    if (para.sl != 0) {
        if (para.slMult && para.sl > 0)
            format.setLineHeight(std::clamp(para.sl * 100.0 / 240.0, 50.0, 500.0),
                                 QTextBlockFormat::ProportionalHeight);
        else if (para.sl > 0)
            format.setLineHeight(px(para.sl), QTextBlockFormat::MinimumHeight);
        else
            format.setLineHeight(px(-para.sl), QTextBlockFormat::FixedHeight);
    }
    // RTF measures tab stops from the page margin; Qt from where the line
    // starts. Measure from the first line's start, where tabs mostly are.
    const int origin = left + firstLine;
    QList<QTextOption::Tab> tabs;
    auto addTab = [&](int position, TabKind kind) {
        const int relative = position - origin;
        if (relative <= 0)
            return;
        QTextOption::Tab tab;
        tab.position = px(relative);
        switch (kind) {
        case TabKind::Left: tab.type = QTextOption::LeftTab; break;
        case TabKind::Right: tab.type = QTextOption::RightTab; break;
        case TabKind::Center: tab.type = QTextOption::CenterTab; break;
        case TabKind::Decimal:
            tab.type = QTextOption::DelimiterTab;
            tab.delimiter = u'.';
            break;
        }
        tabs.append(tab);
    };
    // A hanging indent is also a tab stop (list numbers line up on it).
    bool hangingStopAdded = firstLine >= 0;
    for (const TabStop &stop : para.tabs) {
        if (!hangingStopAdded && stop.position >= left) {
            if (stop.position > left)
                addTab(left, TabKind::Left);
            hangingStopAdded = true;
        }
        addTab(stop.position, stop.kind);
    }
    if (!hangingStopAdded)
        addTab(left, TabKind::Left);
    if (!tabs.isEmpty())
        format.setTabPositions(tabs);
    const QColor shading = colors.color(para.shading);
    if (shading.isValid())
        format.setBackground(shading);
    if (para.pageBreakBefore)
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    if (para.keep)
        format.setNonBreakableLines(true);
    if (para.keepNext)
        format.setProperty(kKeepWithNextProperty, true);
    if (para.widowControl >= 0)
        format.setProperty(kWidowControlProperty, para.widowControl == 1);
    return format;
}

} // namespace quillary::readers::rtf

#include "htmlexport/cell_markup.h"

#include "model/cell_alignment.h"
#include "model/colour_value.h"
#include "model/error.h"

#include <QUrl>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <string>

namespace quillary::htmlexport {

namespace {

using model::ColumnTraits;
using model::ErrorCode;

// The width factor of the table: every width in pixels is scaled by it, the
// table's and each cell's alike, so a cell's share of the table is its share
// of the twips.
constexpr double kWidthScale = 1.3;

// One outline level of indentation. The groups carry no semicolon, as files
// written before rely on.
constexpr QLatin1StringView kIndentStep("&nbsp&nbsp&nbsp&nbsp");

// Column alignment codes: left, centre, right in groups of three, each group
// top, middle, bottom. Any other code is general alignment.
constexpr QLatin1StringView kAlignments[] = {
    QLatin1StringView(" VALIGN=TOP"),
    QLatin1StringView(),
    QLatin1StringView(" VALIGN=BOTTOM"),
    QLatin1StringView(" ALIGN=CENTER VALIGN=TOP"),
    QLatin1StringView(" ALIGN=CENTER"),
    QLatin1StringView(" ALIGN=CENTER VALIGN=BOTTOM"),
    QLatin1StringView(" ALIGN=RIGHT VALIGN=TOP"),
    QLatin1StringView(" ALIGN=RIGHT"),
    QLatin1StringView(" ALIGN=RIGHT VALIGN=BOTTOM"),
};

bool isSkippedInNumber(QChar ch)
{
    return ch == u' ' || ch == u'\t' || ch == u'\n';
}

int digitValue(char16_t ch, int base)
{
    int value = -1;
    if (ch >= u'0' && ch <= u'9')
        value = ch - u'0';
    else if (ch >= u'A' && ch <= u'F')
        value = ch - u'A' + 10;
    else if (ch >= u'a' && ch <= u'f')
        value = ch - u'a' + 10;
    return value < base ? value : -1;
}

// Reads the characters of a numeral, skipping blanks, tabs and line feeds
// wherever they stand.
class NumeralCursor
{
public:
    explicit NumeralCursor(const QString &text) : m_text(text) {}
    char16_t peek()
    {
        while (m_position < m_text.size() && isSkippedInNumber(m_text[m_position]))
            ++m_position;
        return m_position < m_text.size() ? m_text[m_position].unicode() : u'\0';
    }
    void advance() { ++m_position; }

private:
    const QString &m_text;
    qsizetype m_position = 0;
};

bool radixNumeralIsNonZero(NumeralCursor &in, int base)
{
    for (int digit = digitValue(in.peek(), base); digit >= 0; digit = digitValue(in.peek(), base)) {
        if (digit != 0)
            return true;
        in.advance();
    }
    return false;
}

} // namespace

float scaledPixels(float twips, double twipsPerPixel)
{
    if (!(twipsPerPixel > 0) || !std::isfinite(twipsPerPixel))
        throw model::Error(ErrorCode::InvalidArgument, {},
                           QStringLiteral("The display reports %1 twips per pixel.").arg(twipsPerPixel));
    return static_cast<float>(twips * kWidthScale / twipsPerPixel);
}

QString percentText(float ratio)
{
    // The percentage is taken in 32-bit float as well, so a ratio whose
    // decimal form is a half percent (0.005) rounds up like 0.125 does.
    const float percent = 100.0f * ratio;
    if (!std::isfinite(percent) || std::fabs(percent) >= 1e15f)
        throw model::Error(ErrorCode::Overflow, {}, QStringLiteral("A cell's share of the table is %1.").arg(ratio));
    const long long whole = std::llround(percent); // halves away from zero
    if (whole == 0)
        return QStringLiteral("%");
    return QString::number(whole) + u'%';
}

bool leadingNumberIsNonZero(const QString &text)
{
    NumeralCursor in(text);
    if (in.peek() == u'&') {
        in.advance();
        const char16_t prefix = in.peek();
        in.advance();
        if (prefix == u'H' || prefix == u'h')
            return radixNumeralIsNonZero(in, 16);
        if (prefix == u'O' || prefix == u'o')
            return radixNumeralIsNonZero(in, 8);
        return false;
    }

    // Decimal: [sign] digits [. digits] [E|D [sign] digits]. The sign does
    // not change whether the value is 0.
    if (in.peek() == u'+' || in.peek() == u'-')
        in.advance();
    std::string numeral;
    bool seenPoint = false;
    bool anyNonZero = false;
    int integerDigits = 0;     // significant digits before the point
    int fractionLeadZeros = 0; // zeros between the point and the first other digit
    for (char16_t ch = in.peek();; ch = in.peek()) {
        if (ch >= u'0' && ch <= u'9') {
            if (ch != u'0' || anyNonZero) {
                if (!seenPoint)
                    ++integerDigits;
                anyNonZero = anyNonZero || ch != u'0';
            } else if (seenPoint) {
                ++fractionLeadZeros;
            }
            numeral += static_cast<char>(ch);
        } else if (ch == u'.' && !seenPoint) {
            seenPoint = true;
            numeral += '.';
        } else {
            break;
        }
        in.advance();
    }
    if (!anyNonZero)
        return false;

    // The exponent, saturated far beyond what a double can hold.
    long exponent = 0;
    const char16_t marker = in.peek();
    if (marker == u'E' || marker == u'e' || marker == u'D' || marker == u'd') {
        in.advance();
        bool negative = false;
        if (in.peek() == u'+' || in.peek() == u'-') {
            negative = in.peek() == u'-';
            in.advance();
        }
        for (char16_t ch = in.peek(); ch >= u'0' && ch <= u'9'; ch = in.peek()) {
            exponent = std::min(exponent * 10 + (ch - u'0'), 1000000L);
            in.advance();
        }
        if (negative)
            exponent = -exponent;
    }
    numeral += 'e';
    numeral += std::to_string(exponent);

    double value = 0;
    const auto [end, status] = std::from_chars(numeral.data(), numeral.data() + numeral.size(), value);
    Q_UNUSED(end);
    if (status == std::errc())
        return value != 0;
    // Out of range: too large is not 0, too small rounds to 0. The decimal
    // magnitude tells which.
    const long magnitude = integerDigits > 0 ? exponent + integerDigits : exponent - fractionLeadZeros;
    return magnitude > 0;
}

QString linkHref(const model::Hyperlink &link)
{
    if (link.kind != model::Hyperlink::Kind::Web && link.kind != model::Hyperlink::Kind::Mail)
        return {};
    QString url = link.target;
    if (!link.location.isEmpty())
        url += u'#' + link.location;
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!model::isOpenableUrl(url)
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto")))
        return {};
    QString href = QString::fromLatin1(parsed.toEncoded());
    href.replace(u'&', QLatin1String("&amp;"));
    href.replace(u'"', QLatin1String("&quot;"));
    href.replace(u'<', QLatin1String("&lt;"));
    href.replace(u'>', QLatin1String("&gt;"));
    return href;
}

CellMarkup::CellMarkup(const model::SheetView &sheet, const GridFrame &frame, const HtmlEnvironment &environment,
                       float tableWidth)
    : m_sheet(sheet), m_frame(frame), m_environment(environment), m_tableWidth(tableWidth)
{
    for (const model::Hyperlink &link : sheet.sheet().hyperlinks) {
        QString href = linkHref(link);
        if (!href.isEmpty())
            m_links.emplace_back(link.range, std::move(href));
    }
}

const QString *CellMarkup::linkOf(int row, int column) const
{
    for (const auto &[range, href] : m_links) {
        if (row >= range.firstRow && row <= range.lastRow && column >= range.firstColumn && column <= range.lastColumn)
            return &href;
    }
    return nullptr;
}

float CellMarkup::blockPixels(int column, int right) const
{
    // Hidden and zero-width columns of the block count too. A block that
    // claims columns past the sheet's last counts only the sheet's.
    const int last = std::min(right, m_sheet.columnCount() - 1);
    float twips = 0;
    for (int k = column; k <= last; ++k)
        twips = static_cast<float>(static_cast<double>(twips) + m_sheet.columnWidthTwips(k));
    return scaledPixels(twips, m_environment.display.TwipsPerPixelX());
}

void CellMarkup::appendAlignment(QString &line, int column, const QString &displayText) const
{
    const ColumnTraits &traits = m_sheet.columnTraits(column);
    const int alignment = traits.alignment;
    if (alignment >= 0 && alignment < static_cast<int>(std::size(kAlignments))) {
        line += kAlignments[alignment];
        return;
    }
    // General alignment: dates to the left, booleans centred, numbers to the right.
    if (traits.valueKind == ColumnTraits::kDateKind)
        return;
    if (traits.valueKind == ColumnTraits::kBooleanKind)
        line += QLatin1StringView(" ALIGN=CENTER");
    else if (IsNumberText(displayText))
        line += QLatin1StringView(" ALIGN=RIGHT");
}

QString CellMarkup::cellText(int row, int column, const QString &displayText)
{
    QString text = displayText;
    // Below the fixed rows a boolean column shows Y for true and nothing for false.
    if (row >= m_frame.headerRowCount && m_sheet.columnTraits(column).valueKind == ColumnTraits::kBooleanKind)
        text = leadingNumberIsNonZero(displayText) ? QStringLiteral("Y") : QString();
    text = HtmlEscapeText(text);

    if (m_frame.treeColumn == column && m_frame.treeStyle > 0) {
        // A subtotal row sets the indentation; the rows below it keep it
        // until the next subtotal row.
        const GridFrame::RowOutline outline = m_frame.outlineOf(row);
        if (outline.total) {
            const int level = outline.level;
            if (level > kMaxTreeLevel)
                throw model::Error(ErrorCode::Overflow, {},
                                   QStringLiteral("Row %1 has outline level %2; at most %3 can be written.")
                                       .arg(row)
                                       .arg(level)
                                       .arg(kMaxTreeLevel));
            m_indentation = level > 0 ? QString(kIndentStep).repeated(level) : QString();
        }
        text.prepend(m_indentation);
    }
    return text;
}

void CellMarkup::appendLine(QString &line, int row, int column, int bottom, int right)
{
    const model::Cell *cell = m_sheet.cellAt(row, column);
    const model::CellFormat &format = m_sheet.formatAt(row, column, cell);
    static const QString kNoText;
    const QString &displayText = cell ? cell->text : kNoText;
    const bool fixed = row < m_frame.headerRowCount || column < m_frame.headerColumnCount;
    const platform::SystemColours &colours = m_environment.colours;

    line += QLatin1StringView("<TD WIDTH=\"");
    line += percentText(blockPixels(column, right) / m_tableWidth);
    line += u'"';

    // A back colour of 0 counts as none of the cell's own.
    const qint32 backColour = model::backColourValue(format);
    if (backColour != 0 || fixed) {
        line += QLatin1StringView(" BGCOLOR=");
        line += HtmlColorText(backColour != 0 ? backColour : m_frame.headerBackColour, colours);
    }

    appendAlignment(line, column, displayText);

    if (fixed) {
        line += QLatin1StringView(" BORDERCOLOR=");
        line += HtmlColorText(m_frame.headerLineColour, colours);
    }

    // The spans count every row and column of the block, hidden ones too.
    if (right > column) {
        line += QLatin1StringView(" COLSPAN=");
        line += QString::number(qint64(right) - column + 1);
    }
    if (bottom > row) {
        line += QLatin1StringView(" ROWSPAN=");
        line += QString::number(qint64(bottom) - row + 1);
    }
    line += u'>';

    // Font: a face only where the cell's font differs from the grid's; a
    // colour of the cell's own, or the header text colour (even 0) in a fixed cell.
    const QString &fontName = format.font.name;
    const bool ownFace = fontName != m_frame.fontName;
    // Black text, explicit or automatic, is 0: it shows black anyway.
    const qint32 textColour = model::colourValue(model::textColourOf(cell, format));
    const bool hasColour = textColour != 0 || fixed;
    const bool hasFont = ownFace || hasColour;
    if (hasFont) {
        line += QLatin1StringView("<FONT");
        if (ownFace) {
            line += QLatin1StringView(" FACE=\"");
            line += fontName;
            line += u'"';
        }
        if (hasColour) {
            line += QLatin1StringView(" COLOR=");
            line += HtmlColorText(textColour != 0 ? textColour : m_frame.headerTextColour, colours);
        }
        line += u'>';
    }

    const bool bold = format.font.bold;
    const bool italic = format.font.italic;
    const bool underline = format.font.underline != model::UnderlineStyle::None;
    if (bold)
        line += QLatin1StringView("<B>");
    if (italic)
        line += QLatin1StringView("<I>");
    if (underline)
        line += QLatin1StringView("<U>");

    // A web or mail link wraps the text in an anchor (cells without one
    // keep the markup as it was).
    const QString *href = displayText.isEmpty() || m_links.empty() ? nullptr : linkOf(row, column);
    if (href) {
        line += QLatin1StringView("<A HREF=\"");
        line += *href;
        line += QLatin1StringView("\">");
    }
    line += cellText(row, column, displayText);
    if (href)
        line += QLatin1StringView("</A>");

    // The style tags close in the order they were opened (<B><I>x</B></I>),
    // as files written before have them.
    if (bold)
        line += QLatin1StringView("</B>");
    if (italic)
        line += QLatin1StringView("</I>");
    if (underline)
        line += QLatin1StringView("</U>");
    if (hasFont)
        line += QLatin1StringView("</FONT>");
    line += QLatin1StringView("</TD>");
}

} // namespace quillary::htmlexport

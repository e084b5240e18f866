/*
 * Turns a header or footer's ampersand codes into runs for its left, centre and right sections,
 * and gives the text a field run shows on one page. HeaderParser walks the string once. Plain
 * characters gather in a pending text buffer, and most codes first flush that buffer as a run in
 * the current formatting before they switch section, change the formatting or add a field run. The
 * parser keeps a pointer to the section being filled and the formatting for the next run, and it
 * resets both when it meets a section code. headerRunText then reads one page's context to turn a
 * field into text.
 */
#include "model/header_footer.h"

#include <QLocale>

namespace quillary::model {

namespace {

class HeaderParser
{
public:
    explicit HeaderParser(const QString &codes) : m_codes(codes) {}

    // When an "&" is the last character, no code follows it, so it joins the text as written. Each
    // handler starts with m_position at the character just after the code letter.
    HeaderFooter parse()
    {
        while (m_position < m_codes.size()) {
            const QChar c = m_codes.at(m_position++);
            if (c != u'&' || m_position >= m_codes.size()) {
                m_text += c;
                continue;
            }
            code(m_codes.at(m_position++));
        }
        // The last pending text is kept here, so "Budget" with no codes at all becomes one centre
        // run.
        flush();
        return std::move(m_result);
    }

private:
    void code(QChar c)
    {
        // Codes are matched without regard to case, so "&l" starts the left section just as "&L"
        // does.
        switch (c.toUpper().unicode()) {
        // This adds to the pending text without a flush, so "R&&D" stays a single run "R&D".
        case u'&': m_text += u'&'; return;
        case u'L': section(m_result.left); return;
        case u'C': section(m_result.centre); return;
        case u'R': section(m_result.right); return;
        case u'P': pageNumber(); return;
        case u'N': field(HeaderField::PageCount); return;
        case u'D': field(HeaderField::Date); return;
        case u'T': field(HeaderField::Time); return;
        case u'F': field(HeaderField::FileName); return;
        case u'Z': field(HeaderField::FilePath); return;
        case u'A': field(HeaderField::SheetName); return;
        case u'G': field(HeaderField::Picture); return;
        case u'B': style([](HeaderRun &r) { r.bold = !r.bold; }); return;
        case u'I': style([](HeaderRun &r) { r.italic = !r.italic; }); return;
        case u'S': style([](HeaderRun &r) { r.strikeOut = !r.strikeOut; }); return;
        case u'O': style([](HeaderRun &r) { r.outline = !r.outline; }); return;
        case u'H': style([](HeaderRun &r) { r.shadow = !r.shadow; }); return;
        case u'U': underline(UnderlineStyle::Single); return;
        case u'E': underline(UnderlineStyle::Double); return;
        // &X toggles superscript and always clears subscript, and &Y does the reverse. A run is
        // therefore never both.
        case u'X':
            style([](HeaderRun &r) {
                r.superscript = !r.superscript;
                r.subscript = false;
            });
            return;
        case u'Y':
            style([](HeaderRun &r) {
                r.subscript = !r.subscript;
                r.superscript = false;
            });
            return;
        case u'"': font(); return;
        // A colour that does not read falls through to the unknown-code path, so "&K12" stays in
        // the text as written.
        case u'K':
            if (colour())
                return;
            break;
        default:
            // Only ASCII digits start a size. Other Unicode digits are kept as text.
            if (c.isDigit() && c.unicode() < 0x80) {
                size(c);
                return;
            }
            break;
        }
        // Not a code we know: the characters stay.
        m_text += u'&';
        m_text += c;
    }

    // No run is made without text, so codes in a row such as "&B&I" add no empty runs. m_text is
    // cleared explicitly because the code does not rely on the state of a moved-from string.
    void flush()
    {
        if (m_text.isEmpty())
            return;
        HeaderRun run = m_format;
        run.text = std::move(m_text);
        m_text.clear();
        m_section->push_back(std::move(run));
    }

    // The formatting is reset here, so "&B&LBold" gives a plain "Bold". A section named a second
    // time keeps its earlier runs and new runs are added after them: "&La&Cb&Lc" gives L 'a' 'c'.
    void section(std::vector<HeaderRun> &target)
    {
        flush();
        m_section = &target;
        m_format = HeaderRun();
    }

    // A field run copies the current formatting and has no text of its own.
    void field(HeaderField kind)
    {
        flush();
        HeaderRun run = m_format;
        run.field = kind;
        m_section->push_back(std::move(run));
    }

    // An offset is read only when a sign is followed by a digit, so "&P+x" gives a page field
    // followed by the text "+x". The loop stops once the offset reaches 100000, so it takes at
    // most six digits and the int cannot overflow.
    void pageNumber()
    {
        field(HeaderField::PageNumber);
        // &P+2, &P-1: an offset added to the page number.
        if (m_position + 1 < m_codes.size() && (m_codes.at(m_position) == u'+' || m_codes.at(m_position) == u'-')
            && isDigit(m_position + 1)) {
            const bool negative = m_codes.at(m_position) == u'-';
            ++m_position;
            int offset = 0;
            while (m_position < m_codes.size() && isDigit(m_position) && offset < 100000)
                offset = offset * 10 + m_codes.at(m_position++).digitValue();
            // back() is the page-number run that field() has just added.
            m_section->back().pageOffset = negative ? -offset : offset;
        }
    }

    // The flush comes before the change, so text written before a code keeps the formatting it
    // had.
    template <class Change> void style(Change change)
    {
        flush();
        change(m_format);
    }

    void underline(UnderlineStyle kind)
    {
        // The same code again turns underlining off, while the other code switches its kind: with
        // single underline on, &E gives double and &U gives none.
        style([kind](HeaderRun &r) { r.underline = r.underline == kind ? UnderlineStyle::None : kind; });
    }

    // &"Name,Style": "-" keeps the font; the style words set bold and italic.
    void font()
    {
        // Without a closing quote, the rest of the string becomes the font spec and parsing ends.
        // "&\"Arial" therefore yields no runs.
        const qsizetype end = m_codes.indexOf(u'"', m_position);
        const QString spec = m_codes.mid(m_position, end < 0 ? -1 : end - m_position);
        m_position = end < 0 ? m_codes.size() : end + 1;
        flush();
        const qsizetype comma = spec.indexOf(u',');
        const QString name = (comma < 0 ? spec : spec.left(comma)).trimmed();
        if (name != QLatin1String("-"))
            m_format.fontName = name;
        if (comma >= 0) {
            // The style words are found as lower-case substrings and set both bold and italic, so
            // "Regular" clears both. A spec without a comma leaves them as they were.
            const QString fontStyle = spec.mid(comma + 1).toLower();
            m_format.bold = fontStyle.contains(QLatin1String("bold")) || fontStyle.contains(QLatin1String("heavy"))
                            || fontStyle.contains(QLatin1String("black"));
            m_format.italic =
                fontStyle.contains(QLatin1String("italic")) || fontStyle.contains(QLatin1String("oblique"));
        }
    }

    // &12: a size in points, one to three digits.
    void size(QChar first)
    {
        // At most two more digits are read, so "&1234" is size 123 followed by the text "4". A
        // size of 0 is read but does not change the formatting.
        int points = first.digitValue();
        for (int i = 0; i < 2 && m_position < m_codes.size() && isDigit(m_position); ++i)
            points = points * 10 + m_codes.at(m_position++).digitValue();
        flush();
        if (points > 0)
            m_format.sizePoints = points;
    }

    // &KRRGGBB; false when six hexadecimal digits do not follow.
    bool colour()
    {
        if (m_position + 6 > m_codes.size())
            return false;
        bool ok = false;
        const uint rgb = m_codes.mid(m_position, 6).toUInt(&ok, 16);
        // Signs are turned away here so that only six hexadecimal digits count as a colour.
        if (!ok || m_codes.mid(m_position, 6).contains(u'+') || m_codes.mid(m_position, 6).contains(u'-'))
            return false;
        m_position += 6;
        flush();
        m_format.colour = Rgb(rgb);
        return true;
    }

    bool isDigit(qsizetype at) const
    {
        const QChar c = m_codes.at(at);
        return c >= u'0' && c <= u'9';
    }

    // This is a reference, so the parser must not outlive the string it reads. parseHeaderFooter
    // uses a temporary parser within the call.
    const QString &m_codes;
    qsizetype m_position = 0;
    HeaderFooter m_result;
    std::vector<HeaderRun> *m_section = &m_result.centre;
    HeaderRun m_format;
    QString m_text;
};

} // namespace

HeaderFooter parseHeaderFooter(const QString &codes)
{
    return HeaderParser(codes).parse();
}

QString headerRunText(const HeaderRun &run, const HeaderContext &context)
{
    switch (run.field) {
    case HeaderField::Text: return run.text;
    // The page number is widened to qint64 before the offset is added, so the sum cannot overflow
    // int. Page 4 with offset +1 shows "5".
    case HeaderField::PageNumber: return QString::number(qint64(context.pageNumber) + run.pageOffset);
    case HeaderField::PageCount: return QString::number(context.pageCount);
    case HeaderField::Date: return QLocale::system().toString(context.printed.date(), QLocale::ShortFormat);
    case HeaderField::Time: return QLocale::system().toString(context.printed.time(), QLocale::ShortFormat);
    case HeaderField::FileName: return context.fileName;
    case HeaderField::FilePath: return context.folder;
    case HeaderField::SheetName: return context.sheetName;
    case HeaderField::Picture: return {};
    }
    // This is reached only for a value that names no enumerator.
    return {};
}

} // namespace quillary::model

/*
 * Splits a format code into sections of tokens in one left-to-right scan. Quoted text, escaped
 * characters, padding and currency text become literal text, which addLiteral merges into one
 * token. Symbols and runs of date letters become tokens through addToken and keep their source
 * text, so a later step can show them as written. Bracketed parts go to readBracket, which sets
 * the section's colour, condition, system format or modified flag, or adds an elapsed-time token;
 * a ';' starts the next section.
 */
#include "numfmt/format_parser.h"

#include "model/default_palette.h"

namespace quillary::numfmt {

namespace {

// The long date and the time format of an en-US system, which [$-F800] and
// [$-F400] stand for: a workbook saved with "Wednesday, March 15, 2023"
// shows the reader's own long date, whatever the code after the tag says.
constexpr QStringView kSystemLongDate = u"dddd, mmmm d, yyyy";
// NumberFormat::parse reads these as codes of their own and gives their tokens to the section in
// place of the written ones, so the code after the tag never shows.
constexpr QStringView kSystemTime = u"h:mm:ss AM/PM";

struct NamedColour
{
    const char *name;
    model::Rgb rgb;
};
// Matched exactly against the lowercased bracket content, so "[RED]" and "[Red]" both match but
// "[Red ]" does not.
constexpr NamedColour kNamedColours[] = {{"black", 0x000000},   {"white", 0xFFFFFF}, {"red", 0xFF0000},
                                         {"green", 0x00FF00},   {"blue", 0x0000FF},  {"yellow", 0xFFFF00},
                                         {"magenta", 0xFF00FF}, {"cyan", 0x00FFFF}};

void addLiteral(Section &section, QStringView text)
{
    if (text.isEmpty())
        return;
    // Consecutive literal pieces share one token: a quoted ab followed by \c gives the single
    // literal "abc".
    if (!section.tokens.empty() && section.tokens.back().kind == Kind::Literal) {
        section.tokens.back().text.append(text);
        return;
    }
    Token token;
    token.kind = Kind::Literal;
    token.text = text.toString();
    section.tokens.push_back(std::move(token));
}

// Reads what stands between [ and ]: a colour, a condition, a currency and
// locale ([$€-407]), or an elapsed-time unit ([h], [mm], [ss]). Anything else
// (calendar and numeral-system tags) does not change what we show.
void readBracket(Section &section, QStringView content)
{
    if (content.isEmpty())
        return;
    const QString lower = content.toString().toLower();
    // Every bracket except a currency sets modified, including colours, conditions, elapsed units
    // and unknown tags. NumberFormat::parse gives a section with no tokens but such a bracket a
    // General token.
    if (content.front() != u'$')
        section.modified = true;
    for (const NamedColour &colour : kNamedColours) {
        if (lower == QLatin1String(colour.name)) {
            section.colour = colour.rgb;
            return;
        }
    }
    // ColorN picks entry N-1 of the default palette. An N outside 1 to the palette size, or no
    // number at all, leaves the colour unchanged and the bracket otherwise ignored.
    if (lower.startsWith(QLatin1String("color"))) {
        bool ok = false;
        const int index = lower.mid(5).toInt(&ok);
        if (ok && index >= 1 && index <= static_cast<int>(model::kDefaultPalette.size()))
            section.colour = model::kDefaultPalette[static_cast<std::size_t>(index - 1)];
        return;
    }
    const QChar first = content.front();
    if (first == u'<' || first == u'>' || first == u'=') {
        Condition condition;
        // Two-character operators are tested before their one-character prefixes, so "<=" is not
        // read as "<". A lone '=' sets no op and leaves Condition's default.
        qsizetype operatorLength = 1;
        if (content.startsWith(u"<=")) {
            condition.op = ConditionOp::LessEqual;
            operatorLength = 2;
        } else if (content.startsWith(u">=")) {
            condition.op = ConditionOp::GreaterEqual;
            operatorLength = 2;
        } else if (content.startsWith(u"<>")) {
            condition.op = ConditionOp::NotEqual;
            operatorLength = 2;
        } else if (first == u'<') {
            condition.op = ConditionOp::Less;
        } else if (first == u'>') {
            condition.op = ConditionOp::Greater;
        }
        bool ok = false;
        // The limit is whatever follows the operator, trimmed: "[<=-5]" gives LessEqual with -5. A
        // limit that does not parse leaves the section without a condition.
        condition.limit = content.mid(operatorLength).trimmed().toDouble(&ok);
        if (ok)
            section.condition = condition;
        return;
    }
    if (first == u'$') {
        // [$<currency text>-<locale id>]: the text shows, the locale is ignored
        // except for the two ids that stand for the system's own formats.
        const qsizetype dash = content.indexOf(u'-', 1);
        addLiteral(section, content.mid(1, dash < 0 ? content.size() - 1 : dash - 1));
        const QStringView locale = dash < 0 ? QStringView() : content.mid(dash + 1);
        if (locale.compare(u"F800", Qt::CaseInsensitive) == 0 || locale.compare(u"x-sysdate", Qt::CaseInsensitive) == 0)
            section.systemFormat = kSystemLongDate;
        else if (locale.compare(u"F400", Qt::CaseInsensitive) == 0
                 || locale.compare(u"x-systime", Qt::CaseInsensitive) == 0)
            section.systemFormat = kSystemTime;
        return;
    }
    const QChar unit = first.toLower();
    // An elapsed unit needs every character to be the same letter in either case: "[hh]" adds
    // ElapsedHour with count 2, while "[hm]" adds nothing.
    if (unit == u'h' || unit == u'm' || unit == u's') {
        for (const QChar c : content) {
            if (c.toLower() != unit)
                return;
        }
        const Kind kind = unit == u'h' ? Kind::ElapsedHour : unit == u'm' ? Kind::ElapsedMinute : Kind::ElapsedSecond;
        addToken(section, kind, content, 0, 0, static_cast<int>(content.size()));
    }
}

// Where the run of the letter at `at` (in either case) ends.
qsizetype endOfRun(QStringView text, qsizetype at)
{
    // `at` must lie inside `text`; letters are compared case-insensitively, so "Mm" is one run of
    // two.
    const QChar letter = text[at].toLower();
    qsizetype end = at + 1;
    while (end < text.size() && text[end].toLower() == letter)
        ++end;
    return end;
}

bool startsWithNoCase(QStringView text, qsizetype at, QLatin1String word)
{
    return text.mid(at).startsWith(word, Qt::CaseInsensitive);
}

} // namespace

void addToken(Section &section, Kind kind, QStringView source, char16_t ch, char16_t ch2, int count)
{
    Token token;
    token.kind = kind;
    token.ch = ch;
    token.ch2 = ch2;
    token.count = count;
    // The source text is kept so that a later step can turn the token into a literal that shows as
    // written.
    token.text = source.toString();
    section.tokens.push_back(std::move(token));
}

bool readSections(QStringView code, std::vector<Section> &sections)
{
    constexpr std::size_t kMaxSections = 4;
    // A first section is always opened, so even an empty code yields one. The vector is appended
    // to, not cleared.
    sections.emplace_back();
    const qsizetype length = code.size();
    qsizetype i = 0;
    while (i < length) {
        Section &section = sections.back();
        const char16_t c = code[i].unicode();
        switch (c) {
        case u'"': {
            const qsizetype close = code.indexOf(u'"', i + 1);
            // An unclosed quote makes the whole code unreadable. An empty pair of quotes adds
            // nothing.
            if (close < 0)
                return false;
            addLiteral(section, code.mid(i + 1, close - i - 1));
            i = close + 1;
            break;
        }
        case u'\\':
            // A backslash at the very end shows nothing: i moves past the end and the loop stops.
            if (i + 1 < length)
                addLiteral(section, code.mid(i + 1, 1));
            i += 2;
            break;
        case u'_':
            // Padding the width of the next character: one space.
            if (i + 1 < length)
                addLiteral(section, u" ");
            i += 2;
            break;
        case u'*':
            // Fill to the column width: there is no width here, so nothing.
            i += 2;
            break;
        case u'[': {
            const qsizetype close = code.indexOf(u']', i + 1);
            if (close < 0)
                return false;
            readBracket(section, code.mid(i + 1, close - i - 1));
            i = close + 1;
            break;
        }
        case u';':
            // A fifth section makes the code unreadable. Empty sections, as in "0;;", are kept.
            if (sections.size() == kMaxSections)
                return false;
            sections.emplace_back();
            ++i;
            break;
        case u'0':
        case u'#':
        // The placeholder character goes into ch, which later steps use to tell '0', '#' and '?'
        // apart.
        case u'?': addToken(section, Kind::Placeholder, code.mid(i++, 1), c); break;
        case u'.': addToken(section, Kind::Point, code.mid(i++, 1)); break;
        case u',': addToken(section, Kind::Comma, code.mid(i++, 1)); break;
        case u'%': addToken(section, Kind::Percent, code.mid(i++, 1)); break;
        case u'/': addToken(section, Kind::Slash, code.mid(i++, 1)); break;
        case u'@': addToken(section, Kind::At, code.mid(i++, 1)); break;
        case u'E':
        case u'e':
            if (i + 1 < length && (code[i + 1] == u'+' || code[i + 1] == u'-')) {
                // ch holds the letter and ch2 the sign.
                addToken(section, Kind::Exponent, code.mid(i, 2), c, code[i + 1].unicode());
                i += 2;
            } else {
                // The year of the era: without era calendars, the full year.
                const qsizetype end = endOfRun(code, i);
                // An e without a sign starts a year run; count 4 makes it show like yyyy, whatever
                // the run's length.
                addToken(section, Kind::Year, code.mid(i, end - i), 0, 0, 4);
                i = end;
            }
            break;
        case u'G':
        case u'g':
            // Tested before the era run, so "General" in any case becomes one token.
            if (startsWithNoCase(code, i, QLatin1String("general"))) {
                addToken(section, Kind::General, code.mid(i, 7));
                i += 7;
            } else {
                const qsizetype end = endOfRun(code, i);
                addToken(section, Kind::Era, code.mid(i, end - i));
                i = end;
            }
            break;
        case u'A':
        case u'a':
            if (startsWithNoCase(code, i, QLatin1String("am/pm"))) {
                addToken(section, Kind::AmPm, code.mid(i, 5));
                i += 5;
            } else if (startsWithNoCase(code, i, QLatin1String("a/p"))) {
                // ch and ch2 keep the case of the a and of the p as written, for example in "A/p".
                addToken(section, Kind::AP, code.mid(i, 3), c, code[i + 2].unicode());
                i += 3;
            } else {
                // An 'a' that starts neither form is an ordinary literal.
                addLiteral(section, code.mid(i++, 1));
            }
            break;
        case u'y':
        case u'Y':
        case u'm':
        case u'M':
        case u'd':
        case u'D':
        case u'h':
        case u'H':
        case u's':
        case u'S': {
            const QChar letter = QChar(c).toLower();
            const qsizetype end = endOfRun(code, i);
            const Kind kind = letter == u'y'   ? Kind::Year
                              : letter == u'm' ? Kind::Month
                              : letter == u'd' ? Kind::Day
                              : letter == u'h' ? Kind::Hour
                                               : Kind::Second;
            // count is the run length, so "mmm" is a Month token with count 3; compileDate uses it
            // to tell minutes from months.
            addToken(section, kind, code.mid(i, end - i), 0, 0, static_cast<int>(end - i));
            i = end;
            break;
        }
        default:
            // Digits 1–9 become DigitChar with the digit in ch, which fraction detection uses; '0'
            // is always a placeholder.
            if (c >= u'1' && c <= u'9')
                addToken(section, Kind::DigitChar, code.mid(i, 1), c);
            else
                addLiteral(section, code.mid(i, 1));
            ++i;
            break;
        }
    }
    return true;
}

} // namespace quillary::numfmt

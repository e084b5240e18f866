#include "numfmt/number_format.h"

#include "model/default_palette.h"
#include "numfmt/decimal_digits.h"

#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quillary::numfmt {

namespace {

// The long date and the time format of an en-US system, which [$-F800] and
// [$-F400] stand for: a workbook saved with "Wednesday, March 15, 2023"
// shows the reader's own long date, whatever the code after the tag says.
constexpr QStringView kSystemLongDate = u"dddd, mmmm d, yyyy";
constexpr QStringView kSystemTime = u"h:mm:ss AM/PM";

// What a cell shows when its value cannot be shown in the format (negative
// or too large dates): the column filled with number signs.
constexpr char16_t kNotShowable[] = u"########";

// 10000-01-01 in the 1900 date system: the first serial no date format can show.
constexpr double kFirstSerialPastDates = 2958466.0;
// Days from 1900-01-00 to 1904-01-01: serial 0 of the 1904 date system.
constexpr int kDays1904 = 1462;

constexpr const char *kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
constexpr const char *kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

struct NamedColour
{
    const char *name;
    model::Rgb rgb;
};
constexpr NamedColour kNamedColours[] = {{"black", 0x000000},   {"white", 0xFFFFFF}, {"red", 0xFF0000},
                                         {"green", 0x00FF00},   {"blue", 0x0000FF},  {"yellow", 0xFFFF00},
                                         {"magenta", 0xFF00FF}, {"cyan", 0x00FFFF}};

// Collects a formatted value without a heap allocation for short results.
class Output
{
public:
    void put(char16_t c) { m_buffer.append(c); }
    void put(QStringView text) { m_buffer.append(text.utf16(), text.size()); }
    void putLatin1(const char *text)
    {
        while (*text)
            m_buffer.append(static_cast<char16_t>(*text++));
    }
    void putLatin1(const char *text, qsizetype length)
    {
        for (qsizetype i = 0; i < length; ++i)
            m_buffer.append(static_cast<char16_t>(text[i]));
    }
    // `value` >= 0, padded with zeros to `minDigits`.
    void putNumber(std::int64_t value, int minDigits)
    {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0 && count < 20);
        for (int i = count; i < minDigits; ++i)
            m_buffer.append(u'0');
        while (count > 0)
            m_buffer.append(static_cast<char16_t>(digits[--count]));
    }
    QString toString() const { return QString(reinterpret_cast<const QChar *>(m_buffer.constData()), m_buffer.size()); }

private:
    QVarLengthArray<char16_t, 64> m_buffer;
};

// ---------------------------------------------------------------------------
// General: at most 11 characters (a minus sign not counted), as a cell of a
// default width shows a number. Whole numbers of up to 11 digits show as
// they are, larger ones in scientific with up to six significant digits
// ("1.23457E+11"); fractions are rounded to fit ("0.333333333",
// "123456.7891"). Below one the fixed form ("0.000012345") is kept while it
// shows as many significant digits as scientific would ("1.23457E-05" for
// 0.00001234567). Trailing zeros never show. A narrower cell shows fewer
// characters by the same rule (`width`).

// `value` in scientific: d.dddddE+XX in `width` characters (at least one
// digit), fewer decimals for a three-digit exponent.
DecimalDigits generalMantissa(const DecimalDigits &value, int &exponent, int width)
{
    DecimalDigits mantissa = value;
    exponent = value.pointPosition() - 1;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int exponentDigits = std::abs(exponent) >= 100 ? 3 : 2;
        // 1 + 1 + decimals + 2 + exponentDigits characters.
        const int decimals = std::max(0, width - 4 - exponentDigits);
        mantissa = value;
        mantissa.roundToSignificant(decimals + 1);
        exponent = mantissa.pointPosition() - 1;
        if ((std::abs(exponent) >= 100 ? 3 : 2) == exponentDigits)
            break;
    }
    return mantissa;
}

void putGeneralScientific(Output &out, const DecimalDigits &mantissa, int exponent)
{
    out.put(static_cast<char16_t>(mantissa.digitAt(0)));
    if (mantissa.significantCount() > 1) {
        out.put(u'.');
        for (int i = 1; i < mantissa.significantCount(); ++i)
            out.put(static_cast<char16_t>(mantissa.digitAt(i)));
    }
    out.put(u'E');
    out.put(exponent < 0 ? u'-' : u'+');
    out.putNumber(std::abs(exponent), 2);
}

void putGeneral(Output &out, double value, int width)
{
    if (!std::isfinite(value)) {
        out.putLatin1("#NUM!");
        return;
    }
    if (value < 0)
        out.put(u'-');
    const double magnitude = std::fabs(value);
    if (magnitude < std::pow(10.0, width) && magnitude == std::floor(magnitude)) {
        out.putNumber(static_cast<std::int64_t>(magnitude), 1);
        return;
    }
    const DecimalDigits digits = DecimalDigits::fromDouble(magnitude);
    const int point = digits.pointPosition();
    int exponent = 0;
    if (point <= width) {
        DecimalDigits fixed = digits;
        // Integer digits, the point and as many decimals as still fit.
        const int decimals = std::max(0, point >= 1 ? width - 1 - point : width - 2);
        fixed.roundToDecimals(decimals);
        bool useFixed = fixed.pointPosition() <= width;
        if (useFixed && point < 1)
            useFixed = fixed.significantCount() >= generalMantissa(digits, exponent, width).significantCount();
        if (useFixed) {
            const int integerDigits = fixed.integerDigitCount();
            if (integerDigits == 0)
                out.put(u'0');
            for (int p = integerDigits - 1; p >= 0; --p)
                out.put(static_cast<char16_t>(fixed.integerDigit(p)));
            int shownDecimals = 0;
            for (int i = 0; i < decimals; ++i) {
                if (fixed.fractionDigit(i) != '0')
                    shownDecimals = i + 1;
            }
            if (shownDecimals > 0) {
                out.put(u'.');
                for (int i = 0; i < shownDecimals; ++i)
                    out.put(static_cast<char16_t>(fixed.fractionDigit(i)));
            }
            return;
        }
    }
    const DecimalDigits mantissa = generalMantissa(digits, exponent, width);
    putGeneralScientific(out, mantissa, exponent);
}

// ---------------------------------------------------------------------------
// Tokens of a format code.

enum class Kind : quint8 {
    Nothing,
    Literal, // text; ch2 != 0: between a fraction's whole part and numerator
    // As read, before a section knows what it is.
    Placeholder, // ch: '0', '#' or '?'
    Point,       // ch2 != 0: first the integer digits, for a code with no integer placeholders
    Comma,
    Percent,
    Exponent, // ch: 'E' or 'e', ch2: '+' or '-'
    Slash,
    DigitChar, // ch: '1'...'9' (a fixed denominator or a literal)
    At,
    General,
    Year,   // count
    Month,  // count
    Day,    // count
    Hour,   // count
    Minute, // count (a Month token after an hour or before seconds)
    Second, // count
    ElapsedHour,
    ElapsedMinute,
    ElapsedSecond,
    AmPm,
    AP,  // ch: the letter for AM, ch2: for PM
    Era, // g, gg, ggg: the era's name, which the Gregorian calendar has not
    // Roles in a number section.
    IntegerDigit, // ch: placeholder, count: place from the right, ch2 != 0: leftmost
    DecimalDigit, // ch: placeholder, count: place after the point
    ExponentPart, // ch/ch2 as Exponent, text: the exponent's placeholders
    Fraction,     // text: numerator placeholders, text2: denominator placeholders (or fixed)
    GeneralNumber,
    // Role in a date section.
    FractionalSeconds, // count
};

struct Token
{
    Kind kind = Kind::Literal;
    char16_t ch = 0;
    char16_t ch2 = 0;
    int count = 0;
    QString text;  // literal text, or the code's characters when the token falls back to a literal
    QString text2; // Fraction: the denominator's placeholders
};

enum class ConditionOp : quint8 { Less, LessEqual, Greater, GreaterEqual, Equal, NotEqual };

struct Condition
{
    ConditionOp op = ConditionOp::Equal;
    double limit = 0.0;

    bool holds(double value) const
    {
        switch (op) {
        case ConditionOp::Less: return value < limit;
        case ConditionOp::LessEqual: return value <= limit;
        case ConditionOp::Greater: return value > limit;
        case ConditionOp::GreaterEqual: return value >= limit;
        case ConditionOp::Equal: return value == limit;
        case ConditionOp::NotEqual: return value != limit;
        }
        return false;
    }
};

enum class SectionType : quint8 { Number, Date, Text };

struct Section
{
    std::vector<Token> tokens;
    std::optional<model::Rgb> colour;
    std::optional<Condition> condition;
    SectionType type = SectionType::Number;
    bool modified = false; // a colour, condition or other bracket besides [$...]
    // [$-F800] or [$-F400]: the section shows the system's long date or time
    // format instead of the code written after the tag.
    QStringView systemFormat;

    // Number sections.
    int integerPlaces = 0;
    int decimalPlaces = 0;
    bool grouping = false;
    int pointShift = 0;          // +2 per %, -3 per scaling comma
    bool integerAtPoint = false; // no integer placeholders: the point brings the integer digits
    bool scientific = false;
    bool fraction = false;
    std::int64_t fixedDenominator = 0;
    int denominatorPlaces = 0;

    // Date sections.
    int fractionalSecondDigits = 0;
    bool twelveHour = false;
};

bool isDateKind(Kind kind)
{
    switch (kind) {
    case Kind::Year:
    case Kind::Month:
    case Kind::Day:
    case Kind::Hour:
    case Kind::Minute:
    case Kind::Second:
    case Kind::ElapsedHour:
    case Kind::ElapsedMinute:
    case Kind::ElapsedSecond:
    case Kind::AmPm:
    case Kind::AP:
    case Kind::FractionalSeconds: return true;
    default: return false;
    }
}

void addLiteral(Section &section, QStringView text)
{
    if (text.isEmpty())
        return;
    if (!section.tokens.empty() && section.tokens.back().kind == Kind::Literal) {
        section.tokens.back().text.append(text);
        return;
    }
    Token token;
    token.kind = Kind::Literal;
    token.text = text.toString();
    section.tokens.push_back(std::move(token));
}

void addToken(Section &section, Kind kind, QStringView source, char16_t ch = 0, char16_t ch2 = 0, int count = 0)
{
    Token token;
    token.kind = kind;
    token.ch = ch;
    token.ch2 = ch2;
    token.count = count;
    token.text = source.toString();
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
    if (content.front() != u'$')
        section.modified = true;
    for (const NamedColour &colour : kNamedColours) {
        if (lower == QLatin1String(colour.name)) {
            section.colour = colour.rgb;
            return;
        }
    }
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

// Splits a code into sections of tokens. Returns false for a code whose
// structure cannot be read: an unclosed quote or bracket, or more than the
// four sections a code may have.
bool readSections(QStringView code, std::vector<Section> &sections)
{
    constexpr std::size_t kMaxSections = 4;
    sections.emplace_back();
    const qsizetype length = code.size();
    qsizetype i = 0;
    while (i < length) {
        Section &section = sections.back();
        const char16_t c = code[i].unicode();
        switch (c) {
        case u'"': {
            const qsizetype close = code.indexOf(u'"', i + 1);
            if (close < 0)
                return false;
            addLiteral(section, code.mid(i + 1, close - i - 1));
            i = close + 1;
            break;
        }
        case u'\\':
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
            if (sections.size() == kMaxSections)
                return false;
            sections.emplace_back();
            ++i;
            break;
        case u'0':
        case u'#':
        case u'?': addToken(section, Kind::Placeholder, code.mid(i++, 1), c); break;
        case u'.': addToken(section, Kind::Point, code.mid(i++, 1)); break;
        case u',': addToken(section, Kind::Comma, code.mid(i++, 1)); break;
        case u'%': addToken(section, Kind::Percent, code.mid(i++, 1)); break;
        case u'/': addToken(section, Kind::Slash, code.mid(i++, 1)); break;
        case u'@': addToken(section, Kind::At, code.mid(i++, 1)); break;
        case u'E':
        case u'e':
            if (i + 1 < length && (code[i + 1] == u'+' || code[i + 1] == u'-')) {
                addToken(section, Kind::Exponent, code.mid(i, 2), c, code[i + 1].unicode());
                i += 2;
            } else {
                // The year of the era: without era calendars, the full year.
                const qsizetype end = endOfRun(code, i);
                addToken(section, Kind::Year, code.mid(i, end - i), 0, 0, 4);
                i = end;
            }
            break;
        case u'G':
        case u'g':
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
                addToken(section, Kind::AP, code.mid(i, 3), c, code[i + 2].unicode());
                i += 3;
            } else {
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
            addToken(section, kind, code.mid(i, end - i), 0, 0, static_cast<int>(end - i));
            i = end;
            break;
        }
        default:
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

void makeLiteral(Token &token)
{
    token.kind = Kind::Literal;
    token.ch = 0;
    token.ch2 = 0;
}

// Joins neighbouring literals and drops tokens that show nothing.
void tidy(std::vector<Token> &tokens)
{
    std::vector<Token> result;
    result.reserve(tokens.size());
    for (Token &token : tokens) {
        if (token.kind == Kind::Nothing || (token.kind == Kind::Literal && token.text.isEmpty()))
            continue;
        if (token.kind == Kind::Literal && !result.empty() && result.back().kind == Kind::Literal
            && result.back().ch2 == token.ch2)
            result.back().text.append(token.text);
        else
            result.push_back(std::move(token));
    }
    tokens = std::move(result);
}

// m and mm mean minutes right after an hour or right before seconds
// (separators between them do not count); otherwise they mean the month.
void resolveMinutes(std::vector<Token> &tokens)
{
    const int count = static_cast<int>(tokens.size());
    for (int i = 0; i < count; ++i) {
        Token &token = tokens[static_cast<std::size_t>(i)];
        if (token.kind != Kind::Month || token.count > 2)
            continue;
        bool minute = false;
        for (int j = i - 1; j >= 0; --j) {
            const Kind kind = tokens[static_cast<std::size_t>(j)].kind;
            if (isDateKind(kind)) {
                minute = kind == Kind::Hour || kind == Kind::ElapsedHour;
                break;
            }
        }
        if (!minute) {
            for (int j = i + 1; j < count; ++j) {
                const Kind kind = tokens[static_cast<std::size_t>(j)].kind;
                if (isDateKind(kind)) {
                    minute = kind == Kind::Second || kind == Kind::ElapsedSecond;
                    break;
                }
            }
        }
        if (minute)
            token.kind = Kind::Minute;
    }
}

void compileDate(Section &section)
{
    auto &tokens = section.tokens;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        Token &token = tokens[i];
        switch (token.kind) {
        case Kind::Point: {
            // ".0", ".00", ".000" after seconds: tenths, hundredths, thousandths.
            std::size_t zeros = 0;
            while (i + 1 + zeros < tokens.size() && tokens[i + 1 + zeros].kind == Kind::Placeholder
                   && tokens[i + 1 + zeros].ch == u'0')
                ++zeros;
            makeLiteral(token);
            if (zeros > 0) {
                const int digits = static_cast<int>(std::min<std::size_t>(zeros, 3));
                Token &first = tokens[i + 1];
                first.kind = Kind::FractionalSeconds;
                first.count = digits;
                for (std::size_t z = 1; z < zeros; ++z) {
                    if (z < 3)
                        tokens[i + 1 + z].kind = Kind::Nothing;
                    else
                        makeLiteral(tokens[i + 1 + z]);
                }
                section.fractionalSecondDigits = std::max(section.fractionalSecondDigits, digits);
                i += zeros;
            }
            break;
        }
        case Kind::AmPm:
        case Kind::AP: section.twelveHour = true; break;
        case Kind::Era: token.kind = Kind::Nothing; break;
        case Kind::Placeholder:
        case Kind::Comma:
        case Kind::Percent:
        case Kind::Exponent:
        case Kind::Slash:
        case Kind::DigitChar:
        case Kind::At:
        case Kind::General: makeLiteral(token); break;
        default: break;
        }
    }
    resolveMinutes(tokens);
    tidy(tokens);
}

void compileText(Section &section)
{
    for (Token &token : section.tokens) {
        if (token.kind == Kind::General)
            token.kind = Kind::At;
        else if (token.kind != Kind::At && token.kind != Kind::Literal)
            makeLiteral(token);
    }
    tidy(section.tokens);
}

// What is left after the roles are given out shows as written, or not at all.
void compileNumberTail(Section &section)
{
    for (Token &token : section.tokens) {
        switch (token.kind) {
        case Kind::Placeholder:
        case Kind::At: token.kind = Kind::Nothing; break;
        case Kind::DigitChar:
        case Kind::Slash:
        case Kind::Comma:
        case Kind::Exponent:
        case Kind::Era: makeLiteral(token); break;
        case Kind::General: token.kind = Kind::GeneralNumber; break;
        default: break;
        }
    }
    tidy(section.tokens);
}

void compileNumber(Section &section)
{
    auto &t = section.tokens;
    const int n = static_cast<int>(t.size());
    auto at = [&t](int index) -> Token & { return t[static_cast<std::size_t>(index)]; };
    auto isPlaceholder = [&](int index) { return index >= 0 && index < n && at(index).kind == Kind::Placeholder; };
    // Placeholders before each token, so that the checks below stay linear
    // in the length of the code.
    std::vector<int> placeholdersBefore(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 0; i < n; ++i)
        placeholdersBefore[static_cast<std::size_t>(i) + 1] =
            placeholdersBefore[static_cast<std::size_t>(i)] + (isPlaceholder(i) ? 1 : 0);
    auto anyPlaceholder = [&](int from, int to) {
        from = std::clamp(from, 0, n);
        to = std::clamp(to, from, n);
        return placeholdersBefore[static_cast<std::size_t>(to)] > placeholdersBefore[static_cast<std::size_t>(from)];
    };

    // E+/E- counts when digits stand before it and its own digits follow.
    int exponentAt = -1;
    for (int i = 0; i < n; ++i) {
        if (at(i).kind != Kind::Exponent)
            continue;
        if (exponentAt < 0 && anyPlaceholder(0, i) && isPlaceholder(i + 1))
            exponentAt = i;
        else
            makeLiteral(at(i));
    }
    const int numberEnd = exponentAt >= 0 ? exponentAt : n;

    int pointAt = -1;
    for (int i = 0; i < n; ++i) {
        if (at(i).kind != Kind::Point)
            continue;
        if (pointAt < 0 && i < numberEnd)
            pointAt = i;
        else
            makeLiteral(at(i));
    }

    // A fraction: digits, '/', then digits or a fixed denominator ("# ?/8").
    int numeratorAt = -1;
    int slashAt = -1;
    if (exponentAt < 0 && pointAt < 0) {
        for (int i = 1; i + 1 < n; ++i) {
            if (at(i).kind == Kind::Slash && isPlaceholder(i - 1)
                && (isPlaceholder(i + 1) || at(i + 1).kind == Kind::DigitChar)) {
                slashAt = i;
                numeratorAt = i - 1;
                while (isPlaceholder(numeratorAt - 1))
                    --numeratorAt;
                break;
            }
        }
    }
    const int integerEnd = numeratorAt >= 0 ? numeratorAt : pointAt >= 0 ? pointAt : numberEnd;
    const int decimalEnd = numberEnd;

    // Commas between integer digits group thousands; commas right after the
    // last digit of a part divide by 1000 each ("#,##0," shows thousands);
    // commas between decimals do nothing.
    int scalingCommas = 0;
    int previous = -1; // the last token before `i` that is no comma
    for (int i = 0; i < n; ++i) {
        if (at(i).kind != Kind::Comma) {
            previous = i;
            continue;
        }
        int partStart = -1;
        int partEnd = -1;
        if (i < integerEnd) {
            partStart = 0;
            partEnd = integerEnd;
        } else if (pointAt >= 0 && i > pointAt && i < decimalEnd) {
            partStart = pointAt + 1;
            partEnd = decimalEnd;
        }
        if (partStart < 0) {
            makeLiteral(at(i));
            previous = i;
            continue;
        }
        const bool digitsAfter = anyPlaceholder(i + 1, partEnd);
        if (anyPlaceholder(partStart, i) && digitsAfter) {
            // Between integer digits: grouping; between decimals: nothing.
            if (i < integerEnd)
                section.grouping = true;
            at(i).kind = Kind::Nothing;
        } else if (previous >= partStart && isPlaceholder(previous) && !digitsAfter) {
            ++scalingCommas;
            at(i).kind = Kind::Nothing;
        } else {
            makeLiteral(at(i));
            previous = i;
        }
    }

    int percents = 0;
    for (int i = 0; i < n; ++i) {
        if (at(i).kind == Kind::Percent) {
            ++percents;
            makeLiteral(at(i));
        }
    }
    section.pointShift = 2 * percents - 3 * scalingCommas;

    // Integer placeholders, numbered from the right.
    std::vector<int> integerTokens;
    for (int i = 0; i < integerEnd; ++i) {
        if (at(i).kind == Kind::Placeholder)
            integerTokens.push_back(i);
    }
    section.integerPlaces = static_cast<int>(integerTokens.size());
    for (std::size_t k = 0; k < integerTokens.size(); ++k) {
        Token &token = at(integerTokens[k]);
        token.kind = Kind::IntegerDigit;
        token.count = section.integerPlaces - 1 - static_cast<int>(k);
        token.ch2 = k == 0 ? 1 : 0;
    }

    if (pointAt >= 0) {
        for (int i = pointAt + 1; i < decimalEnd; ++i) {
            if (at(i).kind == Kind::Placeholder) {
                at(i).kind = Kind::DecimalDigit;
                at(i).count = section.decimalPlaces++;
            }
        }
        // ".00" still shows the integer digits of 12.5: "12.50".
        section.integerAtPoint = section.integerPlaces == 0 && exponentAt < 0;
        at(pointAt).ch2 = section.integerAtPoint ? 1 : 0;
    }

    if (exponentAt >= 0) {
        section.scientific = true;
        Token &exponent = at(exponentAt);
        exponent.kind = Kind::ExponentPart;
        exponent.text.clear();
        for (int i = exponentAt + 1; isPlaceholder(i); ++i) {
            exponent.text.append(QChar(at(i).ch));
            at(i).kind = Kind::Nothing;
        }
    }

    if (slashAt >= 0) {
        section.fraction = true;
        Token &fraction = at(numeratorAt);
        QString numerator;
        for (int i = numeratorAt; i < slashAt; ++i) {
            numerator.append(QChar(at(i).ch));
            if (i != numeratorAt)
                at(i).kind = Kind::Nothing;
        }
        QString denominator;
        int i = slashAt + 1;
        if (at(i).kind == Kind::DigitChar) {
            std::int64_t fixed = 0;
            for (; i < n && (at(i).kind == Kind::DigitChar || (isPlaceholder(i) && at(i).ch == u'0')); ++i) {
                if (fixed < 100000000)
                    fixed = fixed * 10 + (at(i).ch - u'0');
                denominator.append(QChar(at(i).ch));
                at(i).kind = Kind::Nothing;
            }
            section.fixedDenominator = fixed;
        } else {
            for (; isPlaceholder(i); ++i) {
                denominator.append(QChar(at(i).ch));
                at(i).kind = Kind::Nothing;
            }
        }
        section.denominatorPlaces = static_cast<int>(denominator.size());
        if (!integerTokens.empty()) {
            // What separates the whole part from the fraction belongs to the
            // fraction: it goes with it when a whole number hides the fraction.
            for (int j = integerTokens.back() + 1; j < numeratorAt; ++j) {
                if (at(j).kind == Kind::Literal)
                    at(j).ch2 = 1;
            }
        }
        at(slashAt).kind = Kind::Nothing;
        fraction.kind = Kind::Fraction;
        fraction.text = numerator;
        fraction.text2 = denominator;
    }
    compileNumberTail(section);
}

// ---------------------------------------------------------------------------
// Rendering.

// Digits right-aligned over placeholders: '0' shows a zero where the number
// has no digit, '?' a space, '#' nothing; digits beyond the placeholders
// all show.
void putRightAligned(Output &out, const DecimalDigits &digits, QStringView placeholders)
{
    const int places = static_cast<int>(placeholders.size());
    const int count = digits.integerDigitCount();
    for (int p = count - 1; p >= places; --p)
        out.put(static_cast<char16_t>(digits.integerDigit(p)));
    for (int k = 0; k < places; ++k) {
        const int p = places - 1 - k;
        if (p < count)
            out.put(static_cast<char16_t>(digits.integerDigit(p)));
        else if (placeholders[k] == u'0')
            out.put(u'0');
        else if (placeholders[k] == u'?')
            out.put(u' ');
    }
}

void putIntegerDigit(Output &out, const Token &token, const DecimalDigits &digits, bool grouping)
{
    const int place = token.count;
    const int count = digits.integerDigitCount();
    if (token.ch2 != 0) {
        // The leftmost placeholder takes every digit the others have no room for.
        for (int p = count - 1; p > place; --p) {
            out.put(static_cast<char16_t>(digits.integerDigit(p)));
            if (grouping && p % 3 == 0)
                out.put(u',');
        }
    }
    bool shown = true;
    if (place < count)
        out.put(static_cast<char16_t>(digits.integerDigit(place)));
    else if (token.ch == u'0')
        out.put(u'0');
    else {
        shown = false;
        if (token.ch == u'?')
            out.put(u' ');
    }
    if (grouping && place > 0 && place % 3 == 0) {
        // Where '?' shows a space, so does the separator after it.
        if (shown)
            out.put(u',');
        else if (token.ch == u'?')
            out.put(u' ');
    }
}

void putAllIntegerDigits(Output &out, const DecimalDigits &digits, bool grouping)
{
    for (int p = digits.integerDigitCount() - 1; p >= 0; --p) {
        out.put(static_cast<char16_t>(digits.integerDigit(p)));
        if (grouping && p > 0 && p % 3 == 0)
            out.put(u',');
    }
}

int floorDiv(int a, int b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// The fraction p/q for x (0 <= x < 1) with q <= maxDenominator: the last
// convergent of x's continued fraction within the bound, which makes
// |q*x - p| smallest (0.456 under ??/?? is 26/57, although 31/68 lies
// closer). The expansion stops once the fraction equals x to within
// double precision.
void fractionFor(double x, std::int64_t maxDenominator, std::int64_t &numerator, std::int64_t &denominator)
{
    constexpr double kExact = 1e-14;
    std::int64_t p0 = 1, q0 = 0; // convergent n-2 ...
    std::int64_t p1 = 0, q1 = 1; // ... and n-1, starting from floor(x) = 0
    double rest = x;
    for (int step = 0; step < 64 && rest > 0 && std::fabs(x - static_cast<double>(p1) / q1) >= kExact; ++step) {
        const double reciprocal = 1.0 / rest;
        const double a = std::floor(reciprocal);
        rest = reciprocal - a;
        // A term that alone passes the bound ends the expansion (and keeps
        // the products below from overflowing).
        if (a > static_cast<double>(maxDenominator))
            break;
        const auto ai = static_cast<std::int64_t>(a);
        const std::int64_t p2 = ai * p1 + p0;
        const std::int64_t q2 = ai * q1 + q0;
        if (q2 > maxDenominator)
            break;
        p0 = p1;
        q0 = q1;
        p1 = p2;
        q1 = q2;
    }
    numerator = p1;
    denominator = q1;
}

void renderFraction(Output &out, const Section &section, double magnitude)
{
    const double value = magnitude * std::pow(10.0, section.pointShift);
    const bool hasWhole = section.integerPlaces > 0;
    double whole = std::floor(value);
    const double part = value - whole;
    std::int64_t numerator = 0;
    std::int64_t denominator = 1;
    if (section.fixedDenominator > 0) {
        // A fixed denominator ("# ?/8") is kept as it is, never reduced.
        denominator = section.fixedDenominator;
        numerator = static_cast<std::int64_t>(std::floor(part * static_cast<double>(denominator) + 0.5));
    } else {
        std::int64_t maxDenominator = 1;
        for (int i = 0; i < std::min(section.denominatorPlaces, 9); ++i)
            maxDenominator *= 10;
        fractionFor(part, std::max<std::int64_t>(maxDenominator - 1, 1), numerator, denominator);
    }
    if (numerator >= denominator) {
        whole += 1;
        numerator -= denominator;
    }
    const DecimalDigits wholeDigits = DecimalDigits::fromDouble(hasWhole ? whole : 0.0);
    const double numeratorValue =
        hasWhole ? static_cast<double>(numerator) : whole * static_cast<double>(denominator) + numerator;
    // A zero shows as "0" even where the whole part's placeholder is '#'.
    const bool zero = whole == 0 && numerator == 0;
    // With no fraction left over, a whole number shows the fraction as its
    // numerator's placeholders say: '0' as 0/1, '?' as spaces of its width
    // (so that fractions in a column stay aligned), '#' not at all.
    enum class Hidden { No, AsSpaces, Entirely } hidden = Hidden::No;
    if (hasWhole && numerator == 0) {
        for (const Token &token : section.tokens) {
            if (token.kind == Kind::Fraction) {
                hidden = token.text.contains(u'0')   ? Hidden::No
                         : token.text.contains(u'?') ? Hidden::AsSpaces
                                                     : Hidden::Entirely;
            }
        }
    }
    const auto putSpaces = [&out](qsizetype count) {
        for (qsizetype i = 0; i < count; ++i)
            out.put(u' ');
    };

    for (const Token &token : section.tokens) {
        switch (token.kind) {
        case Kind::Literal:
            if (token.ch2 == 0 || hidden == Hidden::No)
                out.put(token.text);
            else if (hidden == Hidden::AsSpaces)
                putSpaces(token.text.size());
            break;
        case Kind::IntegerDigit:
            if (zero && token.count == 0) {
                out.put(u'0');
            } else {
                putIntegerDigit(out, token, wholeDigits, section.grouping);
            }
            break;
        case Kind::Fraction:
            if (hidden == Hidden::AsSpaces)
                putSpaces(token.text.size() + 1 + token.text2.size());
            if (hidden != Hidden::No)
                break;
            if (numeratorValue == 0) {
                // "?/?" shows zero as 0/1.
                QString placeholders = token.text;
                placeholders.back() = u'0';
                putRightAligned(out, DecimalDigits::fromDouble(0), placeholders);
            } else {
                putRightAligned(out, DecimalDigits::fromDouble(numeratorValue), token.text);
            }
            out.put(u'/');
            if (section.fixedDenominator > 0) {
                out.put(token.text2);
            } else {
                // The denominator is left-aligned: "1/4 " under "# ??/??".
                Output digits;
                digits.putNumber(denominator, 1);
                const QString text = digits.toString();
                out.put(text);
                for (qsizetype i = text.size(); i < token.text2.size(); ++i) {
                    if (token.text2[i] == u'?')
                        out.put(u' ');
                }
            }
            break;
        case Kind::GeneralNumber: putGeneral(out, magnitude, kGeneralWidth); break;
        default: break;
        }
    }
}

void renderNumber(Output &out, const Section &section, double value, bool showMinus)
{
    const double magnitude = std::fabs(value);
    if (section.fraction) {
        if (showMinus)
            out.put(u'-');
        renderFraction(out, section, magnitude);
        return;
    }
    const bool hasDigits =
        section.integerPlaces + section.decimalPlaces > 0 || section.scientific || section.integerAtPoint;
    DecimalDigits digits;
    if (hasDigits) {
        digits = DecimalDigits::fromDouble(magnitude);
        digits.shiftPoint(section.pointShift);
    }
    int exponent = 0;
    if (section.scientific) {
        // With several integer placeholders the exponent is a multiple of
        // their count ("##0.0E+0" shows 12.3E+3); with none the mantissa is
        // below one (".00E+00" shows .12E+05).
        const int period = std::max(section.integerPlaces, 1);
        if (!digits.isZero()) {
            exponent = section.integerPlaces == 0 ? digits.pointPosition()
                                                  : floorDiv(digits.pointPosition() - 1, period) * period;
            digits.shiftPoint(-exponent);
            digits.roundToDecimals(section.decimalPlaces);
            const int mantissaDigits = section.integerPlaces == 0 ? 0 : period;
            if (!digits.isZero() && digits.pointPosition() > mantissaDigits) {
                // Rounding carried into a new digit: 9.99E+00 -> 1.00E+01.
                exponent += period;
                digits.shiftPoint(-period);
            }
        }
    } else {
        digits.roundToDecimals(section.decimalPlaces);
    }
    int lastDecimal = -1;
    for (int i = section.decimalPlaces - 1; i >= 0; --i) {
        if (digits.fractionDigit(i) != '0') {
            lastDecimal = i;
            break;
        }
    }
    const bool grouping = section.grouping && !section.scientific;
    // A negative number whose digits all round to zero shows no minus sign:
    // "0.0" shows -0.01 as 0.0.
    if (showMinus && !(hasDigits && digits.isZero()))
        out.put(u'-');

    for (const Token &token : section.tokens) {
        switch (token.kind) {
        case Kind::Literal: out.put(token.text); break;
        case Kind::IntegerDigit: putIntegerDigit(out, token, digits, grouping); break;
        case Kind::Point:
            if (token.ch2 != 0)
                putAllIntegerDigits(out, digits, grouping);
            out.put(u'.');
            break;
        case Kind::DecimalDigit:
            if (token.count <= lastDecimal || token.ch == u'0')
                out.put(static_cast<char16_t>(digits.fractionDigit(token.count)));
            else if (token.ch == u'?')
                out.put(u' ');
            break;
        case Kind::ExponentPart:
            out.put(token.ch);
            if (exponent < 0)
                out.put(u'-');
            else if (token.ch2 == u'+')
                out.put(u'+');
            putRightAligned(out, DecimalDigits::fromDouble(std::abs(exponent)), token.text);
            break;
        case Kind::GeneralNumber: putGeneral(out, magnitude, kGeneralWidth); break;
        default: break;
        }
    }
}

struct CivilDate
{
    int year = 1900;
    int month = 1;
    int day = 0;
    int weekday = 0; // 0 = Sunday
};

// A day of the 1900 date system. Serial 60 is 29 February 1900, a day the
// calendar never had: the system counts 1900 as a leap year, so serials
// below 61 stand one day later than the true calendar would put them, and
// serial 0 reads as 0 January 1900.
CivilDate dateFromSerial(std::int64_t serial)
{
    CivilDate date;
    // Serial 1 (1 January 1900) is a Sunday by the system's reckoning.
    date.weekday = static_cast<int>((serial + 6) % 7);
    if (serial == 0)
        return date;
    if (serial == 60) {
        date.month = 2;
        date.day = 29;
        return date;
    }
    // Days since 1970-01-01, then the proleptic Gregorian calendar.
    std::int64_t z = serial < 60 ? serial - 25568 : serial - 25569;
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    date.day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    date.month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    date.year = static_cast<int>(yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0));
    return date;
}

// Returns false when the value is no date the formats can show.
bool renderDate(Output &out, const Section &section, double value, bool date1904)
{
    const double serial1900 = date1904 ? value + kDays1904 : value;
    if (value < 0 || serial1900 >= kFirstSerialPastDates)
        return false;
    constexpr std::int64_t kUnitsPerSecond[] = {1, 10, 100, 1000};
    const int subsecondDigits = section.fractionalSecondDigits;
    const std::int64_t unitsPerSecond = kUnitsPerSecond[subsecondDigits];
    const std::int64_t unitsPerDay = 86400 * unitsPerSecond;
    // Round to the smallest unit shown (a second, or its tenth, hundredth or
    // thousandth); minutes and hours are then cut, not rounded: 10:29:50
    // shows 10:29 under h:mm, and 23:59:59.6 becomes the next day's 0:00.
    const auto total = static_cast<std::int64_t>(std::floor(value * static_cast<double>(unitsPerDay) + 0.5));
    const std::int64_t days = total / unitsPerDay;
    const std::int64_t serial = days + (date1904 ? kDays1904 : 0);
    if (static_cast<double>(serial) >= kFirstSerialPastDates)
        return false;
    const std::int64_t unitsOfDay = total % unitsPerDay;
    const std::int64_t secondOfDay = unitsOfDay / unitsPerSecond;
    const std::int64_t subsecond = unitsOfDay % unitsPerSecond;
    const int hour = static_cast<int>(secondOfDay / 3600);
    const int minute = static_cast<int>(secondOfDay / 60 % 60);
    const int second = static_cast<int>(secondOfDay % 60);
    CivilDate date;
    bool haveDate = false;
    auto civil = [&]() -> const CivilDate & {
        if (!haveDate) {
            date = dateFromSerial(serial);
            haveDate = true;
        }
        return date;
    };

    for (const Token &token : section.tokens) {
        switch (token.kind) {
        case Kind::Literal: out.put(token.text); break;
        case Kind::Year:
            if (token.count <= 2)
                out.putNumber(civil().year % 100, 2);
            else
                out.putNumber(civil().year, 4);
            break;
        case Kind::Month: {
            const int month = civil().month;
            const char *name = kMonthNames[month - 1];
            switch (token.count) {
            case 1:
            case 2: out.putNumber(month, token.count); break;
            case 3: out.putLatin1(name, 3); break;
            case 5: out.putLatin1(name, 1); break;
            default: out.putLatin1(name); break;
            }
            break;
        }
        case Kind::Day:
            if (token.count <= 2)
                out.putNumber(civil().day, token.count);
            else if (token.count == 3)
                out.putLatin1(kDayNames[civil().weekday], 3);
            else
                out.putLatin1(kDayNames[civil().weekday]);
            break;
        case Kind::Hour: {
            int shown = hour;
            if (section.twelveHour)
                shown = hour % 12 == 0 ? 12 : hour % 12;
            out.putNumber(shown, std::min(token.count, 2));
            break;
        }
        case Kind::Minute: out.putNumber(minute, std::min(token.count, 2)); break;
        case Kind::Second: out.putNumber(second, std::min(token.count, 2)); break;
        case Kind::FractionalSeconds: {
            std::int64_t shown = subsecond;
            for (int i = token.count; i < subsecondDigits; ++i)
                shown /= 10;
            out.putNumber(shown, token.count);
            break;
        }
        case Kind::ElapsedHour: out.putNumber(total / (3600 * unitsPerSecond), token.count); break;
        case Kind::ElapsedMinute: out.putNumber(total / (60 * unitsPerSecond), token.count); break;
        case Kind::ElapsedSecond: out.putNumber(total / unitsPerSecond, token.count); break;
        case Kind::AmPm: out.putLatin1(hour < 12 ? "AM" : "PM"); break;
        case Kind::AP: out.put(hour < 12 ? token.ch : token.ch2); break;
        default: break;
        }
    }
    return true;
}

// The condition holds for negative numbers only.
bool onlyNegative(ConditionOp op, double limit)
{
    switch (op) {
    case ConditionOp::Less: return limit <= 0;
    case ConditionOp::LessEqual:
    case ConditionOp::Equal: return limit < 0;
    default: return false;
    }
}

// Whether a second section without a condition, after a first section
// with `first`, drops the minus sign: when the first condition is a
// "less than", or when what it leaves over is negative only ([>=-1] leaves
// [<-1]). Found by trying such formats in the spreadsheet program.
bool implicitSecondDropsSign(const Condition &first)
{
    switch (first.op) {
    case ConditionOp::Less:
    case ConditionOp::LessEqual: return true;
    case ConditionOp::Greater: return onlyNegative(ConditionOp::LessEqual, first.limit);
    case ConditionOp::GreaterEqual: return onlyNegative(ConditionOp::Less, first.limit);
    case ConditionOp::Equal: return false;
    case ConditionOp::NotEqual: return onlyNegative(ConditionOp::Equal, first.limit);
    }
    return false;
}

} // namespace

struct NumberFormat::Parsed
{
    std::vector<Section> sections;
    std::array<int, 3> numeric{};
    int numericCount = 0;
    int textSection = -1;
    bool general = false; // General, or a code we cannot read
    bool date = false;
    Section generalSection; // for a number that no conditional section takes

    Parsed()
    {
        Token token;
        token.kind = Kind::GeneralNumber;
        generalSection.tokens.push_back(token);
    }

    const Section &numericSection(int i) const { return sections[static_cast<std::size_t>(numeric[i])]; }

    struct Choice
    {
        const Section *section = nullptr;
        bool showMinus = false;
    };

    // The section for a number (none: the number cannot be shown) and
    // whether it shows the number's minus sign.
    //
    // Without conditions: positive;negative;zero, or with two sections
    // positive and zero;negative. The negative section shows the number
    // without its sign (the code writes its own sign or brackets).
    //
    // With conditions ([>100], [<=-5]) in the first two sections: the first
    // section whose condition holds, else the third. A section whose
    // condition holds for negative numbers only drops the sign too; any
    // other section shows it. A second section without a condition takes
    // whatever the first does not; a single conditional section leaves the
    // rest to General.
    Choice choose(double value) const
    {
        const int n = numericCount;
        const Section &first = numericSection(0);
        const Section *second = n >= 2 ? &numericSection(1) : nullptr;
        const Section *third = n >= 3 ? &numericSection(2) : nullptr;
        const bool negative = value < 0;
        if (!first.condition && !(second && second->condition)) {
            if (!second)
                return {&first, negative};
            if (value > 0 || (value == 0 && !third))
                return {&first, false};
            if (negative)
                return {second, false};
            return {third, false};
        }
        const auto dropsSign = [](const Section &section) {
            return section.condition && onlyNegative(section.condition->op, section.condition->limit);
        };
        const bool inFirst = first.condition ? first.condition->holds(value) : (third ? value > 0 : value >= 0);
        if (inFirst)
            return {&first, negative && !dropsSign(first)};
        if (second && second->condition) {
            if (second->condition->holds(value))
                return {second, negative && !dropsSign(*second)};
            if (third)
                return {third, negative};
            return {};
        }
        // The first section has a condition, the second (if any) none.
        if (third)
            return negative ? Choice{second, false} : Choice{third, false};
        const bool drop = implicitSecondDropsSign(*first.condition);
        return {second ? second : &generalSection, negative && !drop};
    }
};

NumberFormat::NumberFormat() = default;
NumberFormat::~NumberFormat() = default;
NumberFormat::NumberFormat(const NumberFormat &) = default;
NumberFormat &NumberFormat::operator=(const NumberFormat &) = default;
NumberFormat::NumberFormat(NumberFormat &&) noexcept = default;
NumberFormat &NumberFormat::operator=(NumberFormat &&) noexcept = default;

NumberFormat NumberFormat::parse(const QString &code)
{
    auto parsed = std::make_shared<Parsed>();
    std::vector<Section> sections;
    if (code.trimmed().isEmpty() || !readSections(code, sections)) {
        parsed->general = true;
    } else {
        const auto hasKind = [](const Section &section, Kind kind) {
            for (const Token &token : section.tokens) {
                if (token.kind == kind)
                    return true;
            }
            return false;
        };
        for (Section &section : sections) {
            std::vector<Section> system;
            if (!section.systemFormat.isEmpty() && readSections(section.systemFormat, system))
                section.tokens = std::move(system.front().tokens);
        }
        const int count = static_cast<int>(sections.size());
        // The text section is the fourth, or a last one that shows the text.
        if (count == 4 || hasKind(sections.back(), Kind::At))
            parsed->textSection = count - 1;
        for (int i = 0; i < count; ++i) {
            Section &section = sections[static_cast<std::size_t>(i)];
            if (i == parsed->textSection) {
                section.type = SectionType::Text;
                compileText(section);
                continue;
            }
            const bool date = std::any_of(section.tokens.begin(), section.tokens.end(),
                                          [](const Token &token) { return isDateKind(token.kind); });
            if (date) {
                section.type = SectionType::Date;
                compileDate(section);
                parsed->date = true;
            } else {
                section.type = SectionType::Number;
                // "[Red]" alone shows the number as General.
                if (section.tokens.empty() && section.modified)
                    addToken(section, Kind::General, u"General");
                compileNumber(section);
            }
            parsed->numeric[static_cast<std::size_t>(parsed->numericCount++)] = i;
        }
        parsed->sections = std::move(sections);
    }
    NumberFormat format;
    format.m_parsed = std::move(parsed);
    return format;
}

FormattedValue NumberFormat::format(double value, bool date1904) const
{
    if (!m_parsed || m_parsed->general || m_parsed->numericCount == 0 || !std::isfinite(value))
        return {formatGeneral(value), {}};
    const Parsed::Choice choice = m_parsed->choose(value);
    if (!choice.section)
        return {QString::fromUtf16(kNotShowable), {}};
    const Section &section = *choice.section;
    Output out;
    if (section.type == SectionType::Date) {
        if (!renderDate(out, section, value, date1904))
            return {QString::fromUtf16(kNotShowable), section.colour};
    } else {
        renderNumber(out, section, value, choice.showMinus);
    }
    return {out.toString(), section.colour};
}

FormattedValue NumberFormat::formatText(const QString &text) const
{
    if (!m_parsed || m_parsed->textSection < 0)
        return {text, {}};
    const Section &section = m_parsed->sections[static_cast<std::size_t>(m_parsed->textSection)];
    Output out;
    for (const Token &token : section.tokens) {
        if (token.kind == Kind::At)
            out.put(text);
        else if (token.kind == Kind::Literal)
            out.put(token.text);
    }
    return {out.toString(), section.colour};
}

bool NumberFormat::isDate() const
{
    return m_parsed && m_parsed->date;
}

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

QString formatGeneral(double value, int width)
{
    Output out;
    putGeneral(out, value, std::clamp(width, 1, kGeneralWidth));
    return out.toString();
}

} // namespace quillary::numfmt

/*
 * Turns the raw tokens of one parsed section into the roles its renderer reads, and records on the
 * section what rendering needs. A date section turns runs of '0' after a point into fractional
 * seconds, flags a twelve-hour clock and decides whether m or mm means minute or month. A text
 * section keeps only @ and literals. A number section finds one exponent, one point and one
 * fraction, sorts every comma, numbers its placeholders and derives the point shift. Each compile
 * function ends with tidy, which hides unclaimed tokens or keeps them as literals showing their
 * source text, then merges neighbouring literals.
 */
#include "numfmt/format_compiler.h"

#include <algorithm>

namespace quillary::numfmt {

namespace {

// The token keeps its text, so the character shows exactly as written in the code. Resetting ch2
// to 0 lets tidy merge it with a neighbouring plain literal.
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
        // Nothing tokens are skipped before this check, so two literals that were separated only
        // by a hidden token become one. Literals merge only when ch2 matches, which keeps a
        // fraction's separator (ch2 = 1) apart from other text.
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
        // Only Month tokens of one or two letters qualify; mmm and longer always name the month.
        if (token.kind != Kind::Month || token.count > 2)
            continue;
        bool minute = false;
        // The nearest date token on each side decides, and literal separators in between are
        // skipped. In "h:mm" the backward scan meets Hour. In "mm:ss" it finds nothing and the
        // forward scan meets Second. In "mm/dd" neither scan finds a match, so the month stays.
        for (int j = i - 1; j >= 0; --j) {
            const Kind kind = tokens[static_cast<std::size_t>(j)].kind;
            if (isDateKind(kind)) {
                minute = kind == Kind::Hour || kind == Kind::ElapsedHour;
                break;
            }
        }
        // A date token before that is not an hour does not settle the question: the forward scan
        // still runs, so "d m s" gives a minute.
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

// What is left after the roles are given out shows as written, or not at all.
void compileNumberTail(Section &section)
{
    for (Token &token : section.tokens) {
        switch (token.kind) {
        // Placeholders still unclaimed here, such as those after a fraction's denominator, are
        // hidden, and so is a stray @.
        case Kind::Placeholder:
        case Kind::At: token.kind = Kind::Nothing; break;
        // Slashes outside a fraction and digits 1–9 outside a fixed denominator show as written,
        // and so do era letters.
        case Kind::DigitChar:
        case Kind::Slash:
        case Kind::Comma:
        case Kind::Exponent:
        case Kind::Era: makeLiteral(token); break;
        // General inside a number section renders the whole value as General, as for a "[Red]"
        // section that NumberFormat::parse gives a General token.
        case Kind::General: token.kind = Kind::GeneralNumber; break;
        default: break;
        }
    }
    tidy(section.tokens);
}

} // namespace

void compileDate(Section &section)
{
    auto &tokens = section.tokens;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        Token &token = tokens[i];
        switch (token.kind) {
        case Kind::Point: {
            // ".0", ".00", ".000" after seconds: tenths, hundredths, thousandths.
            std::size_t zeros = 0;
            // Counts the '0' placeholders directly after the point; a '#' or '?' ends the run.
            while (i + 1 + zeros < tokens.size() && tokens[i + 1 + zeros].kind == Kind::Placeholder
                   && tokens[i + 1 + zeros].ch == u'0')
                ++zeros;
            // The point itself stays visible as '.'.
            makeLiteral(token);
            if (zeros > 0) {
                // At most three digits become fractional seconds. For ".0000" the first zero
                // becomes FractionalSeconds with count 3, the next two are hidden and the fourth
                // stays as a literal "0".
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
                // The section records the widest run it contains.
                section.fractionalSecondDigits = std::max(section.fractionalSecondDigits, digits);
                // Skips the zeros just consumed, so the Placeholder case below cannot turn them
                // into literals.
                i += zeros;
            }
            break;
        }
        case Kind::AmPm:
        // Only a flag is set; the AM/PM token stays in place for the renderer.
        case Kind::AP: section.twelveHour = true; break;
        // Era letters show nothing in a date.
        case Kind::Era: token.kind = Kind::Nothing; break;
        // Number symbols in a date section carry no value and show their source text, so "yyyy#"
        // shows "#" after the year.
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
    // Minute versus month is decided over the whole section, because the meaning of each m token
    // depends on the date tokens on both sides of it.
    resolveMinutes(tokens);
    tidy(tokens);
}

void compileText(Section &section)
{
    for (Token &token : section.tokens) {
        // General in the text section stands for the text, like @.
        if (token.kind == Kind::General)
            token.kind = Kind::At;
        else if (token.kind != Kind::At && token.kind != Kind::Literal)
            makeLiteral(token);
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
    // placeholdersBefore[k] counts the placeholders in tokens [0, k), so anyPlaceholder(from, to)
    // tests [from, to) in constant time. The counts use the kinds as parsed, and they stay valid
    // because no Placeholder is renamed until after the comma loop.
    for (int i = 0; i < n; ++i)
        placeholdersBefore[static_cast<std::size_t>(i) + 1] =
            placeholdersBefore[static_cast<std::size_t>(i)] + (isPlaceholder(i) ? 1 : 0);
    auto anyPlaceholder = [&](int from, int to) {
        // Clamping turns an out-of-range or reversed range into an empty one instead of reading
        // past the array: with i = n - 1, anyPlaceholder(i + 1, n) returns false.
        from = std::clamp(from, 0, n);
        to = std::clamp(to, from, n);
        return placeholdersBefore[static_cast<std::size_t>(to)] > placeholdersBefore[static_cast<std::size_t>(from)];
    };

    // E+/E- counts when digits stand before it and its own digits follow.
    int exponentAt = -1;
    for (int i = 0; i < n; ++i) {
        if (at(i).kind != Kind::Exponent)
            continue;
        // Only the first qualifying exponent is kept. In "0E+0E+0" the second one becomes the
        // literal "E+".
        if (exponentAt < 0 && anyPlaceholder(0, i) && isPlaceholder(i + 1))
            exponentAt = i;
        else
            makeLiteral(at(i));
    }
    // Tokens from the exponent on belong to the exponent, so the integer and decimal parts end
    // there.
    const int numberEnd = exponentAt >= 0 ? exponentAt : n;

    int pointAt = -1;
    for (int i = 0; i < n; ++i) {
        if (at(i).kind != Kind::Point)
            continue;
        // Only the first point before the exponent separates the decimals; a later point, or one
        // inside the exponent, shows as '.'.
        if (pointAt < 0 && i < numberEnd)
            pointAt = i;
        else
            makeLiteral(at(i));
    }

    // A fraction: digits, '/', then digits or a fixed denominator ("# ?/8").
    int numeratorAt = -1;
    int slashAt = -1;
    // A fraction is looked for only when there is neither an exponent nor a point, and only the
    // first matching slash counts.
    if (exponentAt < 0 && pointAt < 0) {
        for (int i = 1; i + 1 < n; ++i) {
            if (at(i).kind == Kind::Slash && isPlaceholder(i - 1)
                && (isPlaceholder(i + 1) || at(i + 1).kind == Kind::DigitChar)) {
                slashAt = i;
                numeratorAt = i - 1;
                // The numerator is the whole run of placeholders directly before the slash. In "#
                // ?/8" the literal space stops the walk, so numeratorAt is 2 and the '#' stays the
                // integer part.
                while (isPlaceholder(numeratorAt - 1))
                    --numeratorAt;
                break;
            }
        }
    }
    // The integer part ends at the numerator, else at the point, else at the exponent or the end.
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
        // A comma counts only inside the integer part or inside the decimals; anywhere else, such
        // as in the exponent or after the slash, it shows as ','.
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
            // A comma that stays literal becomes previous, so a comma right after it cannot scale.
            makeLiteral(at(i));
            previous = i;
        }
    }

    int percents = 0;
    for (int i = 0; i < n; ++i) {
        if (at(i).kind == Kind::Percent) {
            ++percents;
            // Each percent multiplies by 100 and still shows as '%'.
            makeLiteral(at(i));
        }
    }
    // Net power of ten applied to the value: "0%" gives 2, "#,##0," gives -3 and "0,%" gives -1.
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
        // count is the place value from the right: in "#,##0" the four placeholders get 3, 2, 1,
        // 0, and only the leftmost has ch2 = 1. ch still holds '0', '#' or '?'.
        token.count = section.integerPlaces - 1 - static_cast<int>(k);
        token.ch2 = k == 0 ? 1 : 0;
    }

    if (pointAt >= 0) {
        // Each decimal placeholder gets its position after the point, counted from the left, with
        // section.decimalPlaces as the running index.
        for (int i = pointAt + 1; i < decimalEnd; ++i) {
            if (at(i).kind == Kind::Placeholder) {
                at(i).kind = Kind::DecimalDigit;
                at(i).count = section.decimalPlaces++;
            }
        }
        // ".00" still shows the integer digits of 12.5: "12.50".
        section.integerAtPoint = section.integerPlaces == 0 && exponentAt < 0;
        // The flag is also stored on the point token itself.
        at(pointAt).ch2 = section.integerAtPoint ? 1 : 0;
    }

    if (exponentAt >= 0) {
        section.scientific = true;
        Token &exponent = at(exponentAt);
        // The exponent keeps its letter in ch and its sign in ch2 from the parser. Its text is
        // replaced by the characters of the placeholders right after it, for example "00" for
        // "0.00E+00", and those placeholders are hidden.
        exponent.kind = Kind::ExponentPart;
        exponent.text.clear();
        for (int i = exponentAt + 1; isPlaceholder(i); ++i) {
            exponent.text.append(QChar(at(i).ch));
            at(i).kind = Kind::Nothing;
        }
    }

    if (slashAt >= 0) {
        section.fraction = true;
        // The first numerator placeholder becomes the Fraction token. It holds the numerator's
        // characters in text and the denominator's in text2, and the fraction's other tokens are
        // hidden.
        Token &fraction = at(numeratorAt);
        QString numerator;
        for (int i = numeratorAt; i < slashAt; ++i) {
            numerator.append(QChar(at(i).ch));
            if (i != numeratorAt)
                at(i).kind = Kind::Nothing;
        }
        QString denominator;
        int i = slashAt + 1;
        // A digit 1–9 right after the slash starts a fixed denominator, which may go on with '0'
        // placeholders: "?/10" gives 10.
        if (at(i).kind == Kind::DigitChar) {
            std::int64_t fixed = 0;
            for (; i < n && (at(i).kind == Kind::DigitChar || (isPlaceholder(i) && at(i).ch == u'0')); ++i) {
                // Digits beyond the cap still go into the text but no longer change the value,
                // which keeps the product inside int64.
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
        // denominatorPlaces counts the denominator's characters, whether fixed or not.
        section.denominatorPlaces = static_cast<int>(denominator.size());
        if (!integerTokens.empty()) {
            // What separates the whole part from the fraction belongs to the
            // fraction: it goes with it when a whole number hides the fraction.
            for (int j = integerTokens.back() + 1; j < numeratorAt; ++j) {
                // ch2 = 1 marks these literals and also stops tidy from merging them with plain
                // literals.
                if (at(j).kind == Kind::Literal)
                    at(j).ch2 = 1;
            }
        }
        at(slashAt).kind = Kind::Nothing;
        fraction.kind = Kind::Fraction;
        fraction.text = numerator;
        fraction.text2 = denominator;
    }
    // Runs last, so anything no step above claimed is hidden or shown as written, and then merged.
    compileNumberTail(section);
}

} // namespace quillary::numfmt

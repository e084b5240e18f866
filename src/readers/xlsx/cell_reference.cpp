/*
 * Parses A1-style text into zero-based grid positions and ranges. One template serves both UTF-16
 * and byte views: it reads an optional '$', up to four letters as a base-26 column, another
 * optional '$', and up to eight digits as a row. parseRange splits the text at the first colon and
 * widens row-only or column-only ends to the full grid. parseNameAreas splits a defined name's
 * formula at commas into sheet-qualified areas and drops any area it cannot parse.
 */
#include "readers/xlsx/cell_reference.h"

namespace quillary::readers::xlsx {

namespace {

// Both overloads give the template one char16_t code unit per element. The char one goes through
// uchar so that bytes above 127 are not sign-extended.
char16_t unit(QChar c)
{
    return c.unicode();
}
char16_t unit(char c)
{
    return char16_t(uchar(c));
}

template <typename View> std::optional<CellPosition> parseReference(View reference, bool partial)
{
    qsizetype at = 0;
    const qsizetype size = reference.size();
    if (at < size && reference[at] == u'$')
        ++at;
    qint64 column = 0;
    int letters = 0;
    // The four-letter cap keeps the column value small. A fifth letter stops the loop and then
    // fails the trailing-text check. Example: "XFD" = 24*676 + 6*26 + 4 = 16384, exactly
    // kMaxColumns, which gives index 16383.
    while (at < size && letters < 4) {
        const char16_t c = unit(reference[at]);
        // Lowercase letters are folded to uppercase by subtracting 32, so "b7" reads as "B7".
        const char16_t upper = c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
        if (upper < u'A' || upper > u'Z')
            break;
        column = column * 26 + (upper - u'A' + 1);
        ++letters;
        ++at;
    }
    if (at < size && reference[at] == u'$')
        ++at;
    qint64 row = 0;
    int digits = 0;
    while (at < size && digits < 8 && unit(reference[at]) >= u'0' && unit(reference[at]) <= u'9') {
        row = row * 10 + (unit(reference[at]) - u'0');
        ++digits;
        ++at;
    }
    // Rejects leftover text such as "A1B", a lone "$", and the empty string.
    if (at != size || (letters == 0 && digits == 0))
        return std::nullopt;
    // A column alone ("C") or a row alone ("7") is accepted only when partial is set.
    if ((letters == 0 || digits == 0) && !partial)
        return std::nullopt;
    if ((letters > 0 && (column < 1 || column > kMaxColumns)) || (digits > 0 && (row < 1 || row > kMaxRows)))
        return std::nullopt;
    // Converts to zero-based indices and uses -1 for an omitted part. For example, "$B$7" gives
    // {6, 1} and "$C" gives {-1, 2}.
    return CellPosition{digits > 0 ? int(row - 1) : -1, letters > 0 ? int(column - 1) : -1};
}

} // namespace

std::optional<CellPosition> parseCellReference(QStringView reference, bool partial)
{
    return parseReference(reference, partial);
}

std::optional<CellPosition> parseCellReference(QByteArrayView reference, bool partial)
{
    return parseReference(reference, partial);
}

std::optional<model::CellRange> parseRange(QStringView reference)
{
    const qsizetype colon = reference.indexOf(u':');
    // Without a colon both ends are the same text, parsed with partial off, so "B2" yields a
    // one-cell range while "C" alone fails.
    const QStringView first = colon < 0 ? reference : reference.first(colon);
    const QStringView last = colon < 0 ? reference : reference.sliced(colon + 1);
    const auto from = parseCellReference(first, colon >= 0);
    const auto to = parseCellReference(last, colon >= 0);
    if (!from || !to)
        return std::nullopt;
    // Both ends name rows only, columns only, or cells.
    if ((from->row < 0) != (to->row < 0) || (from->column < 0) != (to->column < 0))
        return std::nullopt;
    model::CellRange range;
    // min and max order the ends, so "C3:A1" gives the same range as "A1:C3". A column-only pair
    // such as "$A:$B" spans rows 0 to kMaxRows-1.
    range.firstRow = from->row < 0 ? 0 : std::min(from->row, to->row);
    range.lastRow = from->row < 0 ? kMaxRows - 1 : std::max(from->row, to->row);
    range.firstColumn = from->column < 0 ? 0 : std::min(from->column, to->column);
    range.lastColumn = from->column < 0 ? kMaxColumns - 1 : std::max(from->column, to->column);
    return range;
}

std::vector<NameArea> parseNameAreas(QStringView formula)
{
    std::vector<NameArea> areas;
    qsizetype at = 0;
    const qsizetype size = formula.size();
    // Each pass reads one comma-separated area and then steps past its comma.
    while (at < size) {
        NameArea area;
        // A sheet name, quoted where it holds spaces or punctuation ('' is one ').
        QString sheet;
        qsizetype start = at;
        // A quoted name ends at a single quote and may hold commas or '!', since this loop stops
        // at neither.
        if (formula[at] == u'\'') {
            ++at;
            while (at < size) {
                if (formula[at] == u'\'') {
                    if (at + 1 < size && formula[at + 1] == u'\'') {
                        sheet += u'\'';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                sheet += formula[at++];
            }
        } else {
            while (at < size && formula[at] != u'!' && formula[at] != u',')
                ++at;
            sheet = formula.sliced(start, at - start).toString();
        }
        // When a '!' follows the name, that name becomes the area's sheet and the reference starts
        // after the '!'.
        if (at < size && formula[at] == u'!') {
            area.sheet = sheet;
            start = ++at;
            while (at < size && formula[at] != u',')
                ++at;
        } else {
            // No sheet: the text read is the reference.
            while (at < size && formula[at] != u',')
                ++at;
        }
        // An area whose reference does not parse is dropped, and the areas that follow are still
        // read.
        if (const auto range = parseRange(formula.sliced(start, at - start).trimmed())) {
            area.range = *range;
            areas.push_back(std::move(area));
        }
        if (at < size && formula[at] == u',')
            ++at;
    }
    return areas;
}

} // namespace quillary::readers::xlsx

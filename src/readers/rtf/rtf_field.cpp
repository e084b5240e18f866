/*
 * Tracks nested \field groups and reads each instruction when its field closes. FieldStack keeps
 * the open fields in a vector whose position is depth - 1. begin hands out a depth and
 * instructionText appends text to the field at that depth. end copies the field out, drops it and
 * every deeper field, and parses the copy. parseField sorts the instruction's first word into a
 * page-number or page-count kind, or takes a link out of a HYPERLINK instruction.
 */
#include "readers/rtf/rtf_field.h"

#include "readers/rtf/rtf_group_state.h"

namespace quillary::readers::rtf {

void parseField(FieldState &field)
{
    // Because of the parsed flag, a second call leaves kind and href as the first call set them.
    if (field.parsed)
        return;
    field.parsed = true;
    const QString instruction = field.instruction.trimmed();
    const qsizetype end = instruction.indexOf(u' ');
    // The name is the first word, upper-cased so that case does not matter: " page \* MERGEFORMAT"
    // gives PAGE.
    const QString name = (end < 0 ? instruction : instruction.left(end)).toUpper();
    if (name == QLatin1String("PAGE")) {
        field.kind = FieldKind::PageNumber;
    } else if (name == QLatin1String("NUMPAGES") || name == QLatin1String("SECTIONPAGES")) {
        field.kind = FieldKind::PageCount;
    } else if (name == QLatin1String("HYPERLINK")) {
        // HYPERLINK "url" \l "bookmark" \o "tooltip": the first argument that is not a switch.
        QString url;
        QString bookmark;
        // Arguments start after the name. A name with nothing after it leaves no arguments to
        // read.
        qsizetype i = end < 0 ? instruction.size() : end;
        bool nextIsBookmark = false;
        bool skipNext = false;
        while (i < instruction.size()) {
            while (i < instruction.size() && instruction[i].isSpace())
                ++i;
            if (i >= instruction.size())
                break;
            QString argument;
            if (instruction[i] == u'"') {
                const qsizetype close = instruction.indexOf(u'"', i + 1);
                // A quoted argument runs to the next quote, or to the end of the instruction when
                // no quote closes it. The quotes themselves are dropped.
                argument = instruction.mid(i + 1, close < 0 ? -1 : close - i - 1);
                i = close < 0 ? instruction.size() : close + 1;
            } else {
                qsizetype stop = i;
                while (stop < instruction.size() && !instruction[stop].isSpace())
                    ++stop;
                argument = instruction.mid(i, stop - i);
                i = stop;
                if (argument.startsWith(u'\\')) {
                    // A switch decides how the next argument is taken. \l makes it the bookmark,
                    // \o and \t skip it, and any other switch clears both flags.
                    nextIsBookmark = argument == QLatin1String("\\l");
                    skipNext =
                        !nextIsBookmark && (argument == QLatin1String("\\o") || argument == QLatin1String("\\t"));
                    continue;
                }
            }
            if (skipNext) {
                skipNext = false;
            } else if (nextIsBookmark) {
                bookmark = argument;
                nextIsBookmark = false;
            } else if (url.isEmpty()) {
                // Only the first plain argument becomes the link; later plain arguments are
                // ignored.
                url = argument;
            }
        }
        // Word doubles backslashes in file paths inside field instructions.
        url.replace(QLatin1String("\\\\"), QLatin1String("\\"));
        // With link a.htm and \l "top", the result is a.htm#top. A bookmark with no link gives
        // #top.
        if (!bookmark.isEmpty())
            url += u'#' + bookmark;
        field.href = url.trimmed();
    }
}

int FieldStack::begin()
{
    // Past kMaxFieldDepth no field opens. The 0 returned is never a valid depth for at, so later
    // calls made with it do nothing.
    if (m_fields.size() >= size_t(kMaxFieldDepth))
        return 0;
    m_fields.push_back(FieldState{});
    // The depth is the vector's new size, so the outermost field is depth 1.
    return int(m_fields.size());
}

FieldState *FieldStack::at(int depth)
{
    if (depth <= 0 || depth > int(m_fields.size()))
        return nullptr;
    return &m_fields[size_t(depth - 1)];
}

void FieldStack::instructionText(int depth, const QString &text)
{
    // Text is added only while the instruction is under 4096 characters. The append that crosses
    // the limit is kept whole.
    if (FieldState *field = at(depth); field && field->instruction.size() < 4096)
        field->instruction += text;
}

std::optional<FieldState> FieldStack::end(int depth)
{
    FieldState *open = at(depth);
    if (!open)
        return std::nullopt;
    // The field is copied first, because the resize below destroys the stored one.
    FieldState field = *open;
    // Truncating to depth - 1 also closes every field that was opened inside this one.
    m_fields.resize(size_t(depth - 1));
    parseField(field);
    return field;
}

} // namespace quillary::readers::rtf

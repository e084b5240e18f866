/*
 * Finds the characters of an RTF document that no installed font can draw and returns a warning
 * naming them, or an empty string when there are none. Each section's body, each distinct header
 * or footer document and the footnotes are scanned fragment by fragment. Characters the fragment's
 * own font covers pass; the rest are shaped alone by drawable to see whether Qt's fallback finds a
 * glyph. The checked set is shared across all documents, so each character missing from its
 * fragment's font is shaped at most once.
 */
#include "components/rtf_layout/font_coverage.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <optional>
#include <set>

namespace quillary::components {

namespace {

// Characters for which Qt finds no glyph in the format's font or in any
// font it falls back to come out as glyph 0, the font's empty glyph: a box
// on the page and nothing in the PDF's text. A character the format's font
// lacks is shaped alone, with Qt's own fallback, to see which glyph it gets.
bool drawable(char32_t c, const QFont &font)
{
    QTextLayout layout(QString::fromUcs4(&c, 1), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    // No glyph run at all, or any run with no glyphs or with glyph 0, counts as undrawable.
    return !runs.isEmpty() && std::all_of(runs.begin(), runs.end(), [](const QGlyphRun &run) {
        return !run.glyphIndexes().isEmpty() && !run.glyphIndexes().contains(0u);
    });
}

void collectUndrawable(const QTextDocument &document, std::set<char32_t> &checked, std::set<char32_t> &missing)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Built on the fragment's first character that needs a font check, then reused for the
            // rest of the fragment.
            std::optional<QFont> font;
            std::optional<QFontMetricsF> metrics;
            for (const char32_t c : fragment.text().toUcs4()) {
                const QChar::Category category = QChar::category(c);
                // ASCII, whitespace, control and format characters, the object-replacement
                // placeholder and characters already shaped are not checked.
                if (c < 0x80 || QChar::isSpace(c) || category == QChar::Other_Control || category == QChar::Other_Format
                    || c == QChar::ObjectReplacementCharacter || checked.count(c))
                    continue;
                if (!metrics) {
                    font.emplace(fragment.charFormat().font());
                    metrics.emplace(*font);
                }
                // A character the format's font has is not added to checked, because another
                // fragment with a different font may still lack it.
                if (metrics->inFontUcs4(uint(c)))
                    continue;
                checked.insert(c);
                if (!drawable(c, *font))
                    missing.insert(c);
            }
        }
    }
}

} // namespace

QString undrawableCharacters(const readers::rtf::RtfDocument &rtf)
{
    std::set<char32_t> checked, missing;
    std::set<const QTextDocument *> checkedDocuments;
    for (const readers::rtf::RtfSection &section : rtf.sections) {
        collectUndrawable(*section.body, checked, missing);
        // A header or footer document met again in a later section is scanned only once; null ones
        // are skipped.
        for (const auto &document : section.headerFooters)
            if (document && !checkedDocuments.count(document.get())) {
                checkedDocuments.insert(document.get());
                collectUndrawable(*document, checked, missing);
            }
    }
    if (rtf.footnotes)
        collectUndrawable(*rtf.footnotes, checked, missing);
    if (missing.empty())
        return {};
    QStringList shown;
    for (const char32_t c : missing) {
        // With 25 missing, 20 codes are listed and then "and 5 more".
        if (shown.size() == 20) {
            shown << QStringLiteral("and %1 more").arg(missing.size() - 20);
            break;
        }
        // Codes are padded to at least four upper-case hex digits, so 0x3b1 shows as U+03B1.
        shown << QStringLiteral("U+") + QStringLiteral("%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
    }
    return QStringLiteral("No installed font can draw %1 character(s) of the document; they show as "
                          "empty boxes and are missing from the PDF's text: %2.")
        .arg(missing.size())
        .arg(shown.join(QLatin1String(", ")));
}

} // namespace quillary::components

/*
 * Collects the sheet's note objects that have a cell position, sorts them by row and then column,
 * and lays their text out once, up front, in the sheet's default font, onto pages of the printable
 * rectangle. addLine keeps a running y and opens a new page when the next line would pass the
 * printable bottom. addText wraps each paragraph with QTextLayout and feeds every wrapped line to
 * addLine. Each page's lines are moved into a shared vector that its painting closure captures, so
 * a page can be painted any number of times after notePages returns.
 */
#include "components/sheet_painter/note_pages.h"

#include "components/sheet_painter/cell_style.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <memory>

namespace quillary::components {

namespace {

// Bijective base-26 letters for a zero-based column: 0 gives "A" and 25 gives "Z"; 27 gives n =
// 28, so 'B' is placed first, then n = 27 / 26 = 1 prepends 'A', giving "AB".
QString columnName(int column)
{
    QString letters;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

struct NoteEntry
{
    int row = 0;
    int column = 0;
    QString text;
};

// One laid-out line of the notes: where it goes on its page.
struct NoteLine
{
    QString text;
    QPointF at; // baseline's left end, points from the page's top-left corner
};

} // namespace

std::vector<model::Page> notePages(const model::Sheet &sheet, const model::PageLayout &paper)
{
    // Notes with a negative row or column are left out; a note with no text object still prints,
    // with an empty text.
    std::vector<NoteEntry> entries;
    for (const model::DrawingObject &object : sheet.drawing.objects) {
        if (object.kind == model::DrawingKind::Note && object.noteRow >= 0 && object.noteColumn >= 0)
            entries.push_back({object.noteRow, object.noteColumn, object.text ? object.text->text : QString()});
    }
    if (entries.empty())
        return {};
    // The stable sort keeps several notes on the same cell in their drawing-layer order.
    std::stable_sort(entries.begin(), entries.end(), [](const NoteEntry &a, const NoteEntry &b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });

    const QFont font = toQFont(sheet.defaultFont);
    const QFontMetricsF metrics(font);
    const QRectF printable = paper.printableRect();
    // The 36-point floor keeps wrapping working on paper whose margins leave little or no width;
    // the 1-point floor on line height makes y always advance.
    const double width = std::max(printable.width(), 36.0);
    const double lineHeight = std::max(metrics.lineSpacing(), 1.0);
    std::vector<std::vector<NoteLine>> pages(1);
    double y = printable.top();
    const auto addLine = [&](const QString &text) {
        // A line that does not fit opens a new page, except on a page that is still empty: a line
        // taller than the printable height goes alone on one page instead of opening empty pages
        // without end.
        if (y + lineHeight > printable.bottom() && !pages.back().empty()) {
            pages.emplace_back();
            y = printable.top();
        }
        // The baseline sits one ascent below y, so the line's top is at y.
        pages.back().push_back({text, QPointF(printable.left(), y + metrics.ascent())});
        y += lineHeight;
    };
    // Each paragraph of a text wrapped at word boundaries to the width.
    const auto addText = [&](const QString &text) {
        for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
            if (paragraph.isEmpty()) {
                addLine(QString());
                continue;
            }
            QTextLayout layout(paragraph, font);
            QTextOption option;
            // A word longer than the width is broken anywhere instead of running past the margin.
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                // Trimming drops the space that a wrap leaves at a line's start or end.
                addLine(paragraph.mid(line.textStart(), line.textLength()).trimmed());
            }
            layout.endLayout();
        }
    };
    for (const NoteEntry &entry : entries) {
        // Rows are shown one-based: row 0, column 2 gives "Cell: C1".
        addLine(QStringLiteral("Cell: %1%2").arg(columnName(entry.column)).arg(entry.row + 1));
        addText(QStringLiteral("Note: ") + entry.text);
        addLine(QString());
    }

    std::vector<model::Page> result;
    for (std::vector<NoteLine> &lines : pages) {
        auto shared = std::make_shared<const std::vector<NoteLine>>(std::move(lines));
        result.push_back(model::Page{paper,
                                     [shared, font](QPainter &painter) {
                                         painter.save();
                                         painter.setFont(font);
                                         painter.setPen(Qt::black);
                                         for (const NoteLine &line : *shared) {
                                             // Blank lines take up space in the layout but draw
                                             // nothing.
                                             if (!line.text.isEmpty())
                                                 painter.drawText(line.at, line.text);
                                         }
                                         painter.restore();
                                     },
                                     {},
                                     {}});
    }
    return result;
}

} // namespace quillary::components

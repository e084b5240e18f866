/*
 * Turns each sheet hyperlink into link rectangles on every printed page whose body shows part of
 * its cells. A link to a cell of this sheet resolves through pageOf to the index of the first body
 * page printing that cell; other links keep only their URL. Cell rectangles come from the plan's
 * edges in sheet points, are clipped to each page's body, then scaled and moved onto the paper.
 */
#include "components/sheet_painter/sheet_links.h"

#include <algorithm>
#include <optional>

namespace quillary::components {

void addSheetLinks(const PrintPlan &plan, const std::vector<PageRef> &printed, std::vector<model::Page> &pages)
{
    const model::Sheet &sheet = plan.data->sheet();
    if (sheet.hyperlinks.empty())
        return;
    const PrintLayout &layout = plan.layout;
    const auto edge = [](const std::vector<double> &edges, int index) {
        // Indices past either end clamp to the outer edges, so a range running past the laid-out
        // sheet is cut at its border.
        return edges[size_t(std::clamp(index, 0, int(edges.size()) - 1))];
    };
    // The first page whose body prints (row, column).
    const auto pageOf = [&](int row, int column) -> int {
        for (size_t i = 0; i < printed.size(); ++i) {
            // Entries with a negative area are never placed and hold no linked cells.
            if (printed[i].area < 0)
                continue;
            const PagePlacement page = layout.place(printed[i]);
            if (row >= page.rows.first && row <= page.rows.last && column >= page.columns.first
                && column <= page.columns.last)
                return int(i);
        }
        return -1;
    };
    for (const model::Hyperlink &link : sheet.hyperlinks) {
        model::PageLink pageLink;
        pageLink.url = linkUrl(link);
        if (link.kind == model::Hyperlink::Kind::InWorkbook) {
            const std::optional<LinkedCell> place = linkedCell(link.location);
            // A location without a sheet name means this sheet; names compare without regard to
            // case.
            if (!place || (!place->sheet.isEmpty() && place->sheet.compare(sheet.name, Qt::CaseInsensitive) != 0))
                continue;
            pageLink.page = pageOf(place->row, place->column);
            // A target cell that no page prints gets no link area.
            if (pageLink.page < 0)
                continue;
        } else if (pageLink.url.isEmpty()) {
            continue;
        }
        const QRectF cells(QPointF(edge(plan.x, link.range.firstColumn), edge(plan.y, link.range.firstRow)),
                           QPointF(edge(plan.x, link.range.lastColumn + 1), edge(plan.y, link.range.lastRow + 1)));
        if (cells.isEmpty())
            continue;
        // Bounded by both sizes, so a shorter pages vector is never indexed past its end.
        for (size_t i = 0; i < printed.size() && i < pages.size(); ++i) {
            if (printed[i].area < 0)
                continue;
            const PagePlacement page = layout.place(printed[i]);
            const QRectF body(QPointF(page.columns.from, page.rows.from), QPointF(page.columns.to, page.rows.to));
            const QRectF shown = cells.intersected(body);
            if (shown.isEmpty())
                continue;
            model::PageLink onPage = pageLink;
            // The shown part keeps its offset from the body's corner, scaled onto paper from
            // bodyOrigin.
            onPage.rect = QRectF(page.bodyOrigin + (shown.topLeft() - body.topLeft()) * layout.scale,
                                 shown.size() * layout.scale);
            pages[i].links.push_back(onPage);
        }
    }
}

} // namespace quillary::components

/*
 * Turns a sheet view into printable pages. layOutSheetPages widens the view for text that runs
 * over and for drawings, builds the print layout from the sheet's sizes and page setup, and
 * records column and row edges in points. It also prepares the header, footer and field values,
 * all in one PrintPlan that every page shares. It then keeps the pages that have content, or one
 * fallback page, and collects whole JPEG pictures for each page. Each page gets a paint callback
 * that builds a PagePainter, which paints every pairing of repeated title bands with body bands,
 * then the headings, header and footer. Links and any note pages are added after the cell pages.
 */
#include "components/sheet_painter/sheet_pages.h"

#include "components/print_layout/print_layout.h"
#include "components/sheet_painter/cell_painter.h"
#include "components/sheet_painter/cell_style.h"
#include "components/sheet_painter/note_pages.h"
#include "components/sheet_painter/overflow_columns.h"
#include "components/sheet_painter/page_header_painter.h"
#include "components/sheet_painter/pages_with_content.h"
#include "components/sheet_painter/printed_extent.h"
#include "components/sheet_painter/sheet_drawings.h"
#include "components/sheet_painter/sheet_links.h"
#include "components/sheet_painter/sheet_part_painter.h"
#include "components/sheet_painter/sheet_print_plan.h"
#include "model/units.h"
#include "painting/text_guard.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <functional>
#include <iterator>

namespace quillary::components {

namespace {

// A negative count gives an empty vector: the size is clamped at 0 and the loop never runs.
std::vector<int> sizesOf(int count, const std::function<int(int)> &size)
{
    std::vector<int> sizes(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        sizes[static_cast<size_t>(i)] = size(i);
    return sizes;
}

// "A" to "Z", "AA" ...: a column's letters.
QString columnLetters(int column)
{
    QString letters;
    // The letters are worked out in base 26 with no zero digit. Column 25 gives n=26, which yields
    // 'Z' and then n=0. Column 26 gives n=27, which yields 'A' and then n=1, which yields another
    // 'A', making "AA".
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

// One page: its parts (title rows and columns where they repeat, the
// body), the row numbers and column letters where the sheet prints them,
// the header and the footer.
class PagePainter
{
public:
    // Holds the plan by reference. The page callbacks build a PagePainter only while their shared
    // pointer keeps the plan alive.
    PagePainter(const PrintPlan &plan, const PageRef &ref, int pageNumber, int pageCount)
        : m_plan(plan), m_ref(ref), m_pageNumber(pageNumber), m_pageCount(pageCount)
    {}

    void paint(QPainter &painter) const
    {
        const PrintLayout &layout = m_plan.layout;
        // A page with area -1 has no cells or headings, but still gets its header and footer.
        if (m_ref.area >= 0) {
            const PagePlacement page = layout.place(m_ref);
            const double scale = layout.scale;
            // Bands along each direction with where each starts on the paper.
            std::vector<std::pair<PrintBand, double>> across;
            std::vector<std::pair<PrintBand, double>> down;
            // Title columns sit to the left of the body by their scaled length. For example, a
            // 100-point title band at scale 0.5 with the body at x=120 starts at x=70.
            if (page.repeatsTitleColumns)
                across.emplace_back(*layout.titleColumns, page.bodyOrigin.x() - layout.titleColumns->length() * scale);
            across.emplace_back(page.columns, page.bodyOrigin.x());
            if (page.repeatsTitleRows)
                down.emplace_back(*layout.titleRows, page.bodyOrigin.y() - layout.titleRows->length() * scale);
            down.emplace_back(page.rows, page.bodyOrigin.y());
            // The area's rectangle in sheet points is read from the edge vectors. Index last+1 is
            // that column's or row's far edge, which is why the edge vectors hold count+1 entries.
            const model::CellRange &cells = layout.areas[static_cast<size_t>(m_ref.area)].cells;
            const QRectF area(QPointF(m_plan.x[size_t(cells.firstColumn)], m_plan.y[size_t(cells.firstRow)]),
                              QPointF(m_plan.x[size_t(cells.lastColumn) + 1], m_plan.y[size_t(cells.lastRow) + 1]));
            // Each row band meets each column band, giving up to four parts, the corner where
            // title rows meet title columns included.
            for (const auto &[rows, top] : down) {
                for (const auto &[columns, left] : across) {
                    // Titles lie outside the area, maybe: they are cut at
                    // the area's edges across them only.
                    const QRectF cut(QPointF(area.left(), std::min(area.top(), rows.from)),
                                     QPointF(area.right(), std::max(area.bottom(), rows.to)));
                    // The bounds stretch across the column band as well, so title columns lying
                    // outside the area are not left out.
                    const QRectF bounds =
                        cut.united(QRectF(QPointF(columns.from, cut.top()), QPointF(columns.to, cut.bottom())));
                    paintSheetPart(m_plan, rows, columns, bounds, painter, QPointF(left, top));
                }
            }
            if (layout.headingsShown)
                paintHeadings(painter, page, across, down);
        }
        // The fields are copied so that each paint sets its own page number and count without
        // touching the shared, const plan.
        model::HeaderContext fields = m_plan.fields;
        fields.pageNumber = m_pageNumber;
        fields.pageCount = m_pageCount;
        if (m_plan.header)
            m_plan.header->paint(painter, layout.paperSize, layout.margins, fields);
        if (m_plan.footer)
            m_plan.footer->paint(painter, layout.paperSize, layout.margins, fields);
    }

private:
    // Column letters above the parts, row numbers left of them, each in a
    // box, in the sheet's default font.
    void paintHeadings(QPainter &painter, const PagePlacement &page,
                       const std::vector<std::pair<PrintBand, double>> &across,
                       const std::vector<std::pair<PrintBand, double>> &down) const
    {
        const PrintLayout &layout = m_plan.layout;
        const model::SheetView &data = *m_plan.data;
        const double scale = layout.scale;
        const double width = layout.rowHeadingWidth;
        const double height = layout.columnHeadingHeight;
        // The outer save and restore undo the font and pen changes. Each band also gets its own
        // save and restore for its transform and clip.
        painter.save();
        painter.setFont(toQFont(data.sheet().defaultFont));
        const QPen box(QColor::fromRgb(kHeadingLineColour), kGridLineWidth);
        auto label = [&](const QRectF &rect, const QString &text) {
            painter.setPen(box);
            painter.drawRect(rect);
            painter.setPen(Qt::black);
            painting::drawText(painter, rect, Qt::AlignCenter | Qt::TextSingleLine, text);
        };
        for (const auto &[columns, left] : across) {
            painter.save();
            // The band is placed on the paper at the page origin's top and scaled. The shift by
            // -from makes the sheet's x edges land where the band begins.
            painter.translate(left, page.origin.y());
            painter.scale(scale, scale);
            painter.translate(-columns.from, 0);
            // The clip keeps each band's labels within its own strip, so a column cut by a page
            // edge is not labelled past it.
            painter.setClipRect(QRectF(columns.from, 0, columns.length(), height));
            for (int c = columns.first; c <= columns.last; ++c) {
                // Hidden columns get no box. Their edges coincide anyway, because hidden columns
                // add no width.
                if (data.columnShows(c))
                    label(QRectF(QPointF(m_plan.x[size_t(c)], 0), QPointF(m_plan.x[size_t(c) + 1], height)),
                          columnLetters(c));
            }
            painter.restore();
        }
        for (const auto &[rows, top] : down) {
            painter.save();
            painter.translate(page.origin.x(), top);
            painter.scale(scale, scale);
            painter.translate(0, -rows.from);
            painter.setClipRect(QRectF(0, rows.from, width, rows.length()));
            for (int r = rows.first; r <= rows.last; ++r) {
                if (data.rowShows(r))
                    label(QRectF(QPointF(0, m_plan.y[size_t(r)]), QPointF(width, m_plan.y[size_t(r) + 1])),
                          QString::number(r + 1));
            }
            painter.restore();
        }
        painter.restore();
    }

    const PrintPlan &m_plan;
    PageRef m_ref; // area -1: a page with no cells
    int m_pageNumber;
    int m_pageCount;
};

// The sheet's sizes for the print layout, with the headings' strips: row
// numbers as wide as the last row's number, column letters a row high.
PrintSheet printSheetOf(const model::SheetView &data, TextWidthMeter &meter)
{
    PrintSheet sheet;
    sheet.columnWidthsTwips = sizesOf(data.columnCount(), [&](int c) { return data.columnWidthTwips(c); });
    sheet.rowHeightsTwips = sizesOf(data.rowCount(), [&](int r) { return data.rowHeightTwips(r); });
    sheet.columnHidden.resize(sheet.columnWidthsTwips.size());
    for (int c = 0; c < data.columnCount(); ++c)
        sheet.columnHidden[size_t(c)] = !data.columnShows(c);
    sheet.rowHidden.resize(sheet.rowHeightsTwips.size());
    for (int r = 0; r < data.rowCount(); ++r)
        sheet.rowHidden[size_t(r)] = !data.rowShows(r);
    // The string is zeros, one per digit of the row count. For example, 120 rows give "000". The
    // max with 1 keeps one digit for a sheet with no rows.
    const QString widest(QString::number(std::max(data.rowCount(), 1)).size(), u'0');
    sheet.rowHeadingWidth =
        (meter.face(data.sheet().defaultFont).width(widest) + 4 * CellPainter::kHorizontalPadding) * kPixel;
    // The column-letter strip is as tall as the sheet's default row height, in points.
    sheet.columnHeadingHeight = model::twipsToPoints(model::SheetView::kDefaultRowHeightTwips);
    return sheet;
}

} // namespace

model::PageLayout withWorksheetMargins(model::PageLayout paper)
{
    // Inches times 72 gives points. For example, a 0.75-inch margin becomes 54 points.
    const double side = model::kDefaultSideMarginInches * 72;
    const double topBottom = model::kDefaultTopBottomMarginInches * 72;
    paper.margins = QMarginsF(side, topBottom, side, topBottom);
    return paper;
}

std::vector<model::Page> layOutSheetPages(std::shared_ptr<const model::SheetView> data,
                                          const model::PageLayout &defaults, const SheetPrintInfo &info)
{
    auto plan = std::make_shared<PrintPlan>();
    // The view is widened before any sizes are read, so columns that overflowing text or drawings
    // need are part of the layout.
    data = withOverflowColumns(std::move(data), *plan->meter);
    data = withDrawingExtent(std::move(data));
    const model::Sheet &sheet = data->sheet();
    const model::PageSetup &setup = sheet.pageSetup;

    PrintDefaults printDefaults;
    // Paper points times 20 gives twips. For example, 400 points become 8000 twips.
    printDefaults.paper = {qRound(defaults.paperSize.width() * 20), qRound(defaults.paperSize.height() * 20)};
    printDefaults.margins = defaults.margins;
    printDefaults.headerMarginInches = model::kDefaultHeaderFooterMarginInches;
    PrintSheet printSheet = printSheetOf(*data, *plan->meter);
    // Without a print area, the layout is trimmed to the printed extent, but only when that extent
    // has both rows and columns. The min keeps the hidden flags from growing past their current
    // size.
    if (setup.printArea.empty()) {
        const PrintedExtent extent = printedExtent(*data, *plan->meter);
        if (extent.rows > 0 && extent.columns > 0) {
            printSheet.rowHeightsTwips.resize(static_cast<size_t>(extent.rows));
            printSheet.rowHidden.resize(std::min(printSheet.rowHidden.size(), static_cast<size_t>(extent.rows)));
            printSheet.columnWidthsTwips.resize(static_cast<size_t>(extent.columns));
            printSheet.columnHidden.resize(
                std::min(printSheet.columnHidden.size(), static_cast<size_t>(extent.columns)));
        }
    }
    plan->layout = layOutPrint(printSheet, setup, printDefaults);
    // Builds running totals with a leading 0. Widths 48, hidden and 48 give 0, 48, 48 and 96.
    const auto edges = [](int count, const std::function<double(int)> &size) {
        std::vector<double> result(static_cast<size_t>(std::max(count, 0)) + 1, 0);
        for (int i = 0; i < count; ++i)
            result[static_cast<size_t>(i) + 1] = result[static_cast<size_t>(i)] + size(i);
        return result;
    };
    // The edges cover every column of the view, not only the trimmed layout, so any index the
    // layout yields stays in range.
    plan->x = edges(data->columnCount(), [&](int c) {
        return data->columnShows(c) ? model::twipsToPoints(data->columnWidthTwips(c)) : 0.0;
    });
    plan->y = edges(data->rowCount(),
                    [&](int r) { return data->rowShows(r) ? model::twipsToPoints(data->rowHeightTwips(r)) : 0.0; });
    // Sheets whose workbook says nothing of printed grid lines print none.
    plan->gridLines = setup.printGridLines.value_or(false);
    const model::HeaderFooter header = model::parseHeaderFooter(setup.header);
    const model::HeaderFooter footer = model::parseHeaderFooter(setup.footer);
    // A header painter is made only when the parsed header has content, and the same holds for the
    // footer below. The page painter checks for each before painting.
    if (!header.isEmpty())
        plan->header.emplace(header, PageHeaderPainter::Place::Header, plan->layout.headerMargin, sheet.defaultFont,
                             plan->layout.scale);
    if (!footer.isEmpty())
        plan->footer.emplace(footer, PageHeaderPainter::Place::Footer, plan->layout.footerMargin, sheet.defaultFont,
                             plan->layout.scale);
    plan->firstPageNumber = setup.firstPageNumber.value_or(1);
    // An invalid time is replaced once, here, so every page shows the same printed time.
    plan->fields.printed = info.printed.isValid() ? info.printed : QDateTime::currentDateTime();
    plan->fields.sheetName = sheet.name;
    if (!info.filePath.isEmpty()) {
        const QFileInfo file(info.filePath);
        plan->fields.fileName = file.fileName();
        // The folder field ends with a separator, written in the platform's native form.
        plan->fields.folder = QDir::toNativeSeparators(file.absolutePath() + u'/');
    }
    // The view moves into the plan last. The sheet and setup references stay valid because the
    // pointer still owns the same object.
    plan->data = std::move(data);

    std::vector<PageRef> printed = pagesWithContent(*plan);
    // With no content, one page is kept anyway: the first page of the first area, or a page with
    // no cells when the layout has no areas.
    if (printed.empty())
        printed.push_back(plan->layout.areas.empty() ? PageRef{-1, 0, 0} : PageRef{0, 0, 0});

    const model::PageLayout paper{plan->layout.paperSize, plan->layout.margins};
    const int count = static_cast<int>(printed.size());
    std::vector<model::Page> pages;
    pages.reserve(printed.size());
    // JPEG pictures whole on a page keep their bytes there.
    std::vector<std::vector<model::PlacedPicture>> placed(printed.size());
    // Pictures are looked for only when the sheet has drawing objects. Pages with no cells are
    // skipped.
    if (!plan->data->sheet().drawing.objects.empty()) {
        for (size_t i = 0; i < printed.size(); ++i) {
            if (printed[i].area < 0)
                continue;
            const PagePlacement where = plan->layout.place(printed[i]);
            model::Page page;
            // A temporary Page gathers the pictures for the page's band rectangle, given in sheet
            // points.
            placeWholeJpegs(
                *plan, page,
                QRectF(QPointF(where.columns.from, where.rows.from), QPointF(where.columns.to, where.rows.to)),
                where.bodyOrigin);
            placed[i] = std::move(page.pictures);
        }
    }
    // Each paint callback holds a copy of this pointer, so the plan and its view live as long as
    // any page.
    std::shared_ptr<const PrintPlan> shared = std::move(plan);
    for (int i = 0; i < count; ++i) {
        const PageRef ref = printed[static_cast<size_t>(i)];
        // Numbers start at the setup's first page number. The count covers only these cell pages,
        // not the note pages added below.
        const int number = shared->firstPageNumber + i;
        pages.push_back(model::Page{paper,
                                    [shared, ref, number, count](QPainter &painter) {
                                        PagePainter(*shared, ref, number, count).paint(painter);
                                    },
                                    std::move(placed[static_cast<size_t>(i)]),
                                    {}});
    }
    // The links use the same page refs, whose order matches the pages.
    addSheetLinks(*shared, printed, pages);
    // Note pages are appended only when the setup prints notes at the end. They are not part of
    // the page count.
    if (shared->data->sheet().pageSetup.notes == model::NotesPrint::AtEnd) {
        std::vector<model::Page> notes = notePages(shared->data->sheet(), paper);
        pages.insert(pages.end(), std::make_move_iterator(notes.begin()), std::make_move_iterator(notes.end()));
    }
    return pages;
}

} // namespace quillary::components

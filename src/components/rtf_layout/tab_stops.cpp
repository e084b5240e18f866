#include "components/rtf_layout/tab_stops.h"

#include "readers/rtf/rtf_document.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace quillary::components {

void reachFarTabStops(QTextDocument &document, double width)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (!format.hasProperty(readers::rtf::kTabReachProperty))
            continue;
        // Stops count from where the first line starts.
        const double start = format.leftMargin() + format.textIndent();
        const double stop = start + format.doubleProperty(readers::rtf::kTabReachProperty);
        if (stop <= width - format.rightMargin())
            continue;
        QTextCursor cursor(block);
        if (cursor.currentTable())
            continue;
        // Into the right indent first. Qt keeps lines inside the text's
        // width, so a stop past the margin moves to the margin, a pixel in:
        // Qt wraps text whose end meets the line's end.
        format.setRightMargin(std::max(0.0, std::min(format.rightMargin(), width - stop - 1)));
        const double last = width - format.rightMargin() - 1 - start;
        QList<QTextOption::Tab> tabs = format.tabPositions();
        for (QTextOption::Tab &tab : tabs)
            if (tab.type != QTextOption::LeftTab && tab.position > last)
                tab.position = last;
        format.setTabPositions(tabs);
        cursor.setBlockFormat(format);
    }
}

} // namespace quillary::components

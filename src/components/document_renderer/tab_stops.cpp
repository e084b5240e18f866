#include "components/document_renderer/tab_stops.h"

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
        const double stop =
            format.leftMargin() + format.textIndent() + format.doubleProperty(readers::rtf::kTabReachProperty);
        const double lineEnd = width - format.rightMargin();
        if (stop <= lineEnd)
            continue;
        QTextCursor cursor(block);
        if (cursor.currentTable())
            continue;
        // A pixel more: Qt wraps text whose end meets the line's end.
        format.setRightMargin(std::min(format.rightMargin(), width - stop - 1));
        cursor.setBlockFormat(format);
    }
}

} // namespace quillary::components

#pragma once

#include "model/page_setup.h"

#include <QString>

namespace quillary::model {

// A link over a block of cells, as a spreadsheet keeps it.
struct Hyperlink
{
    enum class Kind : quint8 {
        Web,        // `target` is a URL (http, https, ftp, ...)
        Mail,       // `target` is a mailto: URL
        File,       // `target` is a file's path (or a file: URL)
        InWorkbook, // only `location`
    };
    CellRange range;
    Kind kind = Kind::Web;
    QString target;
    QString location; // a place inside the target, or the workbook's own place: "Sheet2!B3", "B3", a name
    QString tooltip;

    friend bool operator==(const Hyperlink &, const Hyperlink &) = default;
};

// Whether a link's target may be opened by a command: web and mail URLs and
// file: URLs only, never a program or a script.
bool isOpenableUrl(const QString &url);

} // namespace quillary::model

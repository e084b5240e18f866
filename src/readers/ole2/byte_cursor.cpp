#include "readers/ole2/byte_cursor.h"

#include "model/error.h"

namespace quillary::readers::ole2 {

void WorkbookOverrun::overrun(const char *what, qint64 origin, qsizetype size, qsizetype position, qsizetype count)
{
    throw model::Error(model::ErrorCode::DamagedWorkbook, {},
                       QStringLiteral("%1 at 0x%2: %3 of %4 bytes")
                           .arg(QLatin1String(what))
                           .arg(origin, 0, 16)
                           .arg(size)
                           .arg(position + count));
}

} // namespace quillary::readers::ole2

#pragma once

#include "readers/common/byte_cursor.h"

namespace quillary::readers::ole2 {

// Running past the end of a workbook's structure throws
// model::Error(DamagedWorkbook) with a detail such as "directory entry at
// 0x1A00: 60 of 128 bytes".
struct WorkbookOverrun
{
    [[noreturn]] static void overrun(const char *what, qint64 origin, qsizetype size, qsizetype position,
                                     qsizetype count);
};

// The cursor of the compound file and of the BIFF cursor built on it.
using ByteCursor = BasicByteCursor<WorkbookOverrun>;

} // namespace quillary::readers::ole2

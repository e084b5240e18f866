// Reads every worksheet of a package made of fuzzer bytes (the ZIP
// directory, the inflated streams and the XML of the parts): any input
// must end in a sheet or a clean error, within bounded memory.
#include "readers/xlsx/xlsx_reader.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    buffer.open(QIODevice::ReadOnly);
    (void)quillary::readers::xlsx::readSheetNames(buffer);
    const auto workbook = quillary::readers::xlsx::readWorkbook(buffer);
    if (!workbook)
        return 0;
    for (int i = 0; i < workbook->worksheetCount() && i < 64; ++i)
        (void)workbook->readSheet(i);
    return 0;
}

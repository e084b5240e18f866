// Reads every sheet (worksheets and chart sheets) of a workbook made of
// fuzzer bytes: any input must end in a sheet or a clean error, within the
// memory its size justifies.
#include "readers/xls/xls_reader.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    buffer.open(QIODevice::ReadOnly);
    const auto names = quillary::readers::xls::readSheetNames(buffer);
    // A workbook whose globals fail may still have sheets worth a try.
    const int count = names ? static_cast<int>(names->size()) : 1;
    for (int i = 0; i < count && i < 64; ++i)
        (void)quillary::readers::xls::readSheet(buffer, i);
    // Chart sheets, whose series read the worksheets they name.
    if (const auto workbook = quillary::readers::xls::readWorkbook(buffer)) {
        for (int i = 0; i < workbook->chartSheetCount() && i < 64; ++i)
            (void)workbook->readChartSheet(i);
    }
    return 0;
}

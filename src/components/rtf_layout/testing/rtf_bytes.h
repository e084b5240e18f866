#pragma once

#include "components/rtf_layout/rtf_pages.h"
#include "readers/rtf/rtf_reader.h"

#include <QByteArray>

namespace quillary::components::testing {

// RTF bytes read and laid out, for tests, fuzzing and benchmarks: the
// reader's error or the layout's.
inline model::Result<model::Document> layOutRtfBytes(const QByteArray &rtf, const model::PageLayout &defaultLayout)
{
    auto document = readers::rtf::readRtf(rtf);
    if (!document)
        return document.error();
    return layOutRtf(std::move(*document), defaultLayout);
}

// The same for an RTF file; errors carry its path.
inline model::Result<model::Document> layOutRtfFile(const QString &path, const model::PageLayout &defaultLayout)
{
    auto document = readers::rtf::readRtfFile(path);
    if (!document)
        return document.error();
    auto laidOut = layOutRtf(std::move(*document), defaultLayout);
    if (!laidOut)
        return laidOut.error().withPath(path);
    return laidOut;
}

} // namespace quillary::components::testing

#pragma once

#include "model/document.h"
#include "model/result.h"
#include "readers/rtf/rtf_document.h"

namespace quillary::components {

// Lays an RTF document, as readers::rtf::readRtf gives it, out on pages;
// `defaultLayout` serves where the document brings no page setup of its
// own. The document's title and the reader's warnings go with the pages.
// The pages share the laid-out text (and set page numbers into shared
// headers while painting): paint them from one thread at a time. An Error
// (OutOfMemory, without a path) when the pages do not fit in memory.
model::Result<model::Document> layOutRtf(readers::rtf::RtfDocument rtf, const model::PageLayout &defaultLayout);

} // namespace quillary::components

#pragma once

#include "model/document.h"

#include <QString>

#include <vector>

namespace quillary::components {

// Something the renderer can capture into its document: the grid window.
class Capturable
{
public:
    virtual ~Capturable() = default;
    // The pages that show this window's whole contents on paper of `layout`.
    virtual std::vector<model::Page> capturePages(const model::PageLayout &layout) const = 0;
    // The file the window shows, and a title for a document of it; empty
    // when it shows none.
    virtual QString captureSource() const { return {}; }
    virtual QString captureTitle() const { return {}; }
};

} // namespace quillary::components

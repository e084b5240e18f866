#pragma once

#include "readers/rtf/rtf_content.h"

#include <QTextDocument>

#include <memory>
#include <vector>

namespace quillary::readers::rtf {

class PictureStore;

struct TextBuildOptions
{
    std::shared_ptr<const PictureStore> pictures;
    int defaultTabTwips = 720;
    std::vector<QString> noteLabels; // by note index: the text of its reference marks
};

// Makes a QTextDocument of a story, with `notes` (footnotes) after a short
// rule at its end. Lengths are pixels at 96 DPI (kLayoutDpi). The page
// size is null: set the layout's paint device, then the page size.
std::shared_ptr<QTextDocument> buildTextDocument(const Story &story, const std::vector<const Story *> &notes,
                                                 const TextBuildOptions &options);

// Makes one QTextDocument of `notes`, one after another; `firstBlocks`
// receives the number of each note's first block, -1 for a note without
// any (an empty one).
std::shared_ptr<QTextDocument> buildNotesDocument(const std::vector<const Story *> &notes,
                                                  const TextBuildOptions &options, std::vector<int> &firstBlocks);

} // namespace quillary::readers::rtf

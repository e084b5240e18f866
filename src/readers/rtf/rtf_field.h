#pragma once

#include "readers/rtf/rtf_document.h"

#include <QString>

#include <optional>
#include <vector>

namespace quillary::readers::rtf {

struct FieldState
{
    QString instruction;
    FieldKind kind = FieldKind::None;
    bool placeholder = false;
    bool parsed = false;
    QString href;
};

// Reads a field's instruction once: PAGE, NUMPAGES and SECTIONPAGES stand
// for numbers known only on the page; HYPERLINK gives the link of its result.
void parseField(FieldState &field);

// \field groups open inside each other's results: the stack of those open.
class FieldStack
{
public:
    // Opens a field; its depth (1 for the outermost), or 0 past the limit.
    int begin();
    // The field at `depth`, or null for a depth that is not open.
    FieldState *at(int depth);
    void instructionText(int depth, const QString &text);
    // Closes the field at `depth` (and any inside it) and returns it parsed.
    std::optional<FieldState> end(int depth);

private:
    std::vector<FieldState> m_fields;
};

} // namespace quillary::readers::rtf

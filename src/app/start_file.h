#pragma once

#include "components/file_chooser/file_chooser.h"

#include <QString>

#include <optional>

namespace quillary::app {

// The file Quillary was started with (`quillary FILE`, or "Open with" in a
// file manager): the window opens it as its button would, the first open
// dialog answered with the file instead of shown. Every later dialog is
// the real one.
class StartFileDialogs : public components::FileDialogs
{
public:
    // An empty `path`: no file, every dialog is the real one.
    StartFileDialogs(components::FileDialogs &dialogs, const QString &path);

    std::optional<QString> openFile(const QString &initialName, const QList<components::FileFilter> &filters) override;
    std::optional<QString> saveFile(const QString &initialName, const QList<components::FileFilter> &filters) override;

private:
    components::FileDialogs &m_dialogs;
    std::optional<QString> m_path;
};

// The name of the button whose command opens `path`: "Open Excel File" for
// a workbook, "Open RTF File" for an RTF document, and "Load and Save
// Picture to PDF" for anything else, whose reader says what it cannot read.
QString startButtonFor(const QString &path);

} // namespace quillary::app

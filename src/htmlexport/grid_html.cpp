// writeHtml: the sheet's visible rows and columns as one HTML table,
// composed and written line by line in a single walk over the sheet.
#include "htmlexport/grid_html.h"

#include "htmlexport/cell_markup.h"
#include "htmlexport/windows_1252.h"
#include "model/error.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>

namespace quillary::htmlexport {

namespace {

using model::ErrorCode;
using model::SheetView;

constexpr QLatin1StringView kHeadLines[] = {
    QLatin1StringView("<HTML>"),
    QLatin1StringView("<HEAD>"),
    QLatin1StringView(R"(<META HTTP-EQUIV="Content-Type" CONTENT="text/html;charset=windows-1252">)"),
    QLatin1StringView(R"(<META NAME="Generator" CONTENT="Quillary">)"),
    QLatin1StringView("<TITLE></TITLE>"),
    QLatin1StringView("</HEAD>"),
    QLatin1StringView("<BODY>"),
    QLatin1StringView(),
    QLatin1StringView(),
};

// The FONT element opened before the table stays open: the closing lines
// hold no </FONT>, as files written before have it.
constexpr QLatin1StringView kClosingLines[] = {
    QLatin1StringView("</TABLE>"), QLatin1StringView(), QLatin1StringView("</BODY>"),
    QLatin1StringView("</HTML>"),  QLatin1StringView(), QLatin1StringView(),
};

// Encoded lines are gathered up to this size before they go to the file.
constexpr qsizetype kWriteChunk = 64 * 1024;

// Writes lines in windows-1252, each ended by CR LF, through a bounded buffer.
class LineWriter
{
public:
    LineWriter(QSaveFile &file, const QString &path) : m_file(file), m_path(path)
    {
        m_buffer.reserve(kWriteChunk + 4096);
    }

    void writeLine(QStringView line)
    {
        appendWindows1252(m_buffer, line);
        endLine();
    }

    // The fixed lines are plain ASCII.
    void writeLine(QLatin1StringView line)
    {
        m_buffer.append(line.data(), line.size());
        endLine();
    }

    void flush()
    {
        if (m_buffer.isEmpty())
            return;
        if (m_file.write(m_buffer) != m_buffer.size())
            throw model::Error(ErrorCode::DeviceIoError, m_path,
                               QStringLiteral("Writing failed: %1").arg(m_file.errorString()));
        m_buffer.resize(0);
    }

private:
    void endLine()
    {
        m_buffer.append("\r\n", 2);
        if (m_buffer.size() >= kWriteChunk)
            flush();
    }

    QSaveFile &m_file;
    const QString &m_path;
    QByteArray m_buffer;
};

// An existing file without any write permission bit is read-only for
// everyone, also for a user whom the system would let write it (root). The
// permission bits, not WriteUser, which is what this user may do.
bool isReadOnlyFile(const QFileInfo &target)
{
    constexpr QFileDevice::Permissions kAnyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return !target.isWritable() || !(target.permissions() & kAnyWrite);
}

// Whether the target can be opened for writing. QSaveFile alone would not
// tell: it replaces a read-only file by renaming over it, and it may write
// into an unnamed temporary file whose name is checked only at the commit.
// A new target is therefore created once and removed again.
bool canWriteTarget(const QString &path)
{
    const QFileInfo target(path);
    if (target.isDir())
        return false;
    if (target.exists())
        return !isReadOnlyFile(target);
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    probe.close();
    probe.remove();
    return true;
}

// The table width W in pixels scaled by 1.3: all columns, hidden ones
// included, and never narrower than the control on the window.
float tableWidth(const SheetView &sheet, const GridFrame &frame, const HtmlEnvironment &environment)
{
    const int columnCount = sheet.columnCount();
    float twips = 0;
    for (int column = 0; column < columnCount; ++column)
        twips = static_cast<float>(static_cast<double>(twips) + sheet.columnWidthTwips(column));
    const int controlWidth = frame.widthTwips;
    if (controlWidth > static_cast<double>(twips))
        twips = static_cast<float>(controlWidth);
    const float width = scaledPixels(twips, environment.display.TwipsPerPixelX());
    if (!std::isfinite(width))
        throw model::Error(ErrorCode::Overflow, {}, QStringLiteral("The table is too wide to be written."));
    return width;
}

QString fontLine(const GridFrame &frame)
{
    return QLatin1StringView("<FONT FACE=\"") + frame.fontName + QLatin1StringView("\" SIZE=1>");
}

QString tableLine(const GridFrame &frame, const HtmlEnvironment &environment, float width)
{
    const QString wholePixels = width < 1 ? QStringLiteral("0") : QString::number(std::floor(width), 'f', 0);
    return QLatin1StringView("<TABLE BORDER CELLSPACING=0 CELLPADDING=2 VALIGN=CENTER BGCOLOR=")
           + HtmlColorText(frame.gridBackColour, environment.colours) + QLatin1StringView(" BORDERCOLOR=")
           + HtmlColorText(frame.lineColour, environment.colours) + QLatin1StringView(" WIDTH=") + wholePixels + u'>';
}

// The rows: a hidden or zero-height row writes nothing; a merged block is
// written once, by its top-left cell, when that cell is visible.
void writeRows(const SheetView &sheet, CellMarkup &cells, LineWriter &out)
{
    QString line;
    const int rowCount = sheet.rowCount();
    const int columnCount = sheet.columnCount();
    for (int row = 0; row < rowCount; ++row) {
        if (!sheet.rowShows(row))
            continue;
        out.writeLine(u"<TR>");
        for (int column = 0; column < columnCount; ++column) {
            if (!sheet.columnShows(column))
                continue;
            int bottom = row;
            int right = column;
            if (const model::MergedRange *block = sheet.blockAt(row, column)) {
                if (block->firstRow < row || block->firstColumn < column)
                    continue;
                bottom = block->lastRow;
                right = block->lastColumn;
            }
            line.resize(0);
            cells.appendLine(line, row, column, bottom, right);
            out.writeLine(line);
        }
        out.writeLine(u"</TR>");
    }
}

} // namespace

GridFrame loadedSheetFrame(const SheetView &sheet)
{
    GridFrame frame;
    frame.fontName = sheet.sheet().defaultFont.name;
    frame.widthTwips = GridFrame::kWindowGridWidthTwips;
    return frame;
}

bool writeHtml(const SheetView &sheet, const GridFrame &frame, const QString &path, const HtmlEnvironment &environment)
{
    if (path.isEmpty())
        return false;
    if (!canWriteTarget(path))
        return false;
    // The document goes to a temporary file that replaces the target only
    // once it is complete: a failure on the way leaves an earlier file as it
    // was, and the temporary file goes when `file` does.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;

    LineWriter out(file, path);
    for (QLatin1StringView line : kHeadLines)
        out.writeLine(line);

    const float width = tableWidth(sheet, frame, environment);
    out.writeLine(fontLine(frame));
    out.writeLine(tableLine(frame, environment, width));
    out.writeLine(u"");

    CellMarkup cells(sheet, frame, environment, width);
    writeRows(sheet, cells, out);

    for (QLatin1StringView line : kClosingLines)
        out.writeLine(line);
    out.flush();
    if (!file.commit())
        throw model::Error(ErrorCode::DeviceIoError, path,
                           QStringLiteral("The file could not be completed: %1").arg(file.errorString()));
    return true;
}

} // namespace quillary::htmlexport

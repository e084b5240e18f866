#include "readers/xls/file_sniffer.h"

#include "readers/ole2/byte_cursor.h"
#include "readers/xls/biff_record_id.h"

#include <algorithm>

namespace quillary::readers::xls {

namespace {

constexpr qsizetype kTextSample = 4096;

bool containsAsciiCaseInsensitive(QByteArrayView haystack, QByteArrayView needle)
{
    return QLatin1StringView(haystack).contains(QLatin1StringView(needle), Qt::CaseInsensitive);
}

QByteArrayView skipBomAndSpace(QByteArrayView text)
{
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    while (!text.isEmpty()
           && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n'))
        text = text.sliced(1);
    return text;
}

QString recogniseZip(QByteArrayView file)
{
    // The first entry of an OpenDocument package is an uncompressed "mimetype".
    if (file.indexOf("mimetypeapplication/vnd.oasis.opendocument.spreadsheet") >= 0)
        return QStringLiteral("an OpenDocument spreadsheet (.ods)");
    if (file.indexOf("mimetypeapplication/vnd.oasis.opendocument.") >= 0)
        return QStringLiteral("an OpenDocument document");
    // Entry names sit uncompressed in the local headers and the directory.
    if (file.indexOf("[Content_Types].xml") >= 0) {
        if (file.indexOf("xl/workbook.") >= 0 || file.indexOf("xl/_rels") >= 0 || file.indexOf("xl/") >= 0)
            return QStringLiteral("an Excel 2007 or later workbook (.xlsx)");
        if (file.indexOf("word/") >= 0)
            return QStringLiteral("a Word 2007 or later document (.docx)");
        if (file.indexOf("ppt/") >= 0)
            return QStringLiteral("a PowerPoint 2007 or later presentation (.pptx)");
        return QStringLiteral("an Excel 2007 or later workbook (.xlsx)");
    }
    return QStringLiteral("a ZIP archive");
}

// Text with line breaks and separators, no control bytes: CSV or tab-separated.
bool looksLikeDelimitedText(QByteArrayView sample)
{
    if (sample.isEmpty())
        return false;
    int separators = 0;
    for (char c : sample) {
        const auto byte = static_cast<uchar>(c);
        if (byte < 0x20 && c != '\t' && c != '\r' && c != '\n')
            return false;
        if (c == ',' || c == ';' || c == '\t')
            ++separators;
    }
    return separators > 0;
}

bool looksLikeText(QByteArrayView sample)
{
    return !sample.isEmpty() && std::none_of(sample.begin(), sample.end(), [](char c) {
        const auto byte = static_cast<uchar>(c);
        return byte < 0x20 && c != '\t' && c != '\r' && c != '\n';
    });
}

} // namespace

bool startsWithBof(QByteArrayView file)
{
    if (file.size() < 8)
        return false;
    ole2::ByteCursor in(file.first(4), "BOF");
    const quint16 id = in.u16le();
    const quint16 length = in.u16le();
    // BOF records hold 4 (BIFF2) to 20 bytes.
    return isBof(id) && length >= 4 && length <= 32;
}

QString recogniseOtherFormat(QByteArrayView file)
{
    if (file.startsWith("PK\x03\x04"))
        return recogniseZip(file);
    if (file.startsWith("%PDF"))
        return QStringLiteral("a PDF document");
    if (file.startsWith("{\\rtf"))
        return QStringLiteral("an RTF document");
    if (file.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("a JPEG picture");
    if (file.startsWith("\x89PNG"))
        return QStringLiteral("a PNG picture");
    if (file.startsWith("BM") && file.size() > 14 && file[6] == 0 && file[7] == 0)
        return QStringLiteral("a BMP picture");

    const QByteArrayView sample = skipBomAndSpace(file.first(std::min(file.size(), kTextSample)));
    // Excel's own "web page" files often carry an .xls name.
    if (sample.startsWith("<")
        && containsAsciiCaseInsensitive(sample.first(std::min<qsizetype>(sample.size(), 1024)), "<html"))
        return QStringLiteral("an HTML page");
    if (containsAsciiCaseInsensitive(sample.first(std::min<qsizetype>(sample.size(), 15)), "<!DOCTYPE html"))
        return QStringLiteral("an HTML page");
    if (sample.startsWith("<?xml")) {
        if (sample.indexOf("urn:schemas-microsoft-com:office:spreadsheet") >= 0)
            return QStringLiteral("an XML Spreadsheet 2003 file");
        if (containsAsciiCaseInsensitive(sample, "<html"))
            return QStringLiteral("an HTML page");
        return QStringLiteral("an XML file");
    }
    if (looksLikeDelimitedText(sample))
        return QStringLiteral("a CSV or text file");
    if (looksLikeText(sample))
        return QStringLiteral("a text file");
    return {};
}

} // namespace quillary::readers::xls

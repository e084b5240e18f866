/*
 * Decodes the HLink and HLinkTooltip records of a sheet into model hyperlinks and tooltip text.
 * decodeHLink reads the cell block, then the optional parts of the Hyperlink Object in the fixed
 * order its flags select. The moniker is read as a string, a URL moniker or a file moniker, and it
 * becomes the target. The kind is chosen last from that target. Every read goes through one
 * BiffCursor, so a part cut short by the record's end stops decoding with the cursor's error.
 */
#include "readers/xls/hyperlink_records.h"

#include <QUrl>

#include <array>

namespace quillary::readers::xls {

namespace {

using Kind = model::Hyperlink::Kind;

// Hyperlink Object flags.
constexpr quint32 kHasMoniker = 0x01;
constexpr quint32 kHasLocation = 0x08;
constexpr quint32 kHasDisplayName = 0x10;
constexpr quint32 kHasGuid = 0x20;
constexpr quint32 kHasCreationTime = 0x40;
constexpr quint32 kHasFrameName = 0x80;
// With kHasMoniker, this flag means the target is a plain HyperlinkString rather than a class id
// followed by a moniker; decodeHLink checks it before reading any class id.
constexpr quint32 kMonikerSavedAsString = 0x100;

using Clsid = std::array<quint8, 16>;
// decodeHLink compares these byte for byte with the 16 bytes readClsid takes; any other class
// stops decoding through the cursor's failure.
constexpr Clsid kUrlMoniker = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                               0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
constexpr Clsid kFileMoniker = {0x03, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// UTF-16 characters up to the first NUL.
QString untilNul(const QString &text)
{
    // A text without a NUL is returned whole; "ab\0cd" gives "ab".
    const qsizetype end = text.indexOf(QChar(0));
    return end < 0 ? text : text.left(end);
}

// HyperlinkString: a character count (with the closing NUL), UTF-16.
QString readHyperlinkString(BiffCursor &in)
{
    const quint32 count = in.readU32();
    // The count comes from the file as 32 bits; it is widened before doubling to bytes, and the
    // cursor checks those bytes against the record before any character is read.
    in.require(qsizetype(count) * 2);
    return untilNul(in.readUnicodeChars(qsizetype(count), 0x01));
}

Clsid readClsid(BiffCursor &in)
{
    Clsid clsid;
    for (quint8 &byte : clsid)
        byte = in.readU8();
    return clsid;
}

// URLMoniker: its size in bytes, a NUL-terminated UTF-16 URL (maybe
// followed by a GUID, a version and flags inside that size).
QString readUrlMoniker(BiffCursor &in)
{
    // The size is in bytes, so size / 2 characters are read; a size of 20 gives 10 characters.
    const quint32 size = in.readU32();
    in.require(size);
    const qsizetype end = in.position() + size;
    const QString url = untilNul(in.readUnicodeChars(qsizetype(size / 2), 0x01));
    // The characters read already cover every byte but the last of an odd size, and untilNul drops
    // whatever follows the URL's NUL; this skip moves past that odd byte.
    in.skip(end - in.position());
    return url;
}

// FileMoniker: "..\" steps up, the 8-bit path, and where there is one the
// UTF-16 path that replaces it.
QString readFileMoniker(BiffCursor &in)
{
    const quint16 up = in.readU16();
    // The 8-bit path is read byte by byte after the cursor has checked its whole length.
    const quint32 ansiLength = in.readU32();
    in.require(ansiLength);
    QByteArray ansi;
    for (quint32 i = 0; i < ansiLength; ++i)
        ansi.append(char(in.readU8()));
    // These 24 bytes must be passed for the cursor to reach the size of the UTF-16 part.
    in.skip(2 + 2 + 16 + 4); // endServer, versionNumber, reserved
    QString path = QString::fromLatin1(ansi.left(ansi.indexOf('\0') < 0 ? ansi.size() : ansi.indexOf('\0')));
    const quint32 unicodeSize = in.readU32();
    // A size of 0 means there is no UTF-16 path, and the 8-bit path is kept; otherwise its byte
    // count and key value come first.
    if (unicodeSize > 0) {
        const quint32 bytes = in.readU32();
        in.skip(2); // usKeyValue
        path = in.readUnicodeChars(qsizetype(bytes / 2), 0x01);
    }
    // With up = 2 and the path "data.xls", the result is "..\..\data.xls".
    for (quint16 i = 0; i < up; ++i)
        path.prepend(QStringLiteral("..\\"));
    return path;
}

} // namespace

model::Hyperlink decodeHLink(const BiffRecord &record)
{
    BiffCursor in(record);
    model::Hyperlink link;
    link.range = readRef8(in);
    in.skip(16 + 4); // hlinkClsid, streamVersion
    const quint32 flags = in.readU32();
    // The display and frame names are read only to move the cursor past them, because the moniker
    // and location follow in this order.
    if (flags & kHasDisplayName)
        readHyperlinkString(in);
    if (flags & kHasFrameName)
        readHyperlinkString(in);
    bool file = false;
    if (flags & kHasMoniker) {
        if (flags & kMonikerSavedAsString) {
            link.target = readHyperlinkString(in);
        } else {
            const Clsid clsid = readClsid(in);
            if (clsid == kUrlMoniker) {
                link.target = readUrlMoniker(in);
            } else if (clsid == kFileMoniker) {
                link.target = readFileMoniker(in);
                file = true;
            } else {
                in.fail(QStringLiteral("a moniker of an unknown class"));
            }
        }
    }
    if (flags & kHasLocation)
        link.location = readHyperlinkString(in);
    // The GUID and creation time are the last parts read; nothing after them is decoded.
    if (flags & kHasGuid)
        in.skip(16);
    if (flags & kHasCreationTime)
        in.skip(8);

    // The kind is chosen in this order: an empty target means a location in the workbook. A mailto
    // scheme means mail. A file moniker, a file scheme, or a scheme of one letter or none means a
    // file. Anything else is web. A relative "data.xls" has no scheme, so it is a file.
    const QString scheme = QUrl(link.target).scheme().toLower();
    if (link.target.isEmpty())
        link.kind = Kind::InWorkbook;
    else if (scheme == QLatin1String("mailto"))
        link.kind = Kind::Mail;
    else if (file || scheme == QLatin1String("file") || scheme.size() <= 1) // "C:\..." reads as scheme "c"
        link.kind = Kind::File;
    else
        link.kind = Kind::Web;
    return link;
}

HLinkTooltip decodeHLinkTooltip(const BiffRecord &record)
{
    BiffCursor in(record);
    // After the header come the Ref8 block and the text up to the record's end; remaining() / 2
    // leaves out an odd last byte.
    in.skip(2); // frtRefHeaderNoGrbit's rt
    HLinkTooltip tooltip;
    tooltip.range = readRef8(in);
    tooltip.text = untilNul(in.readUnicodeChars(in.remaining() / 2, 0x01));
    return tooltip;
}

} // namespace quillary::readers::xls

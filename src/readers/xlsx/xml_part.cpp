/*
 * Streams one XML part of a workbook package, from a zip entry or from bytes in memory, as a pull
 * parser that holds only a sliding buffer of UTF-8 text. On the first read fill() settles the
 * encoding and, for any other encoding than UTF-8 or ASCII, decodes each chunk into UTF-8 before
 * it reaches the buffer. next() and textBytes() scan tokens from the buffer; every scan step
 * returns More when a token is cut by the buffer's end, and the caller then refills and rescans it
 * from its start. A start tag keeps its attributes as offsets into the buffer, and their values
 * are decoded lazily and cached until the next start tag. Every error throws DamagedWorkbook with
 * a line number from fail(); number parsing and _xHHHH_ unescaping helpers sit alongside.
 */
#include "readers/xlsx/xml_part.h"

#include "model/error.h"

#include <QBuffer>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace quillary::readers::xlsx {

using model::Error;
using model::ErrorCode;

namespace {

// Least number of bytes each fill() asks the device for: 65536.
constexpr qsizetype kChunk = qsizetype(1) << 16;
// References XML without a DTD holds are short ("&#x10FFFF;", "&quot;");
// one cut by a chunk's end waits for the next chunk when its start lies
// this close to the end, and a longer one is not a reference.
constexpr qsizetype kLongestReference = 32;

// XML white space: only these four characters, so a form feed or a non-breaking space counts as
// text.
bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

// Any byte of 0x80 or more passes, so UTF-8 names are accepted without being decoded; digits, '-'
// and '.' may follow a name's first character but not start it.
bool isNameStart(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

bool isNameChar(unsigned char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Encodes one code point as 1 to 4 UTF-8 bytes. For example U+00E9 is below 0x800, so it gives
// 0xC0|3 = 0xC3 and 0x80|0x29 = 0xA9. decode() rejects surrogates and values above 0x10FFFF before
// calling this.
void appendUtf8(std::string &out, char32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// Strips XML white space from both ends; a value of white space alone becomes an empty view.
QByteArrayView trimmed(QByteArrayView value)
{
    while (!value.isEmpty() && isSpace(value.front()))
        value = value.sliced(1);
    while (!value.isEmpty() && isSpace(value.back()))
        value.chop(1);
    return value;
}

// Compares by widening each byte to a UTF-16 unit, which is exact for ASCII names; a byte of 0x80
// or more is compared as its Latin-1 value.
bool sameName(QByteArrayView bytes, QStringView name)
{
    if (bytes.size() != name.size())
        return false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (char16_t(uchar(bytes[i])) != name[i].unicode())
            return false;
    }
    return true;
}

} // namespace

// std::from_chars takes no leading '+', so one '+' is dropped unless another sign follows it: "
// +2.5 " gives 2.5, while "+-1" keeps its '+' and fails. Trailing characters or an empty value
// give nullopt.
std::optional<double> parseXmlDouble(QByteArrayView text)
{
    text = trimmed(text);
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+')
        text = text.sliced(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.isEmpty())
        return std::nullopt;
    return value;
}

// Tries an exact integer first and falls back to the double parser. "2.0" gives 2, and "2.7" also
// gives 2, because the cast truncates toward zero. Doubles outside ±9e15 are refused; that bound
// lies below 2^53, where every integer is still exact, and NaN fails both comparisons.
std::optional<qint64> parseXmlInteger(QByteArrayView text)
{
    text = trimmed(text);
    QByteArrayView digits = text;
    // "+-5" keeps its '+', so both this parse and the double fallback fail.
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-')
        digits = digits.sliced(1);
    qint64 value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc() && end == digits.data() + digits.size() && !digits.isEmpty())
        return value;
    // Some writers give whole numbers as "2.0".
    const auto real = parseXmlDouble(text);
    if (!real || !(*real > -9e15 && *real < 9e15))
        return std::nullopt;
    return qint64(*real);
}

// A part missing from the package throws here, so a constructed part always has a device to read.
XmlPart::XmlPart(const ZipArchive &archive, const QString &name)
    : m_name(name), m_archive(&archive), m_device(archive.open(name))
{
    if (!m_device)
        throw Error(ErrorCode::DamagedWorkbook, {}, QStringLiteral("The package has no part %1.").arg(name));
}

// The given bytes become the device; they are scanned exactly as a zip entry would be, encoding
// detection included.
XmlPart::XmlPart(QByteArray bytes, const QString &name) : m_name(name)
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    m_device = std::move(buffer);
}

XmlPart::~XmlPart() = default;

void XmlPart::fail(const QString &what) const
{
    const qsizetype upTo = std::min<qsizetype>(m_tokenStart, qsizetype(m_buffer.size()));
    const qint64 line = m_linesBefore + std::count(m_buffer.begin(), m_buffer.begin() + upTo, '\n') + 1;
    throw Error(ErrorCode::DamagedWorkbook, {}, QStringLiteral("%1, line %2: %3").arg(m_name).arg(line).arg(what));
}

// Returns false once the source is exhausted. It first drops the consumed bytes before m_pos,
// adding their newlines to m_linesBefore so error lines stay right. Offsets held for the current
// token (attributes, m_tokenStart) refer to the old layout, so nothing scanned before a refill is
// reused after it.
bool XmlPart::fill()
{
    if (m_sourceDone)
        return false;
    if (m_pos > 0) {
        m_linesBefore += std::count(m_buffer.begin(), m_buffer.begin() + m_pos, '\n');
        m_buffer.erase(0, size_t(m_pos));
        // A token start inside the dropped region is clamped to 0.
        m_tokenStart = std::max<qsizetype>(m_tokenStart - m_pos, 0);
        m_pos = 0;
    }
    // A token longer than a chunk doubles what is read at once. UTF-8 is
    // read straight into the buffer; other encodings through the decoder.
    const qsizetype want = std::max<qsizetype>(kChunk, qsizetype(m_buffer.size()));
    const size_t kept = m_buffer.size();
    m_buffer.resize(kept + size_t(want));
    qint64 got = 0;
    while (got == 0) {
        got = m_device->read(m_buffer.data() + kept, want);
        // The buffer is cut back before throwing, so fail() counts lines only over real content. A
        // failure the archive itself recorded takes precedence over the generic message.
        if (got < 0) {
            m_buffer.resize(kept);
            if (m_archive && m_archive->failure())
                throwPartFailure(*m_archive, m_name);
            fail(QStringLiteral("the part could not be read."));
        }
        // A read of zero bytes marks the end; m_sourceDone makes every later fill() return false
        // without reading.
        if (got == 0) {
            m_buffer.resize(kept);
            m_sourceDone = true;
            return false;
        }
    }
    m_buffer.resize(kept + size_t(got));
    // Only the first chunk is inspected: a UTF-8 BOM is removed, a UTF-16 BOM or a '<' paired with
    // a zero byte picks UTF-16 in that byte order, and otherwise the XML declaration may name an
    // encoding. With none of these the bytes are taken as UTF-8.
    if (!m_started) {
        m_started = true;
        const QByteArrayView start(m_buffer.data() + kept, qsizetype(got));
        if (start.startsWith("\xEF\xBB\xBF"))
            m_buffer.erase(kept, 3);
        else if (start.startsWith("\xFF\xFE") || start.startsWith(QByteArrayView("<\0", 2)))
            m_decoder.emplace(QStringConverter::Utf16LE);
        else if (start.startsWith("\xFE\xFF") || start.startsWith(QByteArrayView("\0<", 2)))
            m_decoder.emplace(QStringConverter::Utf16BE);
        else if (start.startsWith("<?xml")) {
            // The declaration names the encoding of a part in an 8-bit one.
            const qsizetype end = start.indexOf("?>");
            // If "?>" is not in the first chunk, the whole chunk is searched as the declaration.
            const QByteArrayView declaration = start.first(end < 0 ? start.size() : end);
            const qsizetype key = declaration.indexOf("encoding");
            if (key >= 0) {
                // Starts just past the 8 letters of "encoding" and skips ahead to the first quote,
                // so `encoding = "windows-1252"` yields windows-1252.
                qsizetype quote = key + 8;
                while (quote < declaration.size() && declaration[quote] != '"' && declaration[quote] != '\'')
                    ++quote;
                const qsizetype close =
                    quote < declaration.size() ? declaration.indexOf(declaration[quote], quote + 1) : -1;
                if (close > quote) {
                    const QByteArray encoding =
                        declaration.sliced(quote + 1, close - quote - 1).toByteArray().toLower();
                    // UTF-8 and ASCII need no decoder; any other name must be one QStringDecoder
                    // knows, or the part is refused.
                    if (encoding != "utf-8" && encoding != "utf8" && encoding != "us-ascii" && encoding != "ascii") {
                        QStringDecoder decoder(encoding.constData());
                        if (!decoder.isValid())
                            fail(QStringLiteral("the part's encoding %1 is not one this reader knows.")
                                     .arg(QString::fromLatin1(encoding)));
                        m_decoder.emplace(std::move(decoder));
                    }
                }
            }
        }
    }
    // Only the newly read bytes are converted and appended as UTF-8. The decoder is kept across
    // calls, so a character split between two chunks is completed on the next read.
    if (m_decoder) {
        const QByteArray raw(m_buffer.data() + kept, qsizetype(m_buffer.size() - kept));
        m_buffer.resize(kept);
        m_buffer += QString(m_decoder->decode(raw)).toStdString();
    }
    return true;
}

// Done is final. A self-closing tag gives its Start, and on the next call a matching End is
// produced here without any scanning. Text between tags is checked and discarded. Comments,
// processing instructions and CDATA leave m_token at None, so the loop moves on to the next
// markup. At the end of the source the part must have had a root element, and that element must be
// closed.
bool XmlPart::next()
{
    if (m_token == Token::Done)
        return false;
    if (m_pendingEnd) {
        m_pendingEnd = false;
        m_token = Token::End;
        --m_depth;
        return true;
    }
    for (;;) {
        if (m_pos >= qsizetype(m_buffer.size())) {
            if (!fill()) {
                m_tokenStart = m_pos;
                if (m_depth > 0 || !m_rootSeen)
                    fail(QStringLiteral("the part ends in the middle of its XML."));
                m_token = Token::Done;
                return false;
            }
            continue;
        }
        m_tokenStart = m_pos;
        if (m_buffer[size_t(m_pos)] != '<') {
            // What a chunk's end held back is read once the part has ended.
            if (scanText(false) == Scan::More)
                fill();
            continue;
        }
        m_token = Token::None;
        // More means the markup is incomplete; if no more input comes, the part is cut off.
        if (scanMarkup() == Scan::More) {
            if (!fill())
                fail(QStringLiteral("the part ends in the middle of its XML."));
            continue;
        }
        if (m_token != Token::None)
            return true;
    }
}

// Chooses by the second character: end tag, processing instruction (the XML declaration included,
// skipped whole), start tag, or one of the '<!' forms. A comment needs 4 bytes and CDATA needs 9
// before they can be told apart, so shorter remains return More. CDATA is only skipped here;
// textBytes() reads its content.
XmlPart::Scan XmlPart::scanMarkup()
{
    const qsizetype size = qsizetype(m_buffer.size());
    const qsizetype start = m_pos;
    if (start + 1 >= size)
        return Scan::More;
    const char second = m_buffer[size_t(start + 1)];
    if (second == '/')
        return scanEndTag(start);
    if (second == '?') {
        const size_t end = m_buffer.find("?>", size_t(start + 2));
        if (end == std::string::npos)
            return Scan::More;
        m_pos = qsizetype(end) + 2;
        return Scan::Done;
    }
    if (second != '!')
        return scanStartTag(start);
    const std::string_view rest = std::string_view(m_buffer).substr(size_t(start));
    if (rest.size() < 4)
        return Scan::More;
    if (rest.starts_with("<!--")) {
        const size_t end = m_buffer.find("-->", size_t(start + 4));
        if (end == std::string::npos)
            return Scan::More;
        m_pos = qsizetype(end) + 3;
        return Scan::Done;
    }
    if (rest.size() < 9)
        return Scan::More;
    if (rest.starts_with("<![CDATA[")) {
        const size_t end = m_buffer.find("]]>", size_t(start + 9));
        if (end == std::string::npos)
            return Scan::More;
        if (m_depth == 0)
            fail(QStringLiteral("text outside the document's element."));
        m_pos = qsizetype(end) + 3;
        return Scan::Done;
    }
    // With DOCTYPE refused no entity can be declared, so decode() needs to know only the five
    // predefined ones.
    if (rest.starts_with("<!DOCTYPE"))
        fail(QStringLiteral("a DOCTYPE declaration, which no workbook part holds; it is refused, and no entity "
                            "it declares is expanded."));
    fail(QStringLiteral("a declaration '<!' that is not a comment, which is refused."));
}

// Returns the index just past the name, or -1 when the name runs to the buffer's end and may go on
// in the next chunk. Scanning "<row r" from 1 returns 4. "< row" fails at once.
qsizetype XmlPart::scanName(qsizetype at) const
{
    const qsizetype size = qsizetype(m_buffer.size());
    if (at >= size)
        return -1;
    if (!isNameStart(uchar(m_buffer[size_t(at)])))
        fail(QStringLiteral("a name that starts with '%1'.").arg(QLatin1Char(m_buffer[size_t(at)])));
    ++at;
    while (at < size && isNameChar(uchar(m_buffer[size_t(at)])))
        ++at;
    return at < size ? at : -1;
}

// The local name is the part after the first colon, so "x:row" gives "row". When the bytes match
// the previous name, the QString already built is kept, which spares repeated elements such as
// many "c" cells a new string. ASCII names are widened byte by byte; anything else is decoded as
// UTF-8.
void XmlPart::setLocal(qsizetype name, qsizetype nameEnd)
{
    const char *begin = at(name);
    const char *colon = static_cast<const char *>(std::memchr(begin, ':', size_t(nameEnd - name)));
    const char *local = colon ? colon + 1 : begin;
    const QByteArrayView bytes(local, at(nameEnd) - local);
    if (bytes == QByteArrayView(m_localBytes) && !m_local.isNull())
        return;
    m_localBytes.resize(bytes.size());
    std::memcpy(m_localBytes.data(), bytes.data(), size_t(bytes.size()));
    bool ascii = true;
    for (char c : bytes)
        ascii = ascii && uchar(c) < 0x80;
    if (!ascii) {
        m_local = QString::fromUtf8(bytes);
        return;
    }
    m_local.resize(bytes.size());
    QChar *out = m_local.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(uchar(bytes[i]));
}

// Nothing is committed until the whole tag is in the buffer: on More, m_pos and m_depth stay as
// they were and the tag is rescanned from its '<' after the refill. Attribute entries are offsets
// into m_buffer and stay valid only until the parser moves on and refills.
XmlPart::Scan XmlPart::scanStartTag(qsizetype start)
{
    const qsizetype size = qsizetype(m_buffer.size());
    const qsizetype nameEnd = scanName(start + 1);
    if (nameEnd < 0)
        return Scan::More;
    m_attributes.clear();
    qsizetype p = nameEnd;
    bool selfClosing = false;
    for (;;) {
        // After a name or a closing quote, p must have moved over white space: `a="1"b="2"` fails
        // here.
        const qsizetype before = p;
        while (p < size && isSpace(m_buffer[size_t(p)]))
            ++p;
        if (p >= size)
            return Scan::More;
        const char c = m_buffer[size_t(p)];
        if (c == '>') {
            ++p;
            break;
        }
        if (c == '/') {
            if (p + 1 >= size)
                return Scan::More;
            if (m_buffer[size_t(p + 1)] != '>')
                fail(QStringLiteral("a '/' inside a tag that does not end it."));
            p += 2;
            selfClosing = true;
            break;
        }
        if (p == before)
            fail(QStringLiteral("attributes not parted by white space."));
        Attribute attribute;
        attribute.name = p;
        attribute.nameEnd = scanName(p);
        if (attribute.nameEnd < 0)
            return Scan::More;
        p = attribute.nameEnd;
        while (p < size && isSpace(m_buffer[size_t(p)]))
            ++p;
        if (p >= size)
            return Scan::More;
        if (m_buffer[size_t(p)] != '=')
            fail(QStringLiteral("an attribute without a value."));
        ++p;
        while (p < size && isSpace(m_buffer[size_t(p)]))
            ++p;
        if (p >= size)
            return Scan::More;
        const char quote = m_buffer[size_t(p)];
        if (quote != '"' && quote != '\'')
            fail(QStringLiteral("an attribute value without quotes."));
        attribute.value = p + 1;
        // Only the opening quote character ends the value, so the other quote may appear inside
        // it.
        const char *close = static_cast<const char *>(std::memchr(at(p + 1), quote, size_t(size - p - 1)));
        if (!close)
            return Scan::More;
        attribute.valueEnd = close - m_buffer.data();
        p = attribute.valueEnd + 1;
        for (qsizetype i = attribute.value; i < attribute.valueEnd; ++i) {
            const char v = m_buffer[size_t(i)];
            if (v == '<')
                fail(QStringLiteral("a '<' inside an attribute value."));
            // Values with a reference or with white space that needs normalising are marked for
            // decoding; all others are served as raw slices of the buffer.
            if (v == '&' || v == '\t' || v == '\n' || v == '\r')
                attribute.plain = false;
        }
        const QByteArrayView qualified(at(attribute.name), attribute.nameEnd - attribute.name);
        const qsizetype colon = qualified.indexOf(':');
        attribute.local = colon < 0 ? attribute.name : attribute.name + colon + 1;
        // Duplicates are checked by qualified name, so "a" and "x:a" may both appear.
        for (const Attribute &other : m_attributes) {
            if (QByteArrayView(at(other.name), other.nameEnd - other.name) == qualified)
                fail(QStringLiteral("the attribute %1 given twice.").arg(QString::fromUtf8(qualified)));
        }
        // Namespace declarations are not attributes of the element.
        if (qualified == "xmlns" || qualified.startsWith("xmlns:"))
            continue;
        m_attributes.push_back(attribute);
    }
    if (m_depth == 0) {
        if (m_rootSeen)
            fail(QStringLiteral("a second element after the document's element."));
        m_rootSeen = true;
    }
    // m_open keeps each open element's qualified name by depth; it only grows, so its strings are
    // reused from one tag to the next.
    if (m_open.size() <= m_depth)
        m_open.resize(m_depth + 1);
    m_open[m_depth].assign(at(start + 1), size_t(nameEnd - start - 1));
    ++m_depth;
    setLocal(start + 1, nameEnd);
    // Per-attribute cache flags, reset for each start tag: bit 1 means decoded bytes sit in
    // m_attributeValues, and bit 2 means a QString sits in m_attributeStrings. Both caches only
    // grow.
    m_attributeDecoded.assign(m_attributes.size(), 0);
    if (m_attributeValues.size() < m_attributes.size()) {
        m_attributeValues.resize(m_attributes.size());
        m_attributeStrings.resize(m_attributes.size());
    }
    // The depth has already been raised; the End produced later by next() or textBytes() lowers it
    // again.
    m_pendingEnd = selfClosing;
    m_token = Token::Start;
    m_pos = p;
    return Scan::Done;
}

// The end tag must repeat the open name exactly, prefix included, so `</x:row>` does not close
// `<row>`. Attributes are cleared, so lookups on an End token find nothing.
XmlPart::Scan XmlPart::scanEndTag(qsizetype start)
{
    const qsizetype size = qsizetype(m_buffer.size());
    const qsizetype nameEnd = scanName(start + 2);
    if (nameEnd < 0)
        return Scan::More;
    qsizetype p = nameEnd;
    while (p < size && isSpace(m_buffer[size_t(p)]))
        ++p;
    if (p >= size)
        return Scan::More;
    if (m_buffer[size_t(p)] != '>')
        fail(QStringLiteral("an end tag with more than a name."));
    const std::string_view name(at(start + 2), size_t(nameEnd - start - 2));
    if (m_depth == 0)
        fail(QStringLiteral("the end tag </%1> closes no element.").arg(QString::fromUtf8(name)));
    if (m_open[m_depth - 1] != name)
        fail(QStringLiteral("the end tag </%1> where </%2> was due.")
                 .arg(QString::fromUtf8(name), QString::fromUtf8(m_open[m_depth - 1])));
    --m_depth;
    setLocal(start + 2, nameEnd);
    m_attributes.clear();
    m_token = Token::End;
    m_pos = p + 1;
    return Scan::Done;
}

// Consumes text up to the next '<' or to the buffer's end. With no '<' yet and more input due, a
// trailing '&' that has no ';' within the last 32 bytes, and a trailing CR, are left unconsumed so
// decode() later sees them whole. For "...A&am" the end moves back to the '&'. Outside the root
// only white space is allowed. Discarded text is still decoded when it holds a '&', so that bad
// references fail.
XmlPart::Scan XmlPart::scanText(bool keep)
{
    const qsizetype size = qsizetype(m_buffer.size());
    const char *lt = static_cast<const char *>(std::memchr(at(m_pos), '<', size_t(size - m_pos)));
    qsizetype end = lt ? lt - m_buffer.data() : size;
    if (!lt && !m_sourceDone) {
        // A reference or a CR LF cut by the chunk's end waits for the next.
        for (qsizetype i = std::max(m_pos, end - kLongestReference); i < end; ++i) {
            if (m_buffer[size_t(i)] == '&') {
                if (std::memchr(at(i), ';', size_t(end - i)) == nullptr) {
                    end = i;
                    break;
                }
            }
        }
        if (end > m_pos && m_buffer[size_t(end - 1)] == '\r')
            --end;
    }
    if (m_depth == 0) {
        for (qsizetype i = m_pos; i < end; ++i) {
            if (!isSpace(m_buffer[size_t(i)]))
                fail(QStringLiteral("text outside the document's element."));
        }
    } else if (keep) {
        decode(m_pos, end, m_text, false);
    } else if (std::memchr(at(m_pos), '&', size_t(end - m_pos))) {
        std::string ignored;
        decode(m_pos, end, ignored, false);
    }
    m_pos = end;
    // More means no '<' was found yet, even though text may have been consumed.
    return lt ? Scan::Done : Scan::More;
}

// Copies plain runs whole and stops only at '&', CR and, in attributes, LF and tab. A reference
// must end in ';' within 33 bytes. "&#x41;" gives name "#x41", hex digits "41", code 65 and so
// 'A'. "&#X41;" fails, because only a lowercase 'x' selects hex, and "&#0;" fails because zero
// names no character.
void XmlPart::decode(qsizetype from, qsizetype to, std::string &out, bool attribute) const
{
    qsizetype i = from;
    while (i < to) {
        qsizetype run = i;
        while (run < to) {
            const char c = m_buffer[size_t(run)];
            if (c == '&' || c == '\r' || (attribute && (c == '\n' || c == '\t')))
                break;
            ++run;
        }
        out.append(at(i), size_t(run - i));
        i = run;
        if (i >= to)
            break;
        const char c = m_buffer[size_t(i)];
        if (c != '&') {
            // CR LF and a lone CR are one line end; in an attribute every
            // white space character is a space.
            if (c == '\r' && i + 1 < to && m_buffer[size_t(i + 1)] == '\n')
                ++i;
            out += attribute ? ' ' : '\n';
            ++i;
            continue;
        }
        const char *semicolon =
            static_cast<const char *>(std::memchr(at(i), ';', size_t(std::min(to - i, kLongestReference + 1))));
        if (!semicolon)
            fail(QStringLiteral("a '&' that starts no reference."));
        const std::string_view name(at(i + 1), size_t(semicolon - at(i + 1)));
        i = semicolon - m_buffer.data() + 1;
        if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "amp")
            out += '&';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else if (name.starts_with('#')) {
            const bool hex = name.size() > 1 && name[1] == 'x';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            quint32 code = 0;
            const auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
            if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || code == 0
                || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))
                fail(QStringLiteral("the character reference &%1; names no character.").arg(QString::fromUtf8(name)));
            appendUtf8(out, char32_t(code));
        } else {
            fail(QStringLiteral("an entity reference, which is refused."));
        }
    }
}

// Called on a Start token. It counts nested starts and ends until the matching End is consumed;
// for a self-closing tag the End that next() produces brings the depth from 1 to 0 at once.
void XmlPart::skipElement()
{
    int depth = 1;
    while (depth > 0 && next())
        depth += isStart() ? 1 : -1;
}

// Called on a Start token. It gathers the element's own text and CDATA, skips the text of nested
// elements (whose references are still checked), and stops on the element's End, which becomes the
// current token. `<t>a<b>x</b>c</t>` gives "ac". The view points into m_text and lasts until the
// next call.
QByteArrayView XmlPart::textBytes()
{
    m_text.clear();
    if (m_pendingEnd) {
        m_pendingEnd = false;
        m_token = Token::End;
        --m_depth;
        return m_text;
    }
    size_t depth = 1;
    for (;;) {
        if (m_pos >= qsizetype(m_buffer.size())) {
            if (!fill())
                fail(QStringLiteral("the part ends in the middle of its XML."));
            continue;
        }
        m_tokenStart = m_pos;
        if (m_buffer[size_t(m_pos)] != '<') {
            if (scanText(depth == 1) == Scan::More)
                fill();
            continue;
        }
        m_token = Token::None;
        // The markup offset is kept because scanMarkup() moves m_pos past the whole CDATA section,
        // which then ends at m_pos - 3.
        const qsizetype markup = m_pos;
        if (scanMarkup() == Scan::More) {
            if (!fill())
                fail(QStringLiteral("the part ends in the middle of its XML."));
            continue;
        }
        if (m_token == Token::Start) {
            // A self-closing child produces no End inside this loop, so its depth is undone here
            // and the local count stays the same.
            if (m_pendingEnd) {
                m_pendingEnd = false;
                --m_depth;
            } else {
                ++depth;
            }
        } else if (m_token == Token::End) {
            if (--depth == 0)
                return m_text;
        } else if (depth == 1 && m_buffer.compare(size_t(markup), 9, "<![CDATA[") == 0) {
            // CDATA: its text as it stands, line ends normalised.
            for (qsizetype i = markup + 9; i < m_pos - 3; ++i) {
                const char c = m_buffer[size_t(i)];
                if (c == '\r') {
                    m_text += '\n';
                    if (i + 1 < m_pos - 3 && m_buffer[size_t(i + 1)] == '\n')
                        ++i;
                } else {
                    m_text += c;
                }
            }
        }
    }
}

// Decodes the element's UTF-8 text into a QString.
QString XmlPart::text()
{
    return QString::fromUtf8(textBytes());
}

// Matches by local name. An unprefixed attribute wins; otherwise the first prefixed match is used.
// With `r:id` and `id` both present, a lookup of "id" returns the plain `id`.
qsizetype XmlPart::findAttribute(QByteArrayView local) const
{
    qsizetype prefixed = -1;
    for (size_t i = 0; i < m_attributes.size(); ++i) {
        const Attribute &attribute = m_attributes[i];
        if (QByteArrayView(at(attribute.local), attribute.nameEnd - attribute.local) != local)
            continue;
        if (attribute.local == attribute.name)
            return qsizetype(i);
        if (prefixed < 0)
            prefixed = qsizetype(i);
    }
    return prefixed;
}

// The same search as above, comparing against a UTF-16 name through sameName().
qsizetype XmlPart::findAttribute(QStringView local) const
{
    qsizetype prefixed = -1;
    for (size_t i = 0; i < m_attributes.size(); ++i) {
        const Attribute &attribute = m_attributes[i];
        if (!sameName(QByteArrayView(at(attribute.local), attribute.nameEnd - attribute.local), local))
            continue;
        if (attribute.local == attribute.name)
            return qsizetype(i);
        if (prefixed < 0)
            prefixed = qsizetype(i);
    }
    return prefixed;
}

QByteArrayView XmlPart::attributeBytes(QByteArrayView local) const
{
    const qsizetype index = findAttribute(local);
    return index < 0 ? QByteArrayView() : valueBytes(index);
}

// Plain values are raw slices of the buffer; the others are decoded once per start tag into
// m_attributeValues, which is kept until the next start tag.
QByteArrayView XmlPart::valueBytes(qsizetype index) const
{
    const Attribute &attribute = m_attributes[size_t(index)];
    if (attribute.plain)
        return QByteArrayView(at(attribute.value), attribute.valueEnd - attribute.value);
    std::string &value = m_attributeValues[size_t(index)];
    if (!(m_attributeDecoded[size_t(index)] & 1)) {
        value.clear();
        decode(attribute.value, attribute.valueEnd, value, true);
        m_attributeDecoded[size_t(index)] |= 1;
    }
    // Not a null view where the value is empty.
    return QByteArrayView(value.c_str(), qsizetype(value.size()));
}

// Absent gives a null view; present but empty gives a non-null empty view, so callers can tell the
// two apart. The QString is built once per start tag and cached.
QStringView XmlPart::attribute(QStringView local) const
{
    const qsizetype index = findAttribute(local);
    if (index < 0)
        return {};
    QString &value = m_attributeStrings[size_t(index)];
    if (!(m_attributeDecoded[size_t(index)] & 2)) {
        value = QString::fromUtf8(valueBytes(index));
        m_attributeDecoded[size_t(index)] |= 2;
    }
    return value.isEmpty() ? QStringView(u"", 0) : QStringView(value);
}

bool XmlPart::hasAttribute(QStringView local) const
{
    return findAttribute(local) >= 0;
}

// An absent attribute and a malformed number both give nullopt.
std::optional<double> XmlPart::number(QStringView local) const
{
    const qsizetype index = findAttribute(local);
    if (index < 0)
        return std::nullopt;
    return parseXmlDouble(valueBytes(index));
}

// An absent attribute and a value that is neither an integer nor a whole number in range both give
// nullopt.
std::optional<qint64> XmlPart::integer(QStringView local) const
{
    const qsizetype index = findAttribute(local);
    if (index < 0)
        return std::nullopt;
    return parseXmlInteger(valueBytes(index));
}

// Only "1", "true" and "on" are true; any other present value, such as "0", "false" or "yes", is
// false, and an absent one gives the caller's default.
bool XmlPart::flag(QStringView local, bool absent) const
{
    const qsizetype index = findAttribute(local);
    if (index < 0)
        return absent;
    const QByteArrayView value = valueBytes(index);
    return value == "1" || value == "true" || value == "on";
}

// Replaces each _xHHHH_ escape with the one UTF-16 unit it names; "a_x000D_b" gives a, CR, b. The
// search resumes just past the inserted character, so "_x005F_x0041_" becomes "_x0041_" and is not
// unescaped a second time. A malformed match is skipped by two characters.
QString unescapeXstring(QString text)
{
    qsizetype at = text.indexOf(QLatin1String("_x"));
    while (at >= 0 && at + 7 <= text.size()) {
        bool ok = false;
        const uint code = QStringView(text).sliced(at + 2, 4).toUInt(&ok, 16);
        if (ok && text.at(at + 6) == QLatin1Char('_')) {
            text.replace(at, 7, QChar(char16_t(code)));
            at = text.indexOf(QLatin1String("_x"), at + 1);
        } else {
            at = text.indexOf(QLatin1String("_x"), at + 2);
        }
    }
    return text;
}

} // namespace quillary::readers::xlsx

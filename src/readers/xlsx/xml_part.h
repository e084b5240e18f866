#pragma once

#include "readers/xlsx/zip_archive.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// One XML part of a package, read as a stream of tokens. Parts are read
// with namespaces, and elements compared by their local names only, so that
// the transitional and the strict namespaces of SpreadsheetML read alike.
//
// The tokenizer is our own: a worksheet of a million cells is some tens of
// millions of bytes of <c> and <v> elements, and a general XML reader
// builds strings for every name and attribute it meets. This one scans the
// inflated bytes in place and decodes only what is asked for. It reads
// UTF-8 and, converted as they stream, UTF-16 and the encodings Qt knows;
// it checks what makes XML well formed (names, quoting, nesting, one root,
// character and the five predefined entity references) and refuses any
// DOCTYPE and any other entity: nothing is expanded and nothing fetched.
namespace quillary::readers::xlsx {

class XmlPart
{
public:
    // `name` must be a part of `archive` (see ZipArchive::contains).
    XmlPart(const ZipArchive &archive, const QString &name);
    // A part given whole: for tests.
    XmlPart(QByteArray bytes, const QString &name);
    ~XmlPart();
    XmlPart(const XmlPart &) = delete;
    XmlPart &operator=(const XmlPart &) = delete;

    const QString &name() const { return m_name; }

    // The next start or end element, or false at the end of the part. An
    // empty element (<a/>) gives a start and an end. Throws model::Error for
    // XML that is not well formed, a cut-short part, and any DOCTYPE:
    // packages hold none, and refusing it leaves no entity to expand nor to
    // fetch.
    bool next();
    bool isStart() const { return m_token == Token::Start; }
    bool isEnd() const { return m_token == Token::End; }
    QStringView local() const { return m_local; }
    bool isStart(QStringView local) const { return isStart() && m_local == local; }
    bool isEnd(QStringView local) const { return isEnd() && m_local == local; }
    // The local name as it is stored (UTF-8): for comparing without
    // decoding.
    QByteArrayView localBytes() const { return m_localBytes; }
    bool isLocal(char name) const { return m_localBytes.size() == 1 && m_localBytes.front() == name; }

    // Skips to the end of the element just started.
    void skipElement();
    // The text of the element just started, up to its end; elements inside
    // it are skipped.
    QString text();
    // The same as UTF-8, valid until the next call.
    QByteArrayView textBytes();

    // Attributes of the element just started, by local name: unprefixed
    // ones first, prefixed ones (r:id) where no unprefixed one has the name.
    // Views last until the next token.
    QStringView attribute(QStringView local) const;
    bool hasAttribute(QStringView local) const;
    // The value as UTF-8, references replaced; a null view where absent.
    QByteArrayView attributeBytes(QByteArrayView local) const;
    std::optional<double> number(QStringView local) const;
    std::optional<qint64> integer(QStringView local) const;
    // xsd:boolean: "1" and "true" are true; absent gives `absent`.
    bool flag(QStringView local, bool absent = false) const;

    [[noreturn]] void fail(const QString &what) const;

private:
    enum class Token : quint8 { None, Start, End, Done };
    struct Attribute
    {
        qsizetype name = 0; // offsets into m_buffer
        qsizetype nameEnd = 0;
        qsizetype local = 0;
        qsizetype value = 0; // between the quotes
        qsizetype valueEnd = 0;
        bool plain = true; // no reference and no white space to normalise
    };
    enum class Scan : quint8 { Done, More };

    bool fill();
    void detectEncoding();
    Scan scanMarkup();
    Scan scanStartTag(qsizetype at);
    Scan scanEndTag(qsizetype at);
    Scan scanText(bool keep);
    qsizetype scanName(qsizetype at) const;
    void setLocal(qsizetype name, qsizetype nameEnd);
    // Appends the text [from, to) to `out`, references replaced and line
    // ends normalised; in an attribute, white space becomes spaces.
    void decode(qsizetype from, qsizetype to, std::string &out, bool attribute) const;
    qsizetype findAttribute(QByteArrayView local) const;
    qsizetype findAttribute(QStringView local) const;
    QByteArrayView valueBytes(qsizetype index) const;
    const char *at(qsizetype offset) const { return m_buffer.data() + offset; }

    QString m_name;
    const ZipArchive *m_archive = nullptr;
    std::unique_ptr<QIODevice> m_device;
    std::optional<QStringDecoder> m_decoder; // where the part is not UTF-8
    bool m_sourceDone = false;
    bool m_started = false;

    std::string m_buffer; // bytes [m_pos, size) not yet read
    qsizetype m_pos = 0;
    qsizetype m_tokenStart = 0;
    qint64 m_linesBefore = 0; // line ends in bytes already dropped from the buffer

    Token m_token = Token::None;
    bool m_pendingEnd = false;
    bool m_rootSeen = false;
    std::vector<std::string> m_open; // qualified names of the open elements
    size_t m_depth = 0;              // m_open's used entries (their buffers are kept)
    QString m_local;
    QByteArray m_localBytes;
    std::vector<Attribute> m_attributes;
    mutable std::vector<std::string> m_attributeValues; // decoded, where not plain
    mutable std::vector<QString> m_attributeStrings;
    mutable std::vector<quint8> m_attributeDecoded; // bit 1 bytes, bit 2 string
    std::string m_text;
};

// xsd:double and xsd:long as UTF-8, white space around them allowed; an
// integer may be written as a whole double ("2.0").
std::optional<double> parseXmlDouble(QByteArrayView text);
std::optional<qint64> parseXmlInteger(QByteArrayView text);

// ST_Xstring escapes characters XML cannot hold as "_xHHHH_".
QString unescapeXstring(QString text);

} // namespace quillary::readers::xlsx

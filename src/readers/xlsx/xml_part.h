#pragma once

#include "readers/xlsx/zip_archive.h"

#include <QXmlStreamReader>

#include <memory>
#include <optional>

// One XML part of a package, read as a stream of tokens. Parts are read
// with namespaces, and elements compared by their local names only, so that
// the transitional and the strict namespaces of SpreadsheetML read alike.
namespace quillary::readers::xlsx {

class XmlPart
{
public:
    // `name` must be a part of `archive` (see ZipArchive::contains).
    XmlPart(const ZipArchive &archive, const QString &name);
    ~XmlPart();

    const QString &name() const { return m_name; }
    QXmlStreamReader &xml() { return m_xml; }

    // The next start or end element, or false at the end of the part.
    // Throws model::Error for XML that is not well formed, a cut-short
    // part, and any DOCTYPE: packages hold none, and refusing it leaves no
    // entity to expand nor to fetch.
    bool next();
    bool isStart() const { return m_xml.isStartElement(); }
    bool isEnd() const { return m_xml.isEndElement(); }
    QStringView local() const { return m_xml.name(); }
    bool isStart(QStringView local) const { return isStart() && m_xml.name() == local; }
    bool isEnd(QStringView local) const { return isEnd() && m_xml.name() == local; }

    // Skips to the end of the element just started.
    void skipElement();
    // The text of the element just started, up to its end; elements inside
    // it are skipped.
    QString text();

    // Attributes of the element just started, by local name: unprefixed
    // ones first, prefixed ones (r:id) where no unprefixed one has the name.
    QStringView attribute(QStringView local) const;
    bool hasAttribute(QStringView local) const;
    std::optional<double> number(QStringView local) const;
    std::optional<qint64> integer(QStringView local) const;
    // xsd:boolean: "1" and "true" are true; absent gives `absent`.
    bool flag(QStringView local, bool absent = false) const;

    [[noreturn]] void fail(const QString &what) const;

private:
    QString m_name;
    const ZipArchive &m_archive;
    std::unique_ptr<QIODevice> m_device;
    QXmlStreamReader m_xml;
    QXmlStreamAttributes m_attributes;
};

// ST_Xstring escapes characters XML cannot hold as "_xHHHH_".
QString unescapeXstring(QString text);

} // namespace quillary::readers::xlsx

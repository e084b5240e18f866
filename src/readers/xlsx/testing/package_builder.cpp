/*
 * Builds xlsx packages in memory for tests. PackageBuilder gathers sheets, shared-string items,
 * styles, workbook markup and raw parts through chained calls; bytes() renders them as the
 * package's XML parts with fixed relationship ids, lets the raw parts replace or add to those, and
 * hands every part to ZipWriter. ZipWriter writes each member as a local header followed by its
 * data, then a central directory and an end record that point back at those headers.
 */
#include "readers/xlsx/testing/package_builder.h"

#include <QtEndian>

#include <zlib.h>

namespace quillary::readers::xlsx::testing {

namespace {

// Raw deflate (negative window bits: no zlib header or checksum), the form ZIP members hold. The
// buffer is sized by deflateBound so that one Z_FINISH call has room for the whole result, which
// is then cut to total_out.
QByteArray deflateRaw(const QByteArray &data)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// ZIP fields are little-endian whatever the host's byte order.
void u16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void u32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// Namespace URIs; kRelationships also prefixes relationship types, as in "%1/worksheet".
const char *kRelationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char *kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

} // namespace

// Members are written in the order added; stored ones keep their bytes, the others are deflated in
// bytes().
ZipWriter &ZipWriter::add(const QString &name, const QByteArray &data, bool stored)
{
    m_members.push_back({name, data, stored});
    return *this;
}

// The CRC is of the uncompressed data, and offset is taken before the local header because the
// directory entry must point at it. The lambda writes the fields both headers share: version 20,
// flag 0x0800 for UTF-8 names, method 0 stored or 8 deflate, zero time and date, CRC, both sizes,
// name length; the central one adds comment, disk and attribute fields and the offset.
QByteArray ZipWriter::bytes() const
{
    QByteArray out;
    QByteArray directory;
    for (const Member &member : m_members) {
        const QByteArray name = member.name.toUtf8();
        const QByteArray packed = member.stored ? member.data : deflateRaw(member.data);
        const quint32 crc =
            quint32(crc32(0, reinterpret_cast<const Bytef *>(member.data.data()), uInt(member.data.size())));
        const quint32 offset = quint32(out.size());
        auto header = [&](QByteArray &to, bool central) {
            u32(to, central ? 0x02014b50 : 0x04034b50);
            if (central)
                u16(to, 20);
            u16(to, 20);
            u16(to, 0x0800);
            u16(to, member.stored ? 0 : 8);
            u32(to, 0);
            u32(to, crc);
            u32(to, quint32(packed.size()));
            u32(to, quint32(member.data.size()));
            u16(to, quint16(name.size()));
            u16(to, 0);
            if (central) {
                u16(to, 0);
                u16(to, 0);
                u16(to, 0);
                u32(to, 0);
                u32(to, offset);
            }
            to.append(name);
        };
        header(out, false);
        out.append(packed);
        header(directory, true);
    }
    // The end record follows the directory: disk numbers 0, the member count twice, then the
    // directory's size and offset. Counts are 16-bit fields, sizes and offsets 32-bit.
    const quint32 directoryOffset = quint32(out.size());
    out.append(directory);
    u32(out, 0x06054b50);
    u16(out, 0);
    u16(out, 0);
    u16(out, quint16(m_members.size()));
    u16(out, quint16(m_members.size()));
    u32(out, quint32(directory.size()));
    u32(out, directoryOffset);
    u16(out, 0);
    return out;
}

// state becomes the sheet element's state attribute; an empty one leaves it out. m_sheets and
// m_states stay the same length.
PackageBuilder &PackageBuilder::sheet(const QString &name, const QString &content, const QString &state)
{
    m_sheets.emplace_back(name, content);
    m_states.push_back(state);
    return *this;
}

PackageBuilder &PackageBuilder::sharedStrings(const QString &items)
{
    m_sharedStrings = items;
    return *this;
}

PackageBuilder &PackageBuilder::styles(const QString &content)
{
    m_styles = content;
    return *this;
}

// Raw XML placed before and after the sheets element of workbook.xml.
PackageBuilder &PackageBuilder::workbookExtra(const QString &beforeSheets, const QString &afterSheets)
{
    m_beforeSheets = beforeSheets;
    m_afterSheets = afterSheets;
    return *this;
}

// A name given twice is applied twice in bytes(), so the later data wins.
PackageBuilder &PackageBuilder::part(const QString &name, const QByteArray &data)
{
    m_parts.emplace_back(name, data);
    return *this;
}

// Sheet i (from 0) gets relationship rId{i+1}, sheetId i+1 and part xl/worksheets/sheet{i+1}.xml,
// so the second sheet is rId2 in sheet2.xml. The shared-strings and styles parts are always
// written, empty if never set, under rIdS and rIdY, which cannot clash with sheet ids. Sheet names
// are escaped; every other piece goes in as raw XML.
QByteArray PackageBuilder::bytes() const
{
    std::vector<std::pair<QString, QByteArray>> parts;
    const QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
    // The content-types part is an empty Types element.
    parts.emplace_back(QStringLiteral("[Content_Types].xml"),
                       (xml
                        + QStringLiteral("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                                         "content-types\"/>"))
                           .toUtf8());
    parts.emplace_back(QStringLiteral("_rels/.rels"),
                       (xml
                        + QStringLiteral("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                                         "relationships\"><Relationship Id=\"rId1\" Type=\"%1/officeDocument\" "
                                         "Target=\"xl/workbook.xml\"/></Relationships>")
                              .arg(QLatin1String(kRelationships)))
                           .toUtf8());
    QString relationships;
    QString sheets;
    for (size_t i = 0; i < m_sheets.size(); ++i) {
        relationships += QStringLiteral("<Relationship Id=\"rId%1\" Type=\"%2/worksheet\" "
                                        "Target=\"worksheets/sheet%1.xml\"/>")
                             .arg(i + 1)
                             .arg(QLatin1String(kRelationships));
        sheets += QStringLiteral("<sheet name=\"%1\" sheetId=\"%2\" r:id=\"rId%2\"%3/>")
                      .arg(m_sheets[i].first.toHtmlEscaped())
                      .arg(i + 1)
                      .arg(m_states[i].isEmpty() ? QString() : QStringLiteral(" state=\"%1\"").arg(m_states[i]));
        parts.emplace_back(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1),
                           (xml
                            + QStringLiteral("<worksheet xmlns=\"%1\" xmlns:r=\"%2\">%3</worksheet>")
                                  .arg(QLatin1String(kMain), QLatin1String(kRelationships), m_sheets[i].second))
                               .toUtf8());
    }
    relationships += QStringLiteral("<Relationship Id=\"rIdS\" Type=\"%1/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                                    "<Relationship Id=\"rIdY\" Type=\"%1/styles\" Target=\"styles.xml\"/>")
                         .arg(QLatin1String(kRelationships));
    parts.emplace_back(QStringLiteral("xl/_rels/workbook.xml.rels"),
                       (xml
                        + QStringLiteral("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                                         "relationships\">%1</Relationships>")
                              .arg(relationships))
                           .toUtf8());
    parts.emplace_back(
        QStringLiteral("xl/workbook.xml"),
        (xml
         + QStringLiteral("<workbook xmlns=\"%1\" xmlns:r=\"%2\">%3<sheets>%4</sheets>%5</workbook>")
               .arg(QLatin1String(kMain), QLatin1String(kRelationships), m_beforeSheets, sheets, m_afterSheets))
            .toUtf8());
    parts.emplace_back(
        QStringLiteral("xl/sharedStrings.xml"),
        (xml + QStringLiteral("<sst xmlns=\"%1\">%2</sst>").arg(QLatin1String(kMain), m_sharedStrings)).toUtf8());
    parts.emplace_back(
        QStringLiteral("xl/styles.xml"),
        (xml + QStringLiteral("<styleSheet xmlns=\"%1\">%2</styleSheet>").arg(QLatin1String(kMain), m_styles))
            .toUtf8());
    // A raw part replaces every generated part of the same name, e.g. part("xl/styles.xml", ...)
    // swaps out the generated styles, and is appended otherwise.
    for (const auto &[name, data] : m_parts) {
        bool replaced = false;
        for (auto &existing : parts) {
            if (existing.first == name) {
                existing.second = data;
                replaced = true;
            }
        }
        if (!replaced)
            parts.emplace_back(name, data);
    }
    ZipWriter zip;
    for (const auto &[name, data] : parts)
        zip.add(name, data);
    return zip.bytes();
}

} // namespace quillary::readers::xlsx::testing

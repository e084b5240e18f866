#include "readers/xlsx/xml_part.h"

#include "model/error.h"

namespace quillary::readers::xlsx {

using model::Error;
using model::ErrorCode;

XmlPart::XmlPart(const ZipArchive &archive, const QString &name)
    : m_name(name), m_archive(archive), m_device(archive.open(name))
{
    if (!m_device)
        throw Error(ErrorCode::DamagedWorkbook, {}, QStringLiteral("The package has no part %1.").arg(name));
    m_xml.setDevice(m_device.get());
}

XmlPart::~XmlPart() = default;

void XmlPart::fail(const QString &what) const
{
    throw Error(ErrorCode::DamagedWorkbook, {},
                QStringLiteral("%1, line %2: %3").arg(m_name).arg(m_xml.lineNumber()).arg(what));
}

bool XmlPart::next()
{
    for (;;) {
        switch (m_xml.readNext()) {
        case QXmlStreamReader::StartElement: m_attributes = m_xml.attributes(); return true;
        case QXmlStreamReader::EndElement: return true;
        case QXmlStreamReader::EndDocument: return false;
        case QXmlStreamReader::DTD:
            fail(QStringLiteral("a DOCTYPE declaration, which no workbook part holds; it is refused, and no entity "
                                "it declares is expanded."));
        case QXmlStreamReader::EntityReference: fail(QStringLiteral("an entity reference, which is refused."));
        case QXmlStreamReader::Invalid:
            if (m_archive.failure())
                throwPartFailure(m_archive, m_name);
            if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
                fail(QStringLiteral("the part ends in the middle of its XML."));
            fail(m_xml.errorString());
        default: break;
        }
    }
}

void XmlPart::skipElement()
{
    int depth = 1;
    while (depth > 0 && next())
        depth += isStart() ? 1 : -1;
}

QString XmlPart::text()
{
    QString result;
    int depth = 1;
    for (;;) {
        switch (m_xml.readNext()) {
        case QXmlStreamReader::Characters: {
            if (depth == 1)
                result += m_xml.text();
            break;
        }
        case QXmlStreamReader::StartElement: ++depth; break;
        case QXmlStreamReader::EndElement:
            if (--depth == 0)
                return result;
            break;
        case QXmlStreamReader::EndDocument: return result;
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
        case QXmlStreamReader::Invalid:
            // Let next() word the failure.
            next();
            return result;
        default: break;
        }
    }
}

QStringView XmlPart::attribute(QStringView local) const
{
    QStringView prefixed;
    for (const QXmlStreamAttribute &attribute : m_attributes) {
        if (attribute.name() != local)
            continue;
        if (attribute.prefix().isEmpty())
            return attribute.value();
        if (prefixed.isNull())
            prefixed = attribute.value();
    }
    return prefixed;
}

bool XmlPart::hasAttribute(QStringView local) const
{
    return !attribute(local).isNull();
}

std::optional<double> XmlPart::number(QStringView local) const
{
    const QStringView value = attribute(local);
    if (value.isNull())
        return std::nullopt;
    bool ok = false;
    const double result = value.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(result) : std::nullopt;
}

std::optional<qint64> XmlPart::integer(QStringView local) const
{
    const QStringView value = attribute(local);
    if (value.isNull())
        return std::nullopt;
    bool ok = false;
    const qint64 result = value.trimmed().toLongLong(&ok);
    if (ok)
        return result;
    // Some writers give whole numbers as "2.0".
    const double real = value.trimmed().toDouble(&ok);
    if (!ok || !(real > -9e15 && real < 9e15))
        return std::nullopt;
    return qint64(real);
}

bool XmlPart::flag(QStringView local, bool absent) const
{
    const QStringView value = attribute(local);
    if (value.isNull())
        return absent;
    return value == u"1" || value == u"true" || value == u"on";
}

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

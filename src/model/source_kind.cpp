#include "model/source_kind.h"

#include <QFileInfo>

#include <array>

namespace quillary::model {

namespace {

constexpr std::array<SourceType, 9> kSourceTypes = {{
    {"xls", SourceKind::Workbook, "Excel"},
    {"xlsx", SourceKind::Workbook, "Excel"},
    {"xlsm", SourceKind::Workbook, "Excel"},
    {"rtf", SourceKind::Document, "RTF"},
    {"jpg", SourceKind::Picture, "JPEG"},
    {"jpeg", SourceKind::Picture, "JPEG"},
    {"bmp", SourceKind::Picture, "BMP"},
    {"wmf", SourceKind::Picture, "WMF"},
    {"emf", SourceKind::Picture, "EMF"},
}};

// "a, b or c"
QString listed(const QStringList &items, const QString &last)
{
    if (items.size() < 2)
        return items.join(QString());
    return items.first(items.size() - 1).join(QStringLiteral(", ")) + last + items.last();
}

} // namespace

std::span<const SourceType> sourceTypes()
{
    return kSourceTypes;
}

SourceKind sourceKindOf(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const SourceType &type : kSourceTypes) {
        if (suffix == QLatin1String(type.suffix))
            return type.kind;
    }
    return SourceKind::Unknown;
}

QStringList targetTypesOf(SourceKind kind)
{
    switch (kind) {
    case SourceKind::Workbook: return {QStringLiteral("csv"), QStringLiteral("html"), QStringLiteral("pdf")};
    case SourceKind::Document:
    case SourceKind::Picture: return {QStringLiteral("pdf")};
    case SourceKind::Unknown: return {};
    }
    return {};
}

QString kindName(SourceKind kind)
{
    switch (kind) {
    case SourceKind::Workbook: return QStringLiteral("a workbook");
    case SourceKind::Document: return QStringLiteral("an RTF document");
    case SourceKind::Picture: return QStringLiteral("a picture");
    case SourceKind::Unknown: return QStringLiteral("a file of another kind");
    }
    return {};
}

QStringList suffixesOf(SourceKind kind)
{
    QStringList suffixes;
    for (const SourceType &type : kSourceTypes) {
        if (type.kind == kind)
            suffixes.append(QLatin1Char('.') + QLatin1String(type.suffix));
    }
    return suffixes;
}

QString convertibleSuffixes()
{
    QStringList suffixes;
    for (const SourceType &type : kSourceTypes)
        suffixes.append(QLatin1Char('.') + QLatin1String(type.suffix));
    return suffixes.join(QStringLiteral(", "));
}

QString pictureFormats()
{
    QStringList formats;
    for (const SourceType &type : kSourceTypes) {
        const QString format = QLatin1String(type.format);
        if (type.kind == SourceKind::Picture && !formats.contains(format))
            formats.append(format);
    }
    return listed(formats, QStringLiteral(" or "));
}

} // namespace quillary::model

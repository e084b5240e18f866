/*
 * Locates a workbook's parts inside an OOXML ZIP package. readWorkbookPart follows the root
 * relationships to the officeDocument part and falls back to the usual xl/ paths. It throws an
 * Error naming the problem when the package is a binary workbook, another office format, an empty
 * archive, or has no workbook. It then reads the workbook's own relationships for the styles,
 * shared strings and theme parts, and hands the same list to readWorkbookXml. That function
 * collects the sheets, the first view's active tab, the 1904 date flag and the print area and
 * print titles names.
 */
#include "readers/xlsx/package.h"

#include "model/error.h"
#include "readers/xlsx/xml_part.h"

namespace quillary::readers::xlsx {

using model::Error;
using model::ErrorCode;

namespace {

// Example: "xl/workbook.xml" maps to "xl/_rels/workbook.xml.rels". An empty source maps to
// "_rels/.rels", the package-level relationships.
QString relationshipsPartOf(const QString &source)
{
    const qsizetype slash = source.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? QString() : source.first(slash + 1);
    const QString file = slash < 0 ? source : source.sliced(slash + 1);
    return folder + QStringLiteral("_rels/") + file + QStringLiteral(".rels");
}

// Takes the last segment of a relationship Type. Any type not listed is SheetKind::Other.
SheetKind sheetKind(const QString &type)
{
    if (type == QLatin1String("worksheet"))
        return SheetKind::Worksheet;
    if (type == QLatin1String("chartsheet"))
        return SheetKind::Chartsheet;
    if (type == QLatin1String("dialogsheet"))
        return SheetKind::Dialogsheet;
    if (type == QLatin1String("xlMacrosheet") || type == QLatin1String("xlIntlMacrosheet"))
        return SheetKind::Macrosheet;
    return SheetKind::Other;
}

// relationships must be the workbook part's own, because each sheet's id attribute is looked up in
// them.
void readWorkbookXml(const ZipArchive &archive, WorkbookPart &workbook, const std::vector<Relationship> &relationships)
{
    XmlPart part(archive, workbook.part);
    // Only the first workbookView element sets the active sheet.
    bool firstView = true;
    while (part.next()) {
        if (!part.isStart())
            continue;
        const QStringView element = part.local();
        if (element == u"workbookPr") {
            workbook.date1904 = part.flag(u"date1904");
        } else if (element == u"workbookView" && firstView) {
            // The clamp keeps a negative or huge activeTab within 0..65536 before the narrowing
            // int cast.
            workbook.activeSheet = int(std::clamp<qint64>(part.integer(u"activeTab").value_or(0), 0, 1 << 16));
            firstView = false;
        } else if (element == u"sheet") {
            SheetEntry sheet;
            sheet.name = part.attribute(u"name").toString();
            const QStringView state = part.attribute(u"state");
            sheet.hidden = state == u"hidden" || state == u"veryHidden";
            // A sheet whose relationship is lost counts as a worksheet, so
            // that reading it says what is missing.
            sheet.kind = SheetKind::Worksheet;
            const QStringView id = part.attribute(u"id");
            // External relationships never supply a sheet part. An id with no match leaves part
            // empty and the kind as Worksheet.
            for (const Relationship &relationship : relationships) {
                if (relationship.id == id && !relationship.external) {
                    sheet.part = relationship.target;
                    sheet.kind = sheetKind(relationship.type);
                    break;
                }
            }
            workbook.sheets.push_back(std::move(sheet));
        } else if (element == u"definedName") {
            const QStringView name = part.attribute(u"name");
            // The two built-in names match case-insensitively. Every other defined name is skipped
            // along with its content.
            const bool area = name.compare(u"_xlnm.Print_Area", Qt::CaseInsensitive) == 0;
            const bool titles = name.compare(u"_xlnm.Print_Titles", Qt::CaseInsensitive) == 0;
            if (!area && !titles) {
                part.skipElement();
                continue;
            }
            PrintName printName;
            printName.titles = titles;
            // -1 stands for an absent localSheetId, that is, a name without a sheet scope. The
            // clamp bounds other values as for activeTab.
            printName.localSheet = int(std::clamp<qint64>(part.integer(u"localSheetId").value_or(-1), -1, 1 << 16));
            printName.areas = parseNameAreas(part.text());
            workbook.printNames.push_back(std::move(printName));
        }
    }
}

} // namespace

// An absolute target drops its leading '/'. A relative one is joined to the source's folder, and
// then "." and ".." segments are folded. Example: source "xl/workbook.xml" with target
// "../docProps/app.xml" gives segments xl, .., docProps, app.xml, which fold to
// "docProps/app.xml". A ".." at the root is ignored.
QString resolvePartName(const QString &source, const QString &target)
{
    QString path;
    if (target.startsWith(QLatin1Char('/'))) {
        path = target.sliced(1);
    } else {
        const qsizetype slash = source.lastIndexOf(QLatin1Char('/'));
        path = (slash < 0 ? QString() : source.first(slash + 1)) + target;
    }
    QStringList parts;
    for (const QString &segment : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (segment == QLatin1String(".."))
            parts.isEmpty() ? void() : parts.removeLast();
        else if (segment != QLatin1String("."))
            parts.append(segment);
    }
    return parts.join(QLatin1Char('/'));
}

std::vector<Relationship> readRelationships(const ZipArchive &archive, const QString &source)
{
    std::vector<Relationship> relationships;
    const QString name = relationshipsPartOf(source);
    // A missing relationships part yields an empty list, not an error.
    if (!archive.contains(name))
        return relationships;
    XmlPart part(archive, name);
    while (part.next()) {
        if (!part.isStart(u"Relationship"))
            continue;
        Relationship relationship;
        relationship.id = part.attribute(u"Id").toString();
        const QStringView type = part.attribute(u"Type");
        // lastIndexOf returns -1 when there is no '/', and sliced(0) then keeps the whole Type.
        relationship.type = type.sliced(type.lastIndexOf(u'/') + 1).toString();
        relationship.external = part.attribute(u"TargetMode") == u"External";
        const QString target = part.attribute(u"Target").toString();
        // External targets such as URLs are kept as written. Only internal targets are resolved to
        // archive paths.
        relationship.target = relationship.external ? target : resolvePartName(source, target);
        relationships.push_back(std::move(relationship));
    }
    return relationships;
}

WorkbookPart readWorkbookPart(const ZipArchive &archive)
{
    WorkbookPart workbook;
    // An empty source reads the package-level "_rels/.rels".
    for (const Relationship &relationship : readRelationships(archive, QString())) {
        if (relationship.type == QLatin1String("officeDocument") && !relationship.external) {
            workbook.part = relationship.target;
            break;
        }
    }
    // A package whose relationships are lost still has its workbook where
    // every writer puts it.
    if (workbook.part.isEmpty() || !archive.contains(workbook.part)) {
        for (const char *name : {"xl/workbook.xml", "xl/workbook.bin"}) {
            if (archive.contains(QLatin1String(name))) {
                workbook.part = QLatin1String(name);
                break;
            }
        }
    }
    // This check follows the fallback, so a binary workbook is reported whether it was found by
    // relationship or by path.
    if (workbook.part.endsWith(QLatin1String(".bin")))
        throw Error(ErrorCode::NotAWorkbook, {},
                    QStringLiteral("The file is an Excel binary workbook (.xlsb), which is not read."));
    // The archive is probed for other formats' usual parts so the message can name what the file
    // is.
    if (workbook.part.isEmpty() || !archive.contains(workbook.part)) {
        QString kind;
        if (archive.contains(QStringLiteral("word/document.xml")))
            kind = QStringLiteral("a Word 2007 or later document (.docx)");
        else if (archive.contains(QStringLiteral("ppt/presentation.xml")))
            kind = QStringLiteral("a PowerPoint 2007 or later presentation (.pptx)");
        else if (archive.contains(QStringLiteral("mimetype")) || archive.contains(QStringLiteral("content.xml")))
            kind = QStringLiteral("an OpenDocument file");
        if (!kind.isEmpty())
            throw Error(ErrorCode::NotAWorkbook, {}, QStringLiteral("The file is %1, not a workbook.").arg(kind));
        if (archive.entries().empty())
            throw Error(ErrorCode::NotAWorkbook, {}, QStringLiteral("The file is an empty ZIP archive."));
        throw Error(ErrorCode::DamagedWorkbook, {},
                    QStringLiteral("The ZIP archive holds no workbook part (xl/workbook.xml)."));
    }
    // The relationships are read once, used here for the shared parts, and passed on so sheet ids
    // resolve without a second read.
    const std::vector<Relationship> relationships = readRelationships(archive, workbook.part);
    for (const Relationship &relationship : relationships) {
        if (relationship.external)
            continue;
        if (relationship.type == QLatin1String("styles"))
            workbook.stylesPart = relationship.target;
        else if (relationship.type == QLatin1String("sharedStrings"))
            workbook.sharedStringsPart = relationship.target;
        else if (relationship.type == QLatin1String("theme"))
            workbook.themePart = relationship.target;
    }
    readWorkbookXml(archive, workbook, relationships);
    return workbook;
}

} // namespace quillary::readers::xlsx

#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

// Builds ZIP packages in memory: for tests and fuzz seeds.
namespace quillary::readers::xlsx::testing {

class ZipWriter
{
public:
    // Deflated unless `stored`.
    ZipWriter &add(const QString &name, const QByteArray &data, bool stored = false);
    QByteArray bytes() const;

private:
    struct Member
    {
        QString name;
        QByteArray data;
        bool stored;
    };
    std::vector<Member> m_members;
};

// A workbook package of worksheets whose parts are given as XML: the
// content of each worksheet's <worksheet> element, and optionally shared
// strings (<si> elements), styles (the content of <styleSheet>) and extra
// workbook XML (definedNames, workbookPr ...).
class PackageBuilder
{
public:
    PackageBuilder &sheet(const QString &name, const QString &content, const QString &state = {});
    PackageBuilder &sharedStrings(const QString &items);
    PackageBuilder &styles(const QString &content);
    PackageBuilder &workbookExtra(const QString &beforeSheets, const QString &afterSheets = {});
    // A part of its own, or one that replaces a generated part.
    PackageBuilder &part(const QString &name, const QByteArray &data);
    QByteArray bytes() const;

private:
    std::vector<std::pair<QString, QString>> m_sheets; // name, content
    std::vector<QString> m_states;
    QString m_sharedStrings;
    QString m_styles;
    QString m_beforeSheets, m_afterSheets;
    std::vector<std::pair<QString, QByteArray>> m_parts;
};

} // namespace quillary::readers::xlsx::testing

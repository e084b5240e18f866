#include "readers/workbook/workbook_reader.h"

#include <QFile>

namespace quillary::readers::workbook {

namespace {

// A file that cannot be opened here is left to the .xls reader, which says why.
bool isPackage(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return xlsx::hasZipSignature(file.read(4));
}

} // namespace

int Workbook::worksheetCount() const
{
    return std::visit([](const auto &workbook) { return workbook.worksheetCount(); }, m_workbook);
}

model::Result<model::Sheet> Workbook::readSheet(int index) const
{
    return std::visit([index](const auto &workbook) { return workbook.readSheet(index); }, m_workbook);
}

std::vector<model::SheetEntry> Workbook::sheetList() const
{
    if (const auto *xls = std::get_if<xls::Workbook>(&m_workbook))
        return xls->sheetList();
    std::vector<model::SheetEntry> list;
    for (const QString &name : std::get<xlsx::Workbook>(m_workbook).worksheetNames())
        list.push_back({name, model::SheetEntry::Kind::Worksheet});
    return list;
}

int Workbook::chartSheetCount() const
{
    const auto *xls = std::get_if<xls::Workbook>(&m_workbook);
    return xls ? xls->chartSheetCount() : 0;
}

model::Result<model::ChartSheet> Workbook::readChartSheet(int index) const
{
    if (const auto *xls = std::get_if<xls::Workbook>(&m_workbook))
        return xls->readChartSheet(index);
    return model::Error(model::ErrorCode::NoSuchSheet, {}, QStringLiteral("The workbook has no chart sheets."));
}

model::Result<Workbook> readWorkbook(const QString &path)
{
    if (isPackage(path)) {
        auto workbook = xlsx::readWorkbook(path);
        if (!workbook)
            return workbook.error();
        return Workbook(std::move(*workbook));
    }
    auto workbook = xls::readWorkbook(path);
    if (!workbook)
        return workbook.error();
    return Workbook(std::move(*workbook));
}

model::Result<QStringList> readSheetNames(const QString &path)
{
    return isPackage(path) ? xlsx::readSheetNames(path) : xls::readSheetNames(path);
}

model::Result<model::Sheet> readSheet(const QString &path, int index)
{
    return isPackage(path) ? xlsx::readSheet(path, index) : xls::readSheet(path, index);
}

} // namespace quillary::readers::workbook

#pragma once

#include "model/sheet.h"
#include "readers/xlsx/package.h"
#include "readers/xlsx/shared_strings.h"
#include "readers/xlsx/styles_part.h"

#include <QLoggingCategory>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcXlsx)

namespace quillary::readers::xlsx {

// Reads one worksheet part into a model::Sheet: cells with their display
// texts, the formats they use, the sheet's layout and how it prints. One
// reader reads one sheet.
class WorksheetReader
{
public:
    WorksheetReader(StyleSheet &styles, const std::vector<RichString> &strings, bool date1904);

    // Throws model::Error for a part that is not well formed XML, or whose
    // cells refer to shared strings that do not exist.
    model::Sheet read(const ZipArchive &archive, const QString &part, const QString &name);

private:
    class TextCache
    {
    public:
        explicit TextCache(const numfmt::NumberFormat &format) : m_format(format) {}
        numfmt::FormattedValue format(double value, bool date1904);

    private:
        struct Entry
        {
            quint64 bits = 0;
            bool used = false;
            numfmt::FormattedValue shown;
        };
        const numfmt::NumberFormat &m_format;
        std::array<Entry, 256> m_entries;
    };
    struct XfSlot
    {
        int format = -1;
        const numfmt::NumberFormat *numberFormat = nullptr;
        TextCache *texts = nullptr;
        bool general = false;
    };
    struct ColumnInfo
    {
        int first = 0;
        int last = 0;
        std::optional<double> width; // characters, padding included
        bool hidden = false;
        std::optional<int> xf;
    };
    struct RowInfo
    {
        int row = 0;
        std::optional<double> heightPoints;
        bool hidden = false;
        std::optional<int> xf;
    };

    void readSheetData(XmlPart &part);
    void readCell(XmlPart &part, int row, int &column);
    void readColumns(XmlPart &part);
    void readSheetView(XmlPart &part);
    void readPageSetup(XmlPart &part);
    void readHeaderFooter(XmlPart &part);
    std::vector<int> readBreaks(XmlPart &part);
    void readHyperlink(XmlPart &part, const ZipArchive &archive);

    model::Cell *appendCell(int row, int column, int xf, model::ValueKind kind);
    XfSlot &slot(int xf);
    TextCache *textCache(const numfmt::NumberFormat &format);
    void setRuns(model::Cell &cell, const RichString &string, qint64 sharedIndex);
    void finish();
    void sortRows();
    void setColumnLayout();
    void setRowLayout();

    StyleSheet &m_styles;
    const std::vector<RichString> &m_strings;
    bool m_date1904 = false;
    QString m_partName;

    model::Sheet m_sheet;
    std::vector<XfSlot> m_slots; // by XF index; the last one stands for indices out of range
    std::unordered_map<const numfmt::NumberFormat *, std::unique_ptr<TextCache>> m_textCaches;
    std::unordered_map<qint64, quint32> m_richTextByKey;      // (string, format) -> Cell::runs
    std::string m_value;                                      // the <v> of the cell being read
    std::optional<std::vector<Relationship>> m_relationships; // the part's, read at its first link
    bool m_unsorted = false;
    int m_currentRow = -1;
    int m_columnCount = 0;
    qint64 m_cellsOutside = 0;

    std::vector<ColumnInfo> m_columns;
    std::vector<RowInfo> m_rows;
    std::vector<model::MergedRange> m_merged;
    std::optional<double> m_defaultColumnWidth; // sheetFormatPr defaultColWidth
    int m_baseColumnWidth = 8;
    std::optional<double> m_defaultRowHeight; // points
    bool m_rowsHiddenByDefault = false;
    bool m_showZeros = true;
    bool m_fitToPage = false;
    bool m_firstView = true;
};

// Whether a number stored as `text` shows in General as `text` itself:
// plain digits with a non-zero integer part, no trailing zero decimals and
// at most 10 digits, which General neither rounds nor writes otherwise.
bool isGeneralText(QByteArrayView text);

// "#DIV/0!" and the other error values by their BIFF codes, and the reverse.
quint8 errorCode(QStringView text);

} // namespace quillary::readers::xlsx

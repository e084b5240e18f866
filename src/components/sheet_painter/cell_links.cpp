/*
 * Turns a cell's hyperlink data into what can be followed: linkedCell parses an in-workbook
 * location into a zero-based cell, hyperlinkAt finds the link over a cell, and linkUrl builds an
 * openable external URL. The only state is the compiled pattern.
 */
#include "components/sheet_painter/cell_links.h"

#include <QRegularExpression>
#include <QUrl>

namespace quillary::components {

std::optional<LinkedCell> linkedCell(const QString &location)
{
    // Optional sheet prefix, quoted (a doubled quote for a quote) or bare up to "!", then optional
    // "$", one to three letters, one to seven digits; text after ":" is ignored.
    static const QRegularExpression pattern(
        QStringLiteral("^(?:(?:'((?:[^']|'')+)'|([^!]+))!)?\\$?([A-Za-z]{1,3})\\$?(\\d{1,7})(?::.*)?$"));
    const QRegularExpressionMatch match = pattern.match(location.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    LinkedCell place;
    place.sheet = match.captured(1).isEmpty() ? match.captured(2)
                                              : match.captured(1).replace(QLatin1String("''"), QLatin1String("'"));
    int column = 0;
    // Letters count in base 26 with A as 1: "AB" gives 1*26+2 = 28, column 27.
    for (const QChar c : match.captured(3).toUpper())
        column = column * 26 + (c.unicode() - u'A' + 1);
    place.column = column - 1;
    place.row = match.captured(4).toInt() - 1;
    // Row "0" gives -1 and is rejected.
    if (place.row < 0)
        return std::nullopt;
    return place;
}

const model::Hyperlink *hyperlinkAt(const std::vector<model::Hyperlink> &links, int row, int column)
{
    // First match wins; bounds are inclusive.
    for (const model::Hyperlink &link : links) {
        const model::CellRange &range = link.range;
        if (row >= range.firstRow && row <= range.lastRow && column >= range.firstColumn && column <= range.lastColumn)
            return &link;
    }
    return nullptr;
}

QString linkUrl(const model::Hyperlink &link)
{
    QString url;
    switch (link.kind) {
    case model::Hyperlink::Kind::InWorkbook: return {};
    case model::Hyperlink::Kind::Web:
    case model::Hyperlink::Kind::Mail:
        url = link.target;
        if (!link.location.isEmpty())
            url += QLatin1Char('#') + link.location;
        break;
    case model::Hyperlink::Kind::File: {
        // A one-letter scheme, as "C:\x" parses, is taken as a drive path.
        if (QUrl(link.target).scheme().size() > 1)
            url = link.target;
        else
            url = QUrl::fromLocalFile(QString(link.target).replace(QLatin1Char('\\'), QLatin1Char('/'))).toString();
        break;
    }
    }
    // Whatever isOpenableUrl refuses comes back empty.
    return model::isOpenableUrl(url) ? url : QString();
}

} // namespace quillary::components

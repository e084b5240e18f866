#pragma once

#include "model/sheet.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// A page header or footer as spreadsheet files write it: one text with
// "&" codes for its three sections (&L &C &R), fields (&P page, &N pages,
// &D date, &T time, &F file, &Z folder, &A sheet, &G picture) and formatting
// (&"Font,Style", &12, &B &I &U &E &S &X &Y &O &H, &KRRGGBB; && is one "&").
namespace quillary::model {

enum class HeaderField : quint8 {
    Text,
    PageNumber, // plus `pageOffset` (&P+2, &P-1)
    PageCount,
    Date,
    Time,
    FileName,
    FilePath, // the folder, with its final separator
    SheetName,
    Picture, // a picture the header holds; drawn by none of ours
};

// A piece of one section with one formatting.
struct HeaderRun
{
    HeaderField field = HeaderField::Text;
    QString text; // Text only
    int pageOffset = 0;
    QString fontName; // empty: the sheet's default font
    std::optional<double> sizePoints;
    bool bold = false;
    bool italic = false;
    bool strikeOut = false;
    bool superscript = false;
    bool subscript = false;
    bool outline = false;
    bool shadow = false;
    UnderlineStyle underline = UnderlineStyle::None;
    std::optional<Rgb> colour;
};

struct HeaderFooter
{
    std::vector<HeaderRun> left;
    std::vector<HeaderRun> centre;
    std::vector<HeaderRun> right;

    bool isEmpty() const { return left.empty() && centre.empty() && right.empty(); }
};

// Splits a header's or footer's codes into its sections. Text before any
// section code is centred. Each section starts in the default formatting.
// An unknown code stays in the text as written ("&Q" shows "&Q"), as does
// an "&" at the end.
HeaderFooter parseHeaderFooter(const QString &codes);

// What the fields show on one page.
struct HeaderContext
{
    int pageNumber = 1;
    int pageCount = 1;
    QDateTime printed;
    QString fileName;
    QString folder;
    QString sheetName;
};

// The text a run shows on a page: dates and times in the system locale's
// short format.
QString headerRunText(const HeaderRun &run, const HeaderContext &context);

} // namespace quillary::model

#pragma once

#include <cstdio>

#include "model/error.h"
#include "model/source_kind.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quillary::convert {

// What a source is, by its file name's ending (model/source_kind.h).
using model::SourceKind;
using model::sourceKindOf;

// Whether a source of `kind` converts to a target of `type` ("csv", "html"
// or "htm", "pdf"), as model::targetTypesOf says.
bool converts(SourceKind kind, const QString &type);

// Whether replacing an existing target is allowed.
enum class Existing { Replace, Refuse };

// A workbook's column widths in what is written: the workbook's own, or
// (--fit-columns) those the window shows: worksheet 0 fitted to its texts as
// after "Open Excel File", any other worksheet at the workbook's widths as
// after "Load Next Excel Sheet".
enum class Columns { Workbook, AsWindow };

// Converts `source` into `target`, whose ending gives its type; for a
// workbook, worksheet `sheet` (from 0) with the column widths `columns`
// says. Written whole or not at all, never over the source. Returns the
// source reader's warnings (what it skipped or repaired), also printed on
// `err` with any note. `leftOut`, where given, gets what the target cannot
// hold of the source (the pictures and shapes a worksheet draws, on a CSV or
// HTML target), also printed on `err`. Throws model::Error.
QStringList convertFile(const QString &source, const QString &target, int sheet, Existing existing = Existing::Replace,
                        FILE *err = stderr, Columns columns = Columns::Workbook, QString *leftOut = nullptr);

// The file that worksheet `index` of a workbook is written to when every
// worksheet is: "out/book.csv" -> "out/book.3.csv".
QString sheetTarget(const QString &target, int index);

// `name` in `folder`, without a leading "./" for the current folder.
QString pathIn(const QString &folder, const QString &name);

// What convertAllSheets did: the files written, and the first worksheet
// that failed, if one did (its detail names the worksheet); the warnings
// of the worksheets written, each after "Worksheet N: ".
struct AllSheets
{
    QStringList written;
    std::optional<model::Error> failure;
    QStringList warnings;
};

// Writes every worksheet of the workbook `source` to sheetTarget(target, i),
// and to a PDF each chart sheet to `<name>.chart<i>.pdf`, a page each.
// With Existing::Refuse nothing is written when any of those files exists.
// A worksheet that fails does not stop the others. Throws model::Error when
// the workbook cannot be read at all.
AllSheets convertAllSheets(const QString &source, const QString &target, Existing existing,
                           Columns columns = Columns::Workbook);

} // namespace quillary::convert

#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

namespace quillary::convert {

// Exit codes of quillary-convert.
enum ExitCode { kSuccess = 0, kConversionFailed = 1, kBadUsage = 2 };

// quillary-convert [--sheet N] SOURCE TARGET | --list-sheets BOOK.xls |
// --to TYPE [options] SOURCE... | --help. The batch form runs `program` (this
// executable unless given) once per source.
int run(const QStringList &arguments, FILE *out, FILE *err, const QString &program = {});

// Whether the command paints (fits columns, writes PDF or HTML) and so needs
// a GUI application object; reading workbooks, CSV and the batch's own work
// need none.
bool needsGui(const QStringList &arguments);

} // namespace quillary::convert

#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

namespace quillary::convert {

// Exit codes of quillary-convert.
enum ExitCode { kSuccess = 0, kConversionFailed = 1, kBadUsage = 2 };

// quillary-convert [--sheet N] SOURCE TARGET | --list-sheets BOOK.xls |
// --to TYPE [options] SOURCE... | --help. The batch form converts each source
// in a fork of this process, or, where `program` is given, by running it.
int run(const QStringList &arguments, FILE *out, FILE *err, const QString &program = {});

// Whether the command paints (fits columns, writes PDF or HTML) and so needs
// a GUI application object; reading workbooks and CSV need none. The batch
// form to HTML or PDF needs one: its children are forks of it.
bool needsGui(const QStringList &arguments);

} // namespace quillary::convert

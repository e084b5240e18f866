#pragma once

#include <QString>
#include <QStringList>

#include <span>

namespace quillary::model {

// What a source file is, by its name's ending.
enum class SourceKind { Workbook, Document, Picture, Unknown };

// One type of file this program reads. The table of them is the one place
// that says which files convert to what: the converter's usage and its
// choice of reader, the error sentences about convertible types and the
// README's list (a test compares it) come from it.
struct SourceType
{
    const char *suffix; // lower case, without the dot
    SourceKind kind;
    const char *format; // the format's name in sentences: "JPEG"
};

// Every type read, in the order lists name them.
std::span<const SourceType> sourceTypes();

// The kind of the file named `path`, by its ending in any case.
SourceKind sourceKindOf(const QString &path);

// The target types ("csv", "html", "pdf") a source of `kind` converts to:
// a workbook to all three, a document or a picture to PDF only.
QStringList targetTypesOf(SourceKind kind);

// The kind in a sentence: "a workbook", "an RTF document", "a picture".
QString kindName(SourceKind kind);

// The endings of a kind: {".jpg", ".jpeg", ".bmp", ".wmf", ".emf"}.
QStringList suffixesOf(SourceKind kind);

// Every ending read: ".xls, .xlsx, .xlsm, .rtf, .jpg, .jpeg, .bmp, .wmf, .emf".
QString convertibleSuffixes();

// The picture formats read: "JPEG, BMP, WMF or EMF".
QString pictureFormats();

} // namespace quillary::model

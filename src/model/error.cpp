/*
 * Maps each error code to the sentence shown to users and builds an Error's full text from its
 * number, that sentence, and the path and detail where they are given. The constructor formats the
 * message once and keeps it as a standard string, so what() can return a pointer that stays valid
 * for as long as the Error lives. Two sentences are completed with the lists that pictureFormats()
 * and convertibleSuffixes() give.
 */
#include "model/error.h"

#include "model/source_kind.h"

#include <QCoreApplication>

namespace quillary::model {

// Every enumerator has its own case and there is no default. The return after the switch is
// reached only for a value cast from an integer that names no enumerator, such as
// static_cast<ErrorCode>(42).
QString describe(ErrorCode code)
{
    switch (code) {
    case ErrorCode::InvalidArgument: return QStringLiteral("Invalid procedure call or argument.");
    case ErrorCode::Overflow: return QStringLiteral("Overflow.");
    case ErrorCode::OutOfMemory: return QStringLiteral("Out of memory.");
    case ErrorCode::FileNotFound: return QStringLiteral("File not found.");
    case ErrorCode::DeviceIoError: return QStringLiteral("Device I/O error: the file could not be written.");
    case ErrorCode::PermissionDenied: return QStringLiteral("Permission denied.");
    case ErrorCode::PathFileAccessError: return QStringLiteral("Path/File access error.");
    case ErrorCode::NotAWorkbook:
        return QStringLiteral("The file is not an Excel workbook (Excel 2007 or later, 97-2003 or 5/95).");
    case ErrorCode::EncryptedWorkbook:
        return QStringLiteral("The workbook is protected with a password; save it without one and try again.");
    case ErrorCode::UnsupportedWorkbookVersion:
        // Excel 2 to 4 worksheets are read; only the other files of those versions are not.
        return QStringLiteral("The file was saved by Excel 4 or earlier as something other than a worksheet (a "
                              "workbook of several sheets, a chart or a macro sheet), which is not supported.");
    case ErrorCode::DamagedWorkbook: return QStringLiteral("The workbook is damaged or truncated.");
    case ErrorCode::NoSuchSheet: return QStringLiteral("The workbook has no sheet with that number.");
    case ErrorCode::WorkbookTooLarge:
        return QStringLiteral("The workbook unpacks to more data than it plausibly holds, and is not read.");
    // %1 becomes the list from pictureFormats(), so the sentence names the formats the program
    // reads.
    case ErrorCode::NotAPicture: return QStringLiteral("The file is not a %1 picture.").arg(pictureFormats());
    case ErrorCode::DamagedPicture: return QStringLiteral("The picture is damaged or truncated.");
    case ErrorCode::UnsupportedPicture:
        return QStringLiteral("The picture is stored in a kind of %1 that this program cannot read.")
            .arg(pictureFormats());
    case ErrorCode::NotRtf: return QStringLiteral("The file is not an RTF document.");
    case ErrorCode::DamagedRtf: return QStringLiteral("The RTF document is damaged.");
    case ErrorCode::NoDocument: return QStringLiteral("There is no document to save.");
    case ErrorCode::OutputNotWritable: return QStringLiteral("The file could not be written.");
    case ErrorCode::TargetIsSource:
        return QStringLiteral("The target is the file being converted. Choose another name, so that the source "
                              "file is not overwritten.");
    case ErrorCode::PdfExportFailed: return QStringLiteral("The PDF file could not be made.");
    case ErrorCode::UnknownTargetType:
        return QStringLiteral("The target type is not one this program writes: use .csv, .html or .pdf.");
    case ErrorCode::ConversionNotAvailable:
        return QStringLiteral("This kind of source cannot be converted to that type of file.");
    case ErrorCode::TargetExists:
        return QStringLiteral("The target file exists already and is not replaced without --force.");
    case ErrorCode::TargetCollision:
        return QStringLiteral("Another source would be converted to the same target file, so neither is converted.");
    case ErrorCode::UnknownSourceType:
        // %1 becomes the list from convertibleSuffixes(), so the user sees which source types are
        // accepted.
        return QStringLiteral("The file is not of a type this program converts (%1).").arg(convertibleSuffixes());
    case ErrorCode::ConversionTimedOut:
        return QStringLiteral("The conversion took longer than the time allowed and was stopped.");
    case ErrorCode::ConversionCrashed: return QStringLiteral("The conversion stopped unexpectedly.");
    case ErrorCode::Internal: return QStringLiteral("Internal error.");
    }
    return QStringLiteral("Unknown error.");
}

// The members are set in the initialiser list before the body runs, so message() can already read
// the code, path and detail when m_what is made.
Error::Error(ErrorCode code, QString path, QString detail)
    : m_code(code), m_path(std::move(path)), m_detail(std::move(detail))
{
    // toStdString gives UTF-8. Because m_what owns the bytes, the pointer that what() returns
    // stays valid until the Error is destroyed.
    m_what = message().toStdString();
}

QString Error::message() const
{
    // The number fills %1 and the sentence fills %2. For NotRtf this gives "Error 1201: The file
    // is not an RTF document."
    QString text = QStringLiteral("Error %1: %2").arg(number()).arg(description());
    // The extra newline leaves a blank line between the first line and the rest, and it is added
    // only when something follows, e.g. "Error 53: File not found.\n\nFile: /a/b.xls".
    if (!m_path.isEmpty() || !m_detail.isEmpty())
        text += QStringLiteral("\n");
    if (!m_path.isEmpty())
        text += QStringLiteral("\nFile: %1").arg(m_path);
    // The detail goes on its own line, after the file line when there is one.
    if (!m_detail.isEmpty())
        text += QStringLiteral("\n%1").arg(m_detail);
    return text;
}

} // namespace quillary::model

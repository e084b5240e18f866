#pragma once

#include <QString>

#include <exception>
#include <string>

namespace quillary::model {

// Error numbers are shown to users: never renumber or reuse one.
// The low numbers follow the conventional run-time error numbers; the
// 1000s are this program's own, grouped by what failed.
enum class ErrorCode : int {
    InvalidArgument = 5,
    Overflow = 6,
    OutOfMemory = 7,
    FileNotFound = 53,
    DeviceIoError = 57,
    PermissionDenied = 70,
    PathFileAccessError = 75,

    // Workbooks
    NotAWorkbook = 1001,
    EncryptedWorkbook = 1002,
    UnsupportedWorkbookVersion = 1003,
    DamagedWorkbook = 1004,
    NoSuchSheet = 1005,
    WorkbookTooLarge = 1006,

    // Pictures
    NotAPicture = 1101,
    DamagedPicture = 1102,
    UnsupportedPicture = 1103,

    // Documents
    NotRtf = 1201,
    DamagedRtf = 1202,

    // Output
    NoDocument = 1301,
    OutputNotWritable = 1302,
    TargetIsSource = 1303,
    PdfExportFailed = 1304,
    UnknownTargetType = 1305,
    ConversionNotAvailable = 1306,
    TargetExists = 1307,
    TargetCollision = 1308,

    // Batch conversion
    UnknownSourceType = 1401,
    ConversionTimedOut = 1402,
    ConversionCrashed = 1403,

    Internal = 1901,
};

// The user's sentence for a code. A switch without default: a new code
// without a sentence does not build.
QString describe(ErrorCode code);

// The one error type: a number, its description, and where it happened.
// Readers return it inside a Result; component members throw it; the
// window's event wrapper catches it and shows it.
class Error : public std::exception
{
public:
    Error(ErrorCode code, QString path = {}, QString detail = {});

    ErrorCode code() const { return m_code; }
    int number() const { return static_cast<int>(m_code); }
    QString description() const { return describe(m_code); }
    // The file the error is about, if any.
    QString path() const { return m_path; }
    // What exactly went wrong, e.g. "SST at 0x1A2F: 6 of 10 bytes".
    QString detail() const { return m_detail; }

    Error withPath(const QString &path) const { return Error(m_code, path, m_detail); }

    // "Error 1004: The workbook is damaged.\n\nFile: /x/y.xls\nSST at ..."
    QString message() const;

    const char *what() const noexcept override { return m_what.c_str(); }

private:
    ErrorCode m_code;
    QString m_path;
    QString m_detail;
    std::string m_what;
};

} // namespace quillary::model

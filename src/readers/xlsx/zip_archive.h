#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

// A ZIP archive read from memory, as the packages of Office Open XML are
// stored: its central directory, and each member ("part") inflated as a
// stream whose size is bounded, so that no member unpacks past what a
// workbook plausibly holds (a "zip bomb").
namespace quillary::readers::xlsx {

// How far the parts of one archive may unpack. A part that inflates past
// `ratio` times its stored size is refused once it passes `ratioFloor`
// bytes (deflate alone reaches about 1032:1; overlapping members that
// reuse one stream reach more, and are caught by `totalBytes`).
struct ZipLimits
{
    qint64 partBytes = qint64(1) << 30;   // one part: 1 GiB
    qint64 totalBytes = qint64(2) << 30;  // all parts read: 2 GiB
    qint64 ratioFloor = qint64(16) << 20; // 16 MiB
    qint64 ratio = 1000;
};

// One member of the central directory.
struct ZipEntry
{
    QString name;
    quint16 method = 0; // 0 stored, 8 deflated
    quint16 flags = 0;
    quint32 crc32 = 0;
    qint64 compressedSize = 0;
    qint64 uncompressedSize = 0;
    qint64 localHeaderOffset = 0;
};

class ZipArchive
{
public:
    // Throws model::Error (DamagedWorkbook) where the file has no central
    // directory that can be read, or names a member twice.
    explicit ZipArchive(QByteArray file, ZipLimits limits = {});
    ~ZipArchive();
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    static bool hasSignature(QByteArrayView file);

    // Part names as the package gives them, without a leading "/"; lookup
    // ignores case, as part names in a package are compared.
    bool contains(const QString &name) const;
    const std::vector<ZipEntry> &entries() const { return m_entries; }

    // The part `name` as a sequential device that inflates as it is read,
    // or nullptr where there is no such part. A read past the limits or of
    // damaged data fails; error() then says why.
    std::unique_ptr<QIODevice> open(const QString &name) const;
    // The whole part, or nothing where there is no such part; throws
    // model::Error where it is damaged or too large.
    std::optional<QByteArray> read(const QString &name) const;

    // What stopped the last failed read: the detail for an error, and
    // whether it was the limits (not damage).
    struct Failure
    {
        QString detail;
        bool tooLarge = false;
    };
    const std::optional<Failure> &failure() const { return m_failure; }
    void setFailure(Failure failure) const { m_failure = std::move(failure); }

    // Bytes inflated so far from all parts; the device counts against it.
    qint64 &inflatedTotal() const { return m_inflatedTotal; }
    const ZipLimits &limits() const { return m_limits; }
    QByteArrayView bytes() const { return m_file; }

private:
    void readCentralDirectory();

    QByteArray m_file;
    ZipLimits m_limits;
    std::vector<ZipEntry> m_entries;
    std::unordered_map<QString, size_t> m_byName; // lower-case name -> entry
    mutable qint64 m_inflatedTotal = 0;
    mutable std::optional<Failure> m_failure;
};

// Throws the model::Error for `archive`'s failure while reading `part`.
[[noreturn]] void throwPartFailure(const ZipArchive &archive, const QString &part);

} // namespace quillary::readers::xlsx

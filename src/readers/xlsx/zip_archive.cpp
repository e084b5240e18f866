/*
 * Reads a ZIP package held whole in memory and hands out its parts as streams. The constructor
 * finds the end of central directory record (and its ZIP64 form), then walks the central directory
 * into a list of entries indexed by lower-cased name. open checks an entry's local header and
 * returns a sequential PartDevice that either copies stored bytes or inflates raw deflate in
 * blocks, counting output against the archive's limits and checking the CRC at the end. A device
 * that fails records its reason on the archive with setFailure, and throwPartFailure turns that
 * record into an Error, so a caller that sees a read return -1 should call it.
 */
#include "readers/xlsx/zip_archive.h"

#include "model/error.h"
#include "readers/common/byte_cursor.h"

#include <zlib.h>

#include <algorithm>

namespace quillary::readers::xlsx {

using model::Error;
using model::ErrorCode;

namespace {

// The overrun policy for BasicByteCursor: any read past the end of a record throws DamagedWorkbook
// instead of returning short data.
struct ZipOverrun
{
    // The message adds origin to position, so a record read from offset 1000 that fails 12 bytes
    // in reports byte 1012; the unnamed size argument is not used.
    [[noreturn]] static void overrun(const char *what, qint64 origin, qsizetype, qsizetype position, qsizetype count)
    {
        throw Error(ErrorCode::DamagedWorkbook, {},
                    QStringLiteral("The ZIP archive's %1 at byte %2 is cut short (%3 more bytes needed).")
                        .arg(QLatin1String(what))
                        .arg(origin + position)
                        .arg(count));
    }
};
using ZipCursor = BasicByteCursor<ZipOverrun>;

// APPNOTE.TXT 4.3.16 and 4.3.14-15: the records that find the directory.
constexpr quint32 kLocalHeaderSignature = 0x04034b50;
constexpr quint32 kCentralHeaderSignature = 0x02014b50;
constexpr quint32 kEndOfCentralDirectorySignature = 0x06054b50;
constexpr quint32 kZip64EndSignature = 0x06064b50;
constexpr quint32 kZip64LocatorSignature = 0x07064b50;
// 22 is the end record's fixed size without its comment, and 0xFFFF the longest comment its 16-bit
// length field allows; together they bound the backward search.
constexpr qsizetype kEndOfCentralDirectorySize = 22;
constexpr qsizetype kMaxCommentSize = 0xFFFF;
constexpr quint16 kZip64ExtraField = 0x0001;
constexpr quint16 kEncryptedFlag = 0x0001;
// A package of a few sheets has tens of parts; a workbook of thousands of
// sheets with their drawings has some tens of thousands.
constexpr qint64 kMaxEntries = 1 << 20;

// Never returns, so callers use it as a guard with no else branch.
[[noreturn]] void damaged(const QString &detail)
{
    throw Error(ErrorCode::DamagedWorkbook, {}, detail);
}

// The sizes and offset a ZIP64 extra field gives for the fields that hold
// 0xFFFFFFFF, in the order APPNOTE 4.5.3 lists them.
void applyZip64Extra(QByteArrayView extra, ZipEntry &entry, bool bigUncompressed, bool bigCompressed, bool bigOffset)
{
    ZipCursor in(extra, "extra field");
    // Each field has a four-byte header, an id and a size, before its data.
    while (in.remaining() >= 4) {
        const quint16 id = in.u16le();
        const quint16 size = in.u16le();
        // A size larger than what remains is clamped, so an overstated last field is still read,
        // and a value cut short throws from the field cursor.
        ZipCursor field = in.sub(std::min<qsizetype>(size, in.remaining()), "ZIP64 extra field");
        if (id != kZip64ExtraField)
            continue;
        // Only the values flagged as 0xFFFFFFFF are present, in this order: with only the offset
        // flagged, the field's first eight bytes are the offset. Masking the top bit keeps each
        // value non-negative as a qint64.
        if (bigUncompressed)
            entry.uncompressedSize = qint64(field.u64le() & 0x7FFFFFFFFFFFFFFF);
        if (bigCompressed)
            entry.compressedSize = qint64(field.u64le() & 0x7FFFFFFFFFFFFFFF);
        if (bigOffset)
            entry.localHeaderOffset = qint64(field.u64le() & 0x7FFFFFFFFFFFFFFF);
        // Only the first ZIP64 field is used; any later one is ignored.
        return;
    }
}

// A part's bytes, inflated as they are read, checked against the limits
// and, at the end, against the CRC the directory gives.
class PartDevice : public QIODevice
{
public:
    // For deflate the stream starts with no input; readData feeds it. A failed inflateInit2 leaves
    // m_inflating false, so the error shows on the first read rather than here.
    PartDevice(const ZipArchive &archive, const ZipEntry &entry, QByteArrayView data)
        : m_archive(archive), m_entry(entry), m_data(data)
    {
        if (m_entry.method == Z_DEFLATED) {
            m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(m_data.data()));
            m_stream.avail_in = 0;
            // Raw deflate: no zlib header, as ZIP stores it.
            m_inflating = inflateInit2(&m_stream, -MAX_WBITS) == Z_OK;
        }
        // Readers ask for large blocks: no buffer of the device's own.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    // inflateEnd only runs when inflateInit2 succeeded.
    ~PartDevice() override
    {
        if (m_inflating)
            inflateEnd(&m_stream);
    }

    bool isSequential() const override { return true; }
    // True only once the data is exhausted, not merely because no bytes are buffered.
    bool atEnd() const override { return m_finished && QIODevice::atEnd(); }
    qint64 bytesAvailable() const override { return QIODevice::bytesAvailable(); }

protected:
    qint64 writeData(const char *, qint64) override { return -1; }

    // Returns -1 on this and every later call once a failure is recorded, and 0 once the part is
    // finished. Limits and the CRC are checked after each block is written to `out`, so a failing
    // call may have filled the buffer yet still returns -1.
    qint64 readData(char *out, qint64 capacity) override
    {
        if (m_failed)
            return -1;
        if (m_finished || capacity <= 0)
            return 0;
        // The cap keeps avail_out within uInt and makes the limit checks run at least once per MiB
        // of output.
        capacity = std::min<qint64>(capacity, 1 << 20);
        qint64 produced = 0;
        // Method 0 is stored: the bytes are copied straight out of the archive.
        if (m_entry.method == 0) {
            produced = std::min<qint64>(capacity, m_data.size() - m_consumed);
            std::memcpy(out, m_data.data() + m_consumed, size_t(produced));
            m_consumed += produced;
            if (m_consumed >= m_data.size())
                m_finished = true;
        } else {
            if (!m_inflating)
                return fail(QStringLiteral("its compressed data could not be unpacked"));
            m_stream.next_out = reinterpret_cast<Bytef *>(out);
            m_stream.avail_out = uInt(capacity);
            // Inflate until the caller's buffer is full or the stream ends.
            while (m_stream.avail_out > 0) {
                if (m_stream.avail_in == 0) {
                    // Input is fed in chunks of at most 1 MiB so avail_in fits a uInt; once all
                    // stored bytes are consumed the chunk is 0.
                    const qint64 chunk = std::min<qint64>(m_data.size() - m_consumed, 1 << 20);
                    m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(m_data.data() + m_consumed));
                    m_stream.avail_in = uInt(chunk);
                    m_consumed += chunk;
                }
                const bool inputLeft = m_stream.avail_in > 0;
                const int status = inflate(&m_stream, Z_NO_FLUSH);
                if (status == Z_STREAM_END) {
                    m_finished = true;
                    break;
                }
                // With no input left, inflate can make no progress: e.g. a stream cut off
                // mid-block reaches here with chunk 0 and reports truncation. Z_BUF_ERROR with
                // input left falls through to the damaged case.
                if (status == Z_BUF_ERROR && !inputLeft)
                    return fail(QStringLiteral("its compressed data ends early (the archive is truncated)"));
                if (status != Z_OK)
                    return fail(QStringLiteral("its compressed data is damaged"));
            }
            produced = capacity - m_stream.avail_out;
        }
        m_produced += produced;
        // inflatedTotal is one counter shared by every device opened from this archive, so
        // limits.totalBytes bounds the sum over all parts.
        m_archive.inflatedTotal() += produced;
        m_crc = crc32(m_crc, reinterpret_cast<const Bytef *>(out), uInt(produced));
        const ZipLimits &limits = m_archive.limits();
        if (m_produced > limits.partBytes)
            return tooLarge(QStringLiteral("it unpacks to more than %1 MiB").arg(limits.partBytes >> 20));
        // The ratio is only tested past ratioFloor bytes; were ratio 100 and 1000 bytes stored,
        // integer division fails at 101000 produced bytes. The max with 1 avoids dividing by zero
        // for empty stored data.
        if (m_produced > limits.ratioFloor && m_produced / std::max<qint64>(m_data.size(), 1) > limits.ratio)
            return tooLarge(QStringLiteral("it unpacks to more than %1 times its stored size").arg(limits.ratio));
        if (m_archive.inflatedTotal() > limits.totalBytes)
            return tooLarge(
                QStringLiteral("the parts read so far unpack to more than %1 MiB").arg(limits.totalBytes >> 20));
        // The CRC is only compared at the end, against the central directory's value.
        if (m_finished && m_crc != m_entry.crc32)
            return fail(QStringLiteral("its check sum does not match its data"));
        return produced;
    }

private:
    // Records a damage failure on the archive and on the device; m_failed makes every later read
    // return -1.
    qint64 fail(const QString &why)
    {
        m_failed = true;
        m_archive.setFailure({QStringLiteral("The part %1 of the ZIP archive: %2.").arg(m_entry.name, why), false});
        setErrorString(why);
        return -1;
    }
    // Overwrites the failure fail just recorded with one marked tooLarge, so throwPartFailure
    // reports WorkbookTooLarge instead of damage.
    qint64 tooLarge(const QString &why)
    {
        fail(why);
        m_archive.setFailure({QStringLiteral("The part %1 of the ZIP archive: %2.").arg(m_entry.name, why), true});
        return -1;
    }

    // The device keeps references to the archive and its entry and a view into the archive's
    // bytes, so it must not outlive the archive.
    const ZipArchive &m_archive;
    const ZipEntry &m_entry;
    QByteArrayView m_data;
    z_stream m_stream{};
    bool m_inflating = false;
    bool m_finished = false;
    bool m_failed = false;
    qint64 m_consumed = 0;
    qint64 m_produced = 0;
    // crc32 with a null buffer yields the initial CRC value.
    uLong m_crc = crc32(0, nullptr, 0);
};

} // namespace

// The directory is read at once, so a damaged archive throws from the constructor.
ZipArchive::ZipArchive(QByteArray file, ZipLimits limits) : m_file(std::move(file)), m_limits(limits)
{
    readCentralDirectory();
}

ZipArchive::~ZipArchive() = default;

bool ZipArchive::hasSignature(QByteArrayView file)
{
    // A package starts with its first member's local header; an empty
    // archive is only its end record.
    return file.startsWith("PK\x03\x04") || file.startsWith("PK\x05\x06");
}

void ZipArchive::readCentralDirectory()
{
    // The end record sits in the last 22 bytes plus a comment of up to 64 KiB.
    const qsizetype size = m_file.size();
    qsizetype end = -1;
    // Scan backward from the last place the end record can start, at most 64 KiB further; the
    // match nearest the end wins. For a 100-byte file the search starts at 78.
    for (qsizetype at = size - kEndOfCentralDirectorySize;
         at >= 0 && at >= size - kEndOfCentralDirectorySize - kMaxCommentSize; --at) {
        if (qFromLittleEndian<quint32>(m_file.constData() + at) == kEndOfCentralDirectorySignature) {
            end = at;
            break;
        }
    }
    if (end < 0)
        damaged(QStringLiteral("The ZIP archive has no end of central directory: it is truncated or not a ZIP "
                               "archive."));
    ZipCursor eocd(QByteArrayView(m_file).sliced(end), "end of central directory", end);
    eocd.skip(4 + 2 + 2 + 2); // signature, disk numbers, entries on this disk
    qint64 count = eocd.u16le();
    qint64 directorySize = eocd.u32le();
    qint64 directoryOffset = eocd.u32le();
    // These all-ones values say the real ones are in the ZIP64 record. Its locator is the 20 bytes
    // just before the end record, and end >= 20 keeps that slice inside the file; without a
    // locator signature the 32-bit values stand.
    if ((count == 0xFFFF || directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF) && end >= 20) {
        ZipCursor locator(QByteArrayView(m_file).sliced(end - 20, 20), "ZIP64 locator", end - 20);
        if (locator.u32le() == kZip64LocatorSignature) {
            locator.skip(4);
            const quint64 at = locator.u64le();
            // A record starting inside the file but cut short throws from the cursor.
            if (at > quint64(size))
                damaged(QStringLiteral("The ZIP64 end of central directory lies past the end of the file."));
            ZipCursor zip64(QByteArrayView(m_file).sliced(qsizetype(at)), "ZIP64 end of central directory", qint64(at));
            if (zip64.u32le() != kZip64EndSignature)
                damaged(QStringLiteral("The ZIP64 locator points to no ZIP64 end of central directory."));
            zip64.skip(8 + 2 + 2 + 4 + 4 + 8); // size, versions, disks, entries on this disk
            // The top bit is masked so the values stay non-negative in a qint64.
            count = qint64(zip64.u64le() & 0x7FFFFFFFFFFFFFFF);
            directorySize = qint64(zip64.u64le() & 0x7FFFFFFFFFFFFFFF);
            directoryOffset = qint64(zip64.u64le() & 0x7FFFFFFFFFFFFFFF);
        }
    }
    // Written as a subtraction so that offset plus size cannot overflow.
    if (directoryOffset > size || directorySize > size - directoryOffset)
        damaged(QStringLiteral("The ZIP archive's central directory (%1 bytes at %2) lies past the end of the file, "
                               "which is truncated.")
                    .arg(directorySize)
                    .arg(directoryOffset));
    // Each directory entry takes at least 46 bytes.
    if (count > kMaxEntries || count * 46 > directorySize)
        damaged(QStringLiteral("The ZIP archive claims %1 members in a directory of %2 bytes.")
                    .arg(count)
                    .arg(directorySize));
    ZipCursor in(QByteArrayView(m_file).sliced(qsizetype(directoryOffset), qsizetype(directorySize)),
                 "central directory", directoryOffset);
    m_entries.reserve(size_t(count));
    for (qint64 i = 0; i < count; ++i) {
        if (in.u32le() != kCentralHeaderSignature)
            damaged(
                QStringLiteral("Member %1 of the ZIP archive's central directory has no header signature.").arg(i + 1));
        ZipEntry entry;
        in.skip(4); // versions
        entry.flags = in.u16le();
        entry.method = in.u16le();
        in.skip(4); // time, date
        entry.crc32 = in.u32le();
        // 0xFFFFFFFF here means the value is in the ZIP64 extra field read below.
        entry.compressedSize = in.u32le();
        entry.uncompressedSize = in.u32le();
        const quint16 nameLength = in.u16le();
        const quint16 extraLength = in.u16le();
        const quint16 commentLength = in.u16le();
        in.skip(2 + 2 + 4); // disk, internal and external attributes
        entry.localHeaderOffset = in.u32le();
        const QByteArrayView name = in.bytes(nameLength);
        const QByteArrayView extra = in.bytes(extraLength);
        in.skip(commentLength);
        applyZip64Extra(extra, entry, entry.uncompressedSize == 0xFFFFFFFF, entry.compressedSize == 0xFFFFFFFF,
                        entry.localHeaderOffset == 0xFFFFFFFF);
        // Packages name their parts in UTF-8 whether or not the flag says so.
        entry.name = QString::fromUtf8(name);
        // calamine__issue_530.xlsx of the corpus names its parts with
        // backslashes ("xl\workbook.xml"), which the package's own readers take.
        entry.name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Dropping a leading slash makes "/xl/workbook.xml" and "xl/workbook.xml" the same part.
        if (entry.name.startsWith(QLatin1Char('/')))
            entry.name.remove(0, 1);
        // Keys are lower-cased, so names differing only in case count as duplicates and throw. The
        // index is taken before push_back, so it points at this entry.
        const auto [it, added] = m_byName.emplace(entry.name.toLower(), m_entries.size());
        if (!added)
            damaged(QStringLiteral("The ZIP archive holds two members named %1.").arg(entry.name));
        m_entries.push_back(std::move(entry));
    }
}

// Lookup ignores case, matching how the directory stored its keys.
bool ZipArchive::contains(const QString &name) const
{
    return m_byName.contains(name.toLower());
}

// Returns null for a name not in the directory and throws for encrypted parts, methods other than
// stored or deflate, and headers or data past the end of the file.
std::unique_ptr<QIODevice> ZipArchive::open(const QString &name) const
{
    const auto it = m_byName.find(name.toLower());
    if (it == m_byName.end())
        return nullptr;
    const ZipEntry &entry = m_entries[it->second];
    if (entry.flags & kEncryptedFlag)
        damaged(QStringLiteral("The part %1 of the ZIP archive is encrypted.").arg(entry.name));
    if (entry.method != 0 && entry.method != Z_DEFLATED)
        damaged(QStringLiteral("The part %1 of the ZIP archive is compressed with method %2, which packages do not "
                               "use.")
                    .arg(entry.name)
                    .arg(entry.method));
    // The local header repeats the name and may have extra fields of its
    // own length; the data follows them.
    if (entry.localHeaderOffset > m_file.size() - 30)
        damaged(QStringLiteral("The part %1 of the ZIP archive starts past the end of the file, which is truncated.")
                    .arg(entry.name));
    ZipCursor local(QByteArrayView(m_file).sliced(qsizetype(entry.localHeaderOffset)), "local header",
                    entry.localHeaderOffset);
    if (local.u32le() != kLocalHeaderSignature)
        damaged(QStringLiteral("The part %1 of the ZIP archive has no local header where the directory says.")
                    .arg(entry.name));
    // Skips version, flags, method, time, date, CRC and both sizes to reach the name and extra
    // lengths.
    local.skip(22);
    const quint16 nameLength = local.u16le();
    const quint16 extraLength = local.u16le();
    // The local extra field may differ in length from the central one, so the data start is found
    // from the local header's own lengths.
    local.skip(qsizetype(nameLength) + extraLength);
    const qint64 dataStart = local.fileOffset();
    // The compressed size comes from the central directory; the local header's sizes are never
    // read.
    if (entry.compressedSize > m_file.size() - dataStart)
        damaged(QStringLiteral("The part %1 of the ZIP archive runs past the end of the file, which is truncated.")
                    .arg(entry.name));
    const QByteArrayView data = QByteArrayView(m_file).sliced(qsizetype(dataStart), qsizetype(entry.compressedSize));
    return std::make_unique<PartDevice>(*this, entry, data);
}

// Returns nullopt for an absent part and throws for one that cannot be read whole.
std::optional<QByteArray> ZipArchive::read(const QString &name) const
{
    const std::unique_ptr<QIODevice> device = open(name);
    if (!device)
        return std::nullopt;
    QByteArray result;
    char buffer[1 << 16];
    for (;;) {
        const qint64 got = device->read(buffer, sizeof buffer);
        // A negative read means the device recorded a failure, which throwPartFailure reports.
        if (got < 0)
            throwPartFailure(*this, name);
        if (got == 0 && device->atEnd())
            break;
        result.append(buffer, qsizetype(got));
        // A zero read that is not at the end also stops the loop, returning what was gathered.
        if (got == 0)
            break;
    }
    return result;
}

// Prefers the failure a device recorded on the archive, so a size limit becomes WorkbookTooLarge;
// otherwise it reports a generic damaged part.
void throwPartFailure(const ZipArchive &archive, const QString &part)
{
    if (const auto &failure = archive.failure())
        throw Error(failure->tooLarge ? ErrorCode::WorkbookTooLarge : ErrorCode::DamagedWorkbook, {}, failure->detail);
    throw Error(ErrorCode::DamagedWorkbook, {},
                QStringLiteral("The part %1 of the ZIP archive could not be read.").arg(part));
}

} // namespace quillary::readers::xlsx

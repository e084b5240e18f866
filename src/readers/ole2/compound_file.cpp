#include "readers/ole2/compound_file.h"

#include "model/error.h"
#include "readers/ole2/byte_cursor.h"

#include <algorithm>

namespace quillary::readers::ole2 {

namespace {

using model::Error;
using model::ErrorCode;

constexpr char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr qsizetype kHeaderSize = 512;
constexpr int kHeaderDifatEntries = 109;
constexpr qsizetype kDirectoryEntrySize = 128;
constexpr int kMiniSectorShift = 6; // 64-byte mini sectors: the only size the format allows
constexpr quint32 kMiniSectorSize = 1u << kMiniSectorShift;

// Special sector numbers of the allocation tables.
constexpr quint32 kMaxRegularSector = 0xFFFFFFFA;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFreeSector = 0xFFFFFFFF;
constexpr quint32 kNoStream = 0xFFFFFFFF;

constexpr quint8 kStreamEntry = 2;

[[noreturn]] void damaged(const QString &detail)
{
    throw Error(ErrorCode::DamagedWorkbook, {}, detail);
}

QString sectorName(quint32 sector)
{
    return QStringLiteral("0x%1").arg(sector, 0, 16);
}

} // namespace

bool CompoundFile::hasSignature(QByteArrayView head)
{
    return head.startsWith(QByteArrayView(kSignature, 8));
}

CompoundFile::CompoundFile(QByteArray file) : m_file(std::move(file))
{
    if (!hasSignature(m_file))
        throw Error(ErrorCode::NotAWorkbook, {},
                    QStringLiteral("The file does not start with a compound-file signature."));
    readHeader();
    readFat();
    readDirectory();
}

void CompoundFile::readHeader()
{
    ByteCursor in(QByteArrayView(m_file).first(std::min(m_file.size(), kHeaderSize)), "compound file header");
    in.require(kHeaderSize);
    in.skip(8 + 16); // signature, CLSID
    in.skip(2);      // minor version
    m_majorVersion = in.u16le();
    in.skip(2); // byte order mark 0xFFFE; not checked, as only little-endian files exist
                // (pr.4687.excel.badendian.xls has it reversed and reads fine)
    const quint16 sectorShift = in.u16le();
    const quint16 miniSectorShift = in.u16le();
    in.skip(6); // reserved
    in.skip(4); // directory sector count (version 4 only; the chain says it anyway)
    m_fatSectorCount = in.u32le();
    m_firstDirectorySector = in.u32le();
    in.skip(4); // transaction signature
    m_miniStreamCutoff = in.u32le();
    m_firstMiniFatSector = in.u32le();
    in.skip(4); // mini FAT sector count: the chain says it
    m_firstDifatSector = in.u32le();
    m_difatSectorCount = in.u32le();

    if (sectorShift != 9 && sectorShift != 12)
        damaged(QStringLiteral("compound file header: sector size 2^%1 (must be 512 or 4096 bytes)").arg(sectorShift));
    if (miniSectorShift != kMiniSectorShift)
        damaged(QStringLiteral("compound file header: mini sector size 2^%1 (must be 64 bytes)").arg(miniSectorShift));
    // The version follows the sector size, which alone says how to read the
    // file: a version field that disagrees is not refused. No file of the
    // corpus has one; compound_file_test readsAVersionFieldThatDisagrees
    // pins it.
    m_majorVersion = sectorShift == 12 ? 4 : 3;
    m_sectorShift = sectorShift;
    m_sectorSize = 1u << sectorShift;
    // Sector n starts at (n + 1) * sector size; a last sector cut short still
    // counts (see readSectors).
    const qint64 body = m_file.size() - m_sectorSize;
    m_sectorCount = body > 0 ? static_cast<quint32>((body + m_sectorSize - 1) / m_sectorSize) : 0;
}

void CompoundFile::readFat()
{
    // The FAT's own sectors are listed by the DIFAT: 109 entries in the header,
    // then a chain of DIFAT sectors whose last entry links to the next one.
    // Each FAT sector is a distinct sector of the file, which bounds the count.
    const quint32 wanted = std::min(m_fatSectorCount, m_sectorCount);
    std::vector<quint32> fatSectors;
    fatSectors.reserve(wanted);
    bool tableEnded = false;

    ByteCursor header(QByteArrayView(m_file).first(kHeaderSize), "compound file header");
    header.seek(76);
    for (int i = 0; i < kHeaderDifatEntries && fatSectors.size() < wanted; ++i) {
        const quint32 sector = header.u32le();
        if (sector == kFreeSector || sector == kEndOfChain) {
            tableEnded = true;
            break;
        }
        fatSectors.push_back(sector);
    }

    quint32 difatSector = m_firstDifatSector;
    std::vector<bool> seen(m_sectorCount, false);
    const quint32 entriesPerSector = m_sectorSize / 4 - 1;
    while (!tableEnded && fatSectors.size() < wanted && difatSector != kEndOfChain && difatSector != kFreeSector) {
        if (difatSector >= m_sectorCount)
            damaged(QStringLiteral("DIFAT: sector %1 is past the %2 sectors of the file")
                        .arg(sectorName(difatSector))
                        .arg(m_sectorCount));
        if (seen[difatSector])
            damaged(QStringLiteral("DIFAT: the sector chain loops at sector %1").arg(sectorName(difatSector)));
        seen[difatSector] = true;
        const QByteArray data = readSectors({difatSector}, m_sectorSize);
        ByteCursor in(data, "DIFAT sector", qint64(difatSector + 1) << m_sectorShift);
        for (quint32 i = 0; i < entriesPerSector && fatSectors.size() < wanted; ++i) {
            const quint32 sector = in.u32le();
            if (sector == kFreeSector || sector == kEndOfChain) {
                tableEnded = true;
                break;
            }
            fatSectors.push_back(sector);
        }
        in.seek(entriesPerSector * 4);
        difatSector = in.u32le();
    }

    if (fatSectors.empty())
        damaged(QStringLiteral("compound file header: the file allocation table has no sectors"));
    for (size_t i = 0; i < fatSectors.size(); ++i) {
        if (fatSectors[i] > kMaxRegularSector || fatSectors[i] >= m_sectorCount)
            damaged(QStringLiteral("FAT sector %1 of %2 is sector %3, past the %4 sectors of the file")
                        .arg(i + 1)
                        .arg(fatSectors.size())
                        .arg(sectorName(fatSectors[i]))
                        .arg(m_sectorCount));
    }

    const QByteArray table = readSectors(fatSectors, qint64(fatSectors.size()) * m_sectorSize);
    ByteCursor in(table, "FAT");
    m_fat.resize(static_cast<size_t>(table.size() / 4));
    for (quint32 &entry : m_fat)
        entry = in.u32le();
}

std::vector<quint32> CompoundFile::followChain(quint32 start, const std::vector<quint32> &table, quint32 limit,
                                               qsizetype wanted, const char *what) const
{
    std::vector<quint32> chain;
    std::vector<bool> seen(limit, false);
    quint32 sector = start;
    while (sector != kEndOfChain && (wanted < 0 || static_cast<qsizetype>(chain.size()) < wanted)) {
        if (sector >= limit || sector >= table.size())
            damaged(QStringLiteral("%1: the sector chain reaches sector %2, past the %3 sectors there are")
                        .arg(QLatin1String(what))
                        .arg(sectorName(sector))
                        .arg(limit));
        if (seen[sector])
            damaged(QStringLiteral("%1: the sector chain loops at sector %2")
                        .arg(QLatin1String(what))
                        .arg(sectorName(sector)));
        seen[sector] = true;
        chain.push_back(sector);
        sector = table[sector];
    }
    return chain;
}

QByteArray CompoundFile::readSectors(const std::vector<quint32> &sectors, qint64 size) const
{
    Q_ASSERT(size <= qint64(sectors.size()) * m_sectorSize);
    QByteArray data(static_cast<qsizetype>(size), '\0');
    qint64 written = 0;
    for (quint32 sector : sectors) {
        if (written >= size)
            break;
        const qint64 offset = qint64(sector + 1) << m_sectorShift;
        const qint64 wanted = std::min<qint64>(m_sectorSize, size - written);
        // A last sector cut short by the writer reads as padded with zeros:
        // poi__47251.xls and phpspreadsheet__sample.xls of the corpus end
        // 265 and 501 bytes into theirs (compound_file_test
        // readsALastSectorCutShort).
        const qint64 available = std::clamp<qint64>(m_file.size() - offset, 0, wanted);
        if (available == 0 && offset >= m_file.size())
            damaged(QStringLiteral("sector %1 starts at 0x%2, past the end of the file (0x%3 bytes)")
                        .arg(sectorName(sector))
                        .arg(offset, 0, 16)
                        .arg(m_file.size(), 0, 16));
        std::copy_n(m_file.constData() + offset, available, data.data() + written);
        written += wanted;
    }
    return data;
}

void CompoundFile::readDirectory()
{
    const std::vector<quint32> chain = followChain(m_firstDirectorySector, m_fat, m_sectorCount, -1, "directory");
    const QByteArray data = readSectors(chain, qint64(chain.size()) * m_sectorSize);
    const qsizetype count = data.size() / kDirectoryEntrySize;
    m_entries.reserve(static_cast<size_t>(count));
    for (qsizetype i = 0; i < count; ++i) {
        ByteCursor in(QByteArrayView(data).sliced(i * kDirectoryEntrySize, kDirectoryEntrySize), "directory entry");
        DirectoryEntry entry;
        in.seek(64);
        const quint16 nameBytes = in.u16le(); // UTF-16 including the terminating zero
        const int nameLength = std::clamp(nameBytes / 2 - 1, 0, 31);
        entry.type = in.u8();
        in.skip(1); // red-black colour
        entry.leftSibling = in.u32le();
        entry.rightSibling = in.u32le();
        entry.child = in.u32le();
        in.seek(116);
        entry.startSector = in.u32le();
        entry.streamSize = in.u64le();
        // Version 3 files hold a 32-bit size; writers leave garbage in the
        // high half: parseexcel__Test1904.xls and parseexcel__Test95.xls of
        // the corpus, written by Excel, have it in every stream's entry
        // (compound_file_test ignoresVersion3SizeHighBits).
        if (m_majorVersion == 3)
            entry.streamSize &= 0xFFFFFFFFu;
        in.seek(0);
        entry.name.reserve(nameLength);
        for (int c = 0; c < nameLength; ++c)
            entry.name.append(QChar(in.u16le()));
        m_entries.push_back(std::move(entry));
    }
    if (m_entries.empty())
        damaged(QStringLiteral("directory: no entries"));
}

std::vector<int> CompoundFile::rootChildren() const
{
    // The children of a storage form a tree through the sibling links; walk
    // it with a visited set so that a damaged tree cannot loop.
    std::vector<int> children;
    std::vector<bool> seen(m_entries.size(), false);
    std::vector<quint32> pending{m_entries.front().child};
    while (!pending.empty()) {
        const quint32 id = pending.back();
        pending.pop_back();
        if (id == kNoStream || id >= m_entries.size() || seen[id])
            continue;
        seen[id] = true;
        children.push_back(static_cast<int>(id));
        pending.push_back(m_entries[id].leftSibling);
        pending.push_back(m_entries[id].rightSibling);
    }
    std::sort(children.begin(), children.end());
    return children;
}

QStringList CompoundFile::streamNames() const
{
    QStringList names;
    for (int id : rootChildren()) {
        if (m_entries[static_cast<size_t>(id)].type == kStreamEntry)
            names.append(m_entries[static_cast<size_t>(id)].name);
    }
    return names;
}

std::optional<QByteArray> CompoundFile::readStream(QStringView name) const
{
    const std::vector<int> children = rootChildren();
    for (int id : children) {
        const DirectoryEntry &entry = m_entries[static_cast<size_t>(id)];
        if (entry.type == kStreamEntry && entry.name.compare(name, Qt::CaseInsensitive) == 0)
            return readEntry(entry);
    }
    if (children.empty()) {
        // A root with a broken child link: fall back to any stream of that name.
        for (const DirectoryEntry &entry : m_entries) {
            if (entry.type == kStreamEntry && entry.name.compare(name, Qt::CaseInsensitive) == 0)
                return readEntry(entry);
        }
    }
    return std::nullopt;
}

QByteArray CompoundFile::readEntry(const DirectoryEntry &entry) const
{
    const qint64 size = static_cast<qint64>(std::min<quint64>(entry.streamSize, quint64(m_file.size()) + 1));
    if (size > m_file.size())
        damaged(QStringLiteral("stream '%1' claims %2 bytes; the file has %3")
                    .arg(entry.name)
                    .arg(entry.streamSize)
                    .arg(m_file.size()));
    if (size == 0)
        return {};
    const bool isRoot = &entry == &m_entries.front();
    if (isRoot || quint64(size) >= m_miniStreamCutoff) {
        const qsizetype needed = static_cast<qsizetype>((size + m_sectorSize - 1) / m_sectorSize);
        const std::vector<quint32> chain = followChain(entry.startSector, m_fat, m_sectorCount, needed, "stream");
        if (static_cast<qsizetype>(chain.size()) < needed)
            damaged(QStringLiteral("stream '%1' is %2 bytes, but its sector chain holds only %3")
                        .arg(entry.name)
                        .arg(size)
                        .arg(qint64(chain.size()) * m_sectorSize));
        // Consecutive sectors wholly inside the file: no copy needed.
        const qint64 first = qint64(chain.front() + 1) << m_sectorShift;
        const bool consecutive =
            std::adjacent_find(chain.begin(), chain.end(), [](quint32 a, quint32 b) { return b != a + 1; })
            == chain.end();
        if (consecutive && first + size <= m_file.size())
            return QByteArray::fromRawData(m_file.constData() + first, static_cast<qsizetype>(size));
        return readSectors(chain, size);
    }

    // Small streams live in 64-byte sectors inside the mini stream, which is
    // the root entry's own stream; the mini FAT links them.
    const QByteArray miniStream = readEntry(m_entries.front());
    const std::vector<quint32> miniFatChain = followChain(m_firstMiniFatSector, m_fat, m_sectorCount, -1, "mini FAT");
    const QByteArray miniFatData = readSectors(miniFatChain, qint64(miniFatChain.size()) * m_sectorSize);
    ByteCursor fatIn(miniFatData, "mini FAT");
    std::vector<quint32> miniFat(static_cast<size_t>(miniFatData.size() / 4));
    for (quint32 &next : miniFat)
        next = fatIn.u32le();

    const quint32 miniSectorCount = static_cast<quint32>((miniStream.size() + kMiniSectorSize - 1) / kMiniSectorSize);
    const qsizetype needed = static_cast<qsizetype>((size + kMiniSectorSize - 1) / kMiniSectorSize);
    const std::vector<quint32> chain = followChain(entry.startSector, miniFat, miniSectorCount, needed, "mini stream");
    if (static_cast<qsizetype>(chain.size()) < needed)
        damaged(QStringLiteral("stream '%1' is %2 bytes, but its mini sector chain holds only %3")
                    .arg(entry.name)
                    .arg(size)
                    .arg(qint64(chain.size()) * kMiniSectorSize));
    QByteArray data(static_cast<qsizetype>(size), '\0');
    qint64 written = 0;
    for (quint32 sector : chain) {
        const qint64 offset = qint64(sector) * kMiniSectorSize;
        const qint64 wanted = std::min<qint64>(kMiniSectorSize, size - written);
        const qint64 available = std::clamp<qint64>(miniStream.size() - offset, 0, wanted);
        std::copy_n(miniStream.constData() + offset, available, data.data() + written);
        written += wanted;
    }
    return data;
}

} // namespace quillary::readers::ole2

#include "readers/ole2/testing/compound_file_writer.h"

#include "readers/common/testing/byte_writer.h"

namespace quillary::readers::ole2::testing {

using readers::testing::ByteWriter;

namespace {

constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFreeSector = 0xFFFFFFFF;
constexpr quint32 kFatSector = 0xFFFFFFFD;
constexpr quint32 kDifatSector = 0xFFFFFFFC;
constexpr quint32 kNoStream = 0xFFFFFFFF;
constexpr quint32 kMiniCutoff = 4096;
constexpr quint32 kMiniSectorSize = 64;

quint32 sectorsFor(qint64 bytes, quint32 sectorSize)
{
    return static_cast<quint32>((bytes + sectorSize - 1) / sectorSize);
}

// Links `count` sectors from `first` into one chain of `table`.
void link(std::vector<quint32> &table, quint32 first, quint32 count)
{
    for (quint32 i = 0; i < count; ++i)
        table[first + i] = i + 1 < count ? first + i + 1 : kEndOfChain;
}

void appendDirectoryEntry(QByteArray &out, const QString &name, quint8 type, quint32 child, quint32 right,
                          quint32 start, quint64 size)
{
    ByteWriter w(out);
    const qsizetype begin = out.size();
    const QString shortName = name.left(31);
    for (QChar c : shortName)
        w.u16(c.unicode());
    w.zeros(64 - shortName.size() * 2);
    w.u16(static_cast<quint16>(shortName.isEmpty() && type == 0 ? 0 : (shortName.size() + 1) * 2));
    w.u8(type).u8(1); // black
    w.u32(kNoStream).u32(right).u32(child);
    w.zeros(16 + 4 + 16); // CLSID, state bits, times
    w.u32(start).u64(size);
    Q_ASSERT(out.size() - begin == 128);
}

} // namespace

CompoundFileWriter::CompoundFileWriter(int majorVersion) : m_majorVersion(majorVersion)
{
    m_layout.sectorSize = majorVersion == 4 ? 4096 : 512;
}

void CompoundFileWriter::addStream(const QString &name, const QByteArray &data)
{
    m_streams.push_back({name, data});
}

QByteArray CompoundFileWriter::build()
{
    const quint32 sectorSize = m_layout.sectorSize;
    const quint32 entriesPerSector = sectorSize / 4;
    m_layout.streamStarts.assign(m_streams.size(), kEndOfChain);

    // Regular sectors first, then the mini stream, mini FAT and directory.
    quint32 next = 0;
    std::vector<std::pair<quint32, quint32>> regular; // first sector, count per stream (0 = mini)
    for (size_t i = 0; i < m_streams.size(); ++i) {
        const Stream &s = m_streams[i];
        if (s.data.size() >= kMiniCutoff) {
            const quint32 count = sectorsFor(s.data.size(), sectorSize);
            regular.push_back({next, count});
            m_layout.streamStarts[i] = next;
            next += count;
        } else {
            regular.push_back({0, 0});
        }
    }
    QByteArray miniStream;
    std::vector<quint32> miniFat;
    for (size_t i = 0; i < m_streams.size(); ++i) {
        const Stream &s = m_streams[i];
        if (s.data.size() >= kMiniCutoff || s.data.isEmpty())
            continue;
        const quint32 first = static_cast<quint32>(miniStream.size() / kMiniSectorSize);
        const quint32 count = sectorsFor(s.data.size(), kMiniSectorSize);
        miniStream.append(s.data);
        miniStream.append(qsizetype(count) * kMiniSectorSize - s.data.size(), '\0');
        miniFat.resize(first + count, kFreeSector);
        link(miniFat, first, count);
        m_layout.streamStarts[i] = first;
    }
    const quint32 miniStreamFirst = miniStream.isEmpty() ? kEndOfChain : next;
    const quint32 miniStreamSectors = sectorsFor(miniStream.size(), sectorSize);
    next += miniStreamSectors;
    const quint32 miniFatSectors = sectorsFor(qint64(miniFat.size()) * 4, sectorSize);
    m_layout.firstMiniFatSector = miniFat.empty() ? kEndOfChain : next;
    next += miniFatSectors;
    const quint32 directorySectors = sectorsFor(qint64(m_streams.size() + 1) * 128, sectorSize);
    m_layout.firstDirectorySector = next;
    next += directorySectors;

    // FAT and DIFAT sizes depend on each other: grow until they fit.
    quint32 fatCount = 1;
    quint32 difatCount = 0;
    for (;;) {
        difatCount = fatCount > 109 ? (fatCount - 109 + entriesPerSector - 2) / (entriesPerSector - 1) : 0;
        if (qint64(fatCount) * entriesPerSector >= qint64(next) + fatCount + difatCount)
            break;
        ++fatCount;
    }
    m_layout.fatSectors.clear();
    for (quint32 i = 0; i < fatCount; ++i)
        m_layout.fatSectors.push_back(next + i);
    next += fatCount;
    m_layout.difatSectors.clear();
    for (quint32 i = 0; i < difatCount; ++i)
        m_layout.difatSectors.push_back(next + i);
    next += difatCount;

    std::vector<quint32> fat(qsizetype(fatCount) * entriesPerSector, kFreeSector);
    for (const auto &[first, count] : regular) {
        if (count > 0)
            link(fat, first, count);
    }
    if (miniStreamSectors > 0)
        link(fat, miniStreamFirst, miniStreamSectors);
    if (miniFatSectors > 0)
        link(fat, m_layout.firstMiniFatSector, miniFatSectors);
    link(fat, m_layout.firstDirectorySector, directorySectors);
    for (quint32 s : m_layout.fatSectors)
        fat[s] = kFatSector;
    for (quint32 s : m_layout.difatSectors)
        fat[s] = kDifatSector;

    QByteArray out;
    ByteWriter w(out);
    w.bytes(QByteArrayView("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)).zeros(16);
    w.u16(0x003E).u16(static_cast<quint16>(m_majorVersion)).u16(0xFFFE);
    w.u16(m_majorVersion == 4 ? 12 : 9).u16(6).zeros(6);
    w.u32(m_majorVersion == 4 ? directorySectors : 0).u32(fatCount).u32(m_layout.firstDirectorySector).u32(0);
    w.u32(kMiniCutoff).u32(m_layout.firstMiniFatSector).u32(miniFatSectors);
    w.u32(difatCount > 0 ? m_layout.difatSectors.front() : kEndOfChain).u32(difatCount);
    for (quint32 i = 0; i < 109; ++i)
        w.u32(i < fatCount ? m_layout.fatSectors[i] : kFreeSector);
    out.append(sectorSize - out.size(), '\0');

    auto padSector = [&] { out.append((sectorSize - (out.size() % sectorSize)) % sectorSize, '\0'); };
    for (const Stream &s : m_streams) {
        if (s.data.size() >= kMiniCutoff) {
            out.append(s.data);
            padSector();
        }
    }
    out.append(miniStream);
    padSector();
    for (quint32 entry : miniFat)
        w.u32(entry);
    padSector();

    const qsizetype directoryBegin = out.size();
    appendDirectoryEntry(out, QStringLiteral("Root Entry"), 5, m_streams.empty() ? kNoStream : 1, kNoStream,
                         miniStreamFirst, static_cast<quint64>(miniStream.size()));
    for (size_t i = 0; i < m_streams.size(); ++i) {
        const quint32 right = i + 1 < m_streams.size() ? static_cast<quint32>(i + 2) : kNoStream;
        const quint32 start = m_streams[i].data.isEmpty() ? kEndOfChain : m_layout.streamStarts[i];
        appendDirectoryEntry(out, m_streams[i].name, 2, kNoStream, right, start,
                             static_cast<quint64>(m_streams[i].data.size()));
    }
    while ((out.size() - directoryBegin) % sectorSize != 0)
        appendDirectoryEntry(out, QString(), 0, kNoStream, kNoStream, 0, 0);

    for (quint32 entry : fat)
        w.u32(entry);
    for (quint32 d = 0; d < difatCount; ++d) {
        for (quint32 i = 0; i < entriesPerSector - 1; ++i) {
            const quint32 index = 109 + d * (entriesPerSector - 1) + i;
            w.u32(index < fatCount ? m_layout.fatSectors[index] : kFreeSector);
        }
        w.u32(d + 1 < difatCount ? m_layout.difatSectors[d + 1] : kEndOfChain);
    }
    Q_ASSERT(out.size() == qint64(next + 1) * sectorSize);
    return out;
}

} // namespace quillary::readers::ole2::testing

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quillary::readers::ole2 {

// A compound file (the container of .xls and other binary Office files): a
// little file system of sectors, allocation tables and a directory of named
// streams. Construction reads the header, the allocation tables and the
// directory; streams are read on request. Every structure is checked against
// the file: a damaged one throws model::Error (NotAWorkbook when the
// signature is missing, DamagedWorkbook otherwise).
class CompoundFile
{
public:
    // The eight bytes every compound file starts with.
    static bool hasSignature(QByteArrayView head);

    explicit CompoundFile(QByteArray file);

    // Version 3 (512-byte sectors) or 4 (4096-byte sectors).
    int majorVersion() const { return m_majorVersion; }
    // The names of the streams at the top level (the root storage).
    QStringList streamNames() const;
    // The stream called `name` in the root storage, compared without regard
    // to case (writers spell "Workbook" differently: poi__WORKBOOK_in_capitals.xls,
    // readxl__biff5-rich-text-string.xls "WorkBook" and
    // calamine__capitalized_wbook_stream.xls "BOOK" in the corpus;
    // compound_file_test readsStreams "v3 mini"); nullopt when there is
    // none. Throws model::Error when its sectors are damaged.
    // When the stream's sectors lie one after another in the file, as
    // writers usually put them, the result refers to the file's bytes
    // instead of copying them: it is valid as long as this CompoundFile.
    std::optional<QByteArray> readStream(QStringView name) const;

private:
    struct DirectoryEntry
    {
        QString name;
        quint8 type = 0; // 0 unused, 1 storage, 2 stream, 5 root storage
        quint32 leftSibling = 0;
        quint32 rightSibling = 0;
        quint32 child = 0;
        quint32 startSector = 0;
        quint64 streamSize = 0;
    };

    void readHeader();
    void readFat();
    void readDirectory();
    std::vector<quint32> followChain(quint32 start, const std::vector<quint32> &table, quint32 limit, qsizetype wanted,
                                     const char *what) const;
    QByteArray readSectors(const std::vector<quint32> &sectors, qint64 size) const;
    QByteArray readEntry(const DirectoryEntry &entry) const;
    std::vector<int> rootChildren() const;

    QByteArray m_file;
    int m_majorVersion = 3;
    int m_sectorShift = 9;
    quint32 m_sectorSize = 512;
    quint32 m_sectorCount = 0; // sectors (whole or partial) that the file holds
    quint32 m_miniStreamCutoff = 4096;
    quint32 m_fatSectorCount = 0;
    quint32 m_firstDirectorySector = 0;
    quint32 m_firstMiniFatSector = 0;
    quint32 m_firstDifatSector = 0;
    quint32 m_difatSectorCount = 0;
    std::vector<quint32> m_fat;
    std::vector<DirectoryEntry> m_entries;
};

} // namespace quillary::readers::ole2

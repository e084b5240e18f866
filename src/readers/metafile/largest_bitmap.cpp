/*
 * Picks, among the bitmap records of a WMF or an EMF, the bitmap with the most pixels and returns
 * it as a BMP file, or as the stream its DIB header marks as one. Each walker finds a record's DIB
 * header and bits and hands them to one Found. Found keeps only a strictly larger bitmap, so of
 * equal ones the first wins. bmpFromPackedDib runs a single packed DIB through the same Found.
 */
#include "readers/metafile/largest_bitmap.h"

#include "readers/metafile/dib.h"
#include "readers/metafile/emf_player.h"
#include "readers/metafile/record_walker.h"
#include "readers/metafile/wmf_player.h"

#include <cstdlib>
#include <limits>
#include <optional>

namespace quillary::readers::metafile {

namespace {

// The pixels of a bitmap, or nullopt for a header that gives no size.
std::optional<qint64> area(const DibHeader &header)
{
    if (header.isCore())
        return qint64(header.width) * header.height;
    // A top-down bitmap's negative height counts by its size: width 4 and height -3 give 12. A
    // zero or negative width, or a zero height, gives no size.
    if (header.width <= 0 || header.height == 0 || header.height == std::numeric_limits<qint32>::min())
        return std::nullopt;
    return qint64(header.width) * std::abs(qint64(header.height));
}

// The largest bitmap so far: its file and its area.
struct Found
{
    QByteArray file;
    // Starting at -1 lets a first bitmap of zero pixels, which a core header can give, still be
    // taken.
    qint64 area = -1;

    void consider(QByteArrayView info, QByteArrayView bits)
    {
        const std::optional<DibHeader> header = readDibHeader(info);
        if (!header)
            return;
        const std::optional<qint64> pixels = metafile::area(*header);
        // Only a strictly larger bitmap replaces the kept one, so a tie keeps the earlier bitmap.
        if (!pixels || *pixels <= area)
            return;
        // A stream's bits are returned as they stand. Otherwise the header is cut to its info size
        // and joined with the bits into a BMP file.
        file = header->bitsAreStream() ? bits.toByteArray() : bmpFileFromDib(info.first(header->infoSize()), bits);
        area = *pixels;
    }
    // A packed DIB that runs to the end of a record.
    void considerPacked(QByteArrayView dib)
    {
        if (const auto infoSize = dibInfoSize(dib))
            consider(dib.first(*infoSize), dib.sliced(*infoSize));
    }
};

} // namespace

QByteArray bmpFromPackedDib(QByteArrayView dib)
{
    Found found;
    found.considerPacked(dib);
    return found.file;
}

QByteArray largestWmfBitmap(QByteArrayView wmf)
{
    const std::optional<qsizetype> start = wmfRecordsStart(wmf);
    if (!start)
        return {};
    Found best;
    RecordWalker records = RecordWalker::wmf(wmf, *start);
    while (const auto record = records.next()) {
        const QByteArrayView params = record->parameters();
        // Without a bitmap, the record's size is its function's high byte plus 3 words.
        const bool hasBitmap = record->bytes.size() / 2 != qsizetype((record->type >> 8) + 3);
        // Where the DIB starts in the parameters of each bitmap record.
        qsizetype dibAt = -1;
        switch (WmfRecord(record->type)) {
        case WmfRecord::StretchDib: dibAt = 22; break;
        case WmfRecord::DibStretchBlt: dibAt = hasBitmap ? 20 : -1; break;
        case WmfRecord::DibBitBlt: dibAt = hasBitmap ? 16 : -1; break;
        case WmfRecord::SetDibToDev: dibAt = 18; break;
        default: break;
        }
        // With the size test above, a function whose high byte is 11 in a record of 14 words has
        // no bitmap and keeps dibAt at -1. A record too short to reach its DIB offset is passed
        // over too.
        if (dibAt > 0 && params.size() > dibAt)
            best.considerPacked(params.sliced(dibAt));
    }
    return best.file;
}

QByteArray largestEmfBitmap(QByteArrayView emf)
{
    Found best;
    RecordWalker records = RecordWalker::emf(emf);
    bool first = true;
    while (const auto record = records.next()) {
        // The walk must open with the header record. Anything else ends it with no bitmap, even if
        // later records hold one.
        if (first && record->type != quint32(EmfRecord::Header))
            return {};
        first = false;
        // Where each record keeps offBmiSrc (then cbBmiSrc, offBitsSrc, cbBitsSrc).
        qsizetype bmiField = -1;
        switch (EmfRecord(record->type)) {
        case EmfRecord::BitBlt:
        case EmfRecord::StretchBlt: bmiField = 84; break;
        case EmfRecord::StretchDiBits:
        case EmfRecord::SetDiBitsToDevice: bmiField = 48; break;
        default: break;
        }
        const QByteArrayView bytes = record->bytes;
        // The four 32-bit fields take 16 bytes from bmiField, and a record too short for them is
        // skipped.
        if (bmiField < 0 || bmiField + 16 > bytes.size())
            continue;
        picture::ByteCursor fields(bytes.sliced(bmiField, 16), "bitmap fields", record->offset + bmiField);
        const quint32 offBmi = fields.u32le();
        const quint32 cbBmi = fields.u32le();
        const quint32 offBits = fields.u32le();
        const quint32 cbBits = fields.u32le();
        // The sums are taken in qint64, so an offset near 2^32 plus its size cannot wrap past the
        // check: 0xFFFFFFF0 plus 0x20 stays above any record size. Empty info or empty bits are
        // passed over.
        if (cbBmi > 0 && cbBits > 0 && qint64(offBmi) + cbBmi <= bytes.size()
            && qint64(offBits) + cbBits <= bytes.size())
            best.consider(bytes.sliced(offBmi, cbBmi), bytes.sliced(offBits, cbBits));
    }
    return best.file;
}

} // namespace quillary::readers::metafile

#include "readers/xls/biff_cursor.h"

#include "model/error.h"
#include "readers/xls/code_page.h"
#include "readers/xls/workbook_globals.h"

#include <algorithm>

namespace quillary::readers::xls {

namespace {

constexpr quint8 kHighByte = 0x01;   // fHighByte: characters are two bytes each
constexpr quint8 kExtString = 0x04;  // fExtSt: phonetic data follows
constexpr quint8 kRichString = 0x08; // fRichSt: formatting runs follow

} // namespace

void BiffCursor::fail(const QString &detail) const
{
    throw model::Error(
        model::ErrorCode::DamagedWorkbook, {},
        QStringLiteral("%1 at 0x%2: %3").arg(QLatin1String(m_in.what()), QString::number(m_in.origin(), 16), detail));
}

qsizetype BiffCursor::nextContinueStart(qsizetype position) const
{
    const auto it = std::lower_bound(m_continueStarts.begin(), m_continueStarts.end(), position);
    return it == m_continueStarts.end() ? m_in.size() : *it;
}

void BiffCursor::warnCut(qsizetype count, qsizetype kept) const
{
    qCWarning(lcXls).noquote() << QStringLiteral("%1 at 0x%2: a string of %3 characters ends after %4; kept")
                                      .arg(QLatin1String(m_in.what()), QString::number(m_in.origin(), 16))
                                      .arg(count)
                                      .arg(kept);
}

QString BiffCursor::readUnicodeChars(qsizetype count, quint8 flags, CutString cut)
{
    // Every character takes at least one byte: a count beyond the bytes left
    // is damage, found before anything is allocated (or, where a cut string
    // is kept, the count shrinks to what is there).
    const qsizetype promised = count;
    if (cut == CutString::Keep)
        count = std::min(count, m_in.remaining());
    m_in.require(count);
    QString text(count, Qt::Uninitialized);
    QChar *out = text.data();
    qsizetype done = 0;
    for (;;) {
        const bool wide = flags & kHighByte;
        const qsizetype chunkEnd = nextContinueStart(m_in.position());
        const qsizetype available = (chunkEnd - m_in.position()) / (wide ? 2 : 1);
        const qsizetype take = std::min(available, count - done);
        const QByteArrayView bytes = m_in.bytes(take * (wide ? 2 : 1));
        const char *p = bytes.data();
        if (wide) {
            for (qsizetype i = 0; i < take; ++i)
                out[done + i] = QChar(qFromLittleEndian<quint16>(p + 2 * i));
        } else {
            for (qsizetype i = 0; i < take; ++i)
                out[done + i] = QChar(static_cast<uchar>(p[i]));
        }
        done += take;
        if (done == count && count == promised)
            return text;
        // The string goes on in the next CONTINUE, which starts with its own
        // flags byte (a lone odd byte before it is skipped).
        if (chunkEnd >= m_in.size()) {
            if (cut == CutString::Refuse)
                m_in.overrun(m_in.remaining() + 1);
            warnCut(promised, done);
            m_in.skip(m_in.remaining());
            text.truncate(done);
            return text;
        }
        m_in.seek(chunkEnd);
        flags = m_in.u8();
    }
}

QString BiffCursor::readXLUnicodeString(CutString cut)
{
    const quint16 count = m_in.u16le();
    const quint8 flags = m_in.u8();
    return readUnicodeChars(count, flags, cut);
}

QString BiffCursor::readShortXLUnicodeString(CutString cut)
{
    const quint8 count = m_in.u8();
    const quint8 flags = m_in.u8();
    return readUnicodeChars(count, flags, cut);
}

QString BiffCursor::readRichExtendedString(std::vector<FormatRun> *runs)
{
    const quint16 count = m_in.u16le();
    const quint8 flags = m_in.u8();
    const quint16 runCount = (flags & kRichString) ? m_in.u16le() : 0;
    const qint32 phoneticBytes = (flags & kExtString) ? m_in.i32le() : 0;
    QString text = readUnicodeChars(count, flags);
    if (runs && runCount > 0) {
        m_in.require(qsizetype(runCount) * 4);
        runs->resize(runCount);
        for (FormatRun &run : *runs) {
            run.ich = m_in.u16le();
            run.ifnt = m_in.u16le();
        }
    } else {
        m_in.skip(qsizetype(runCount) * 4);
    }
    if (phoneticBytes < 0)
        fail(QStringLiteral("phonetic data of %1 bytes").arg(phoneticBytes));
    m_in.skip(phoneticBytes);
    return text;
}

QString BiffCursor::readBytes(qsizetype count, CutString cut, const CodePage &codePage)
{
    if (cut == CutString::Keep && count > m_in.remaining()) {
        warnCut(count, m_in.remaining());
        count = m_in.remaining();
    }
    return codePage.decode(m_in.bytes(count));
}

QString BiffCursor::readByteString16(const CodePage &codePage, CutString cut)
{
    return readBytes(m_in.u16le(), cut, codePage);
}

QString BiffCursor::readByteString8(const CodePage &codePage, CutString cut)
{
    return readBytes(m_in.u8(), cut, codePage);
}

} // namespace quillary::readers::xls

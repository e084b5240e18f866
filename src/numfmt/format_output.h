/*
 * Output collects UTF-16 code units in a buffer that holds 64 inline, and copies them into a
 * QString only in toString. Callers put characters, views, Latin-1 text and zero-padded integers
 * in order.
 */
#pragma once

#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <cstdint>

namespace quillary::numfmt {

// Collects a formatted value without a heap allocation for short results.
class Output
{
public:
    void put(char16_t c) { m_buffer.append(c); }
    void put(QStringView text) { m_buffer.append(text.utf16(), text.size()); }
    void putLatin1(const char *text)
    {
        while (*text)
            m_buffer.append(static_cast<char16_t>(*text++));
    }
    void putLatin1(const char *text, qsizetype length)
    {
        for (qsizetype i = 0; i < length; ++i)
            m_buffer.append(static_cast<char16_t>(text[i]));
    }
    // `value` >= 0, padded with zeros to `minDigits`.
    void putNumber(std::int64_t value, int minDigits)
    {
        char digits[24];
        int count = 0;
        // Digits are collected least significant first and written back reversed; the do-while
        // writes "0" for 0. minDigits pads but never truncates: (7, 2) gives "07" and (123, 2)
        // gives "123".
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0 && count < 20);
        for (int i = count; i < minDigits; ++i)
            m_buffer.append(u'0');
        while (count > 0)
            m_buffer.append(static_cast<char16_t>(digits[--count]));
    }
    QString toString() const { return QString(reinterpret_cast<const QChar *>(m_buffer.constData()), m_buffer.size()); }

private:
    QVarLengthArray<char16_t, 64> m_buffer;
};

} // namespace quillary::numfmt

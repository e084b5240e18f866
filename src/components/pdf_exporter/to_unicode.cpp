#include "components/pdf_exporter/to_unicode.h"

#include <QFont>
#include <QPainterPath>
#include <QRawFont>
#include <QRegularExpression>
#include <QtEndian>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <map>
#include <set>

namespace quillary::components {

namespace {

// Glyph numbers at most: a CID font's codes are two bytes.
constexpr int kMaxCid = 0xFFFF;
// Characters past U+FFFF a font may offer to compare with, at most.
constexpr size_t kMaxCandidates = 200000;
constexpr qreal kCompareSize = 64; // pixels: outlines compared unhinted at this size
// Pixels at kCompareSize: the embedded copy's advances and points lie
// apart from the installed font's by rounding, a point of a curve by up to
// 2 % of the size. Outlines also match in their number and kinds of
// elements, and the closest one wins.
constexpr qreal kAdvanceTolerance = 0.1;
constexpr qreal kOutlineTolerance = 2;

QByteArray bytesOf(QPDFObjectHandle stream)
{
    const std::shared_ptr<Buffer> data = stream.getStreamData();
    return QByteArray(reinterpret_cast<const char *>(data->getBuffer()), qsizetype(data->getSize()));
}

// The codes a ToUnicode map gives characters for (bfchar and bfrange).
std::set<int> mappedCodes(const QByteArray &map)
{
    std::set<int> codes;
    static const QRegularExpression block(QStringLiteral("begin(bfchar|bfrange)(.*?)end\\1"),
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression hex(QStringLiteral("<([0-9A-Fa-f]*)>|\\[[^\\]]*\\]"));
    const QString text = QString::fromLatin1(map);
    for (auto blocks = block.globalMatch(text); blocks.hasNext();) {
        const QRegularExpressionMatch found = blocks.next();
        const bool range = found.captured(1) == QLatin1String("bfrange");
        std::vector<QString> items;
        for (auto parts = hex.globalMatch(found.captured(2)); parts.hasNext();)
            items.push_back(parts.next().captured(1));
        const size_t step = range ? 3 : 2;
        for (size_t i = 0; i + step <= items.size(); i += step) {
            const int first = items[i].toInt(nullptr, 16);
            const int last = range ? std::min(items[i + 1].toInt(nullptr, 16), kMaxCid) : first;
            for (int code = first; code <= last; ++code)
                codes.insert(code);
        }
    }
    return codes;
}

// The CIDs a CIDFontType2's /W array gives widths for: the glyphs embedded.
std::set<int> widthCodes(QPDFObjectHandle widths)
{
    std::set<int> codes;
    if (!widths.isArray())
        return codes;
    std::vector<QPDFObjectHandle> items = widths.getArrayAsVector();
    for (size_t i = 0; i + 1 < items.size();) {
        if (!items[i].isInteger())
            break;
        const int first = std::clamp(items[i].getIntValueAsInt(), 0, kMaxCid);
        if (items[i + 1].isArray()) {
            const int count = items[i + 1].getArrayNItems();
            for (int code = first; code < std::min(first + count, kMaxCid + 1); ++code)
                codes.insert(code);
            i += 2;
        } else if (i + 2 < items.size() && items[i + 1].isInteger()) {
            const int last = std::clamp(items[i + 1].getIntValueAsInt(), first, kMaxCid);
            for (int code = first; code <= last; ++code)
                codes.insert(code);
            i += 3;
        } else {
            break;
        }
    }
    return codes;
}

// Characters past U+FFFF and their glyphs, from the font's format-12 cmap.
std::vector<std::pair<char32_t, quint32>> supplementaryCharacters(const QRawFont &font)
{
    std::vector<std::pair<char32_t, quint32>> result;
    const QByteArray cmap = font.fontTable("cmap");
    const auto *data = reinterpret_cast<const uchar *>(cmap.constData());
    const qsizetype size = cmap.size();
    if (size < 4)
        return result;
    const int tables = qFromBigEndian<quint16>(data + 2);
    for (int t = 0; t < tables && 4 + 8 * (t + 1) <= size; ++t) {
        const quint32 offset = qFromBigEndian<quint32>(data + 4 + 8 * t + 4);
        if (offset + 16 > quint64(size) || qFromBigEndian<quint16>(data + offset) != 12)
            continue;
        const quint32 groups = qFromBigEndian<quint32>(data + offset + 12);
        for (quint32 g = 0; g < groups && offset + 16 + 12 * quint64(g + 1) <= quint64(size); ++g) {
            const uchar *group = data + offset + 16 + 12 * g;
            const quint32 first = std::max<quint32>(qFromBigEndian<quint32>(group), 0x10000);
            const quint32 last = std::min<quint32>(qFromBigEndian<quint32>(group + 4), 0x10FFFF);
            const quint32 glyph = qFromBigEndian<quint32>(group + 8);
            const quint32 start = qFromBigEndian<quint32>(group);
            for (quint32 c = first; c <= last && result.size() < kMaxCandidates; ++c)
                result.emplace_back(char32_t(c), glyph + (c - start));
        }
        break;
    }
    return result;
}

// How far apart two outlines' points lie at most; infinite where their
// elements differ in number or kind.
qreal outlineDistance(const QPainterPath &a, const QPainterPath &b)
{
    if (a.elementCount() != b.elementCount())
        return qInf();
    qreal distance = 0;
    for (int i = 0; i < a.elementCount(); ++i) {
        const QPainterPath::Element p = a.elementAt(i), q = b.elementAt(i);
        if (p.type != q.type)
            return qInf();
        distance = std::max({distance, qAbs(p.x - q.x), qAbs(p.y - q.y)});
    }
    return distance;
}

// The installed font the embedded subset was cut from, unhinted.
QRawFont originalOf(const QRawFont &subset)
{
    QFont font(subset.familyName());
    font.setStyleName(subset.styleName());
    font.setWeight(QFont::Weight(subset.weight()));
    font.setStyle(subset.style());
    font.setHintingPreference(QFont::PreferNoHinting);
    QRawFont original = QRawFont::fromFont(font);
    if (!original.isValid() || original.familyName() != subset.familyName())
        return {};
    original.setPixelSize(kCompareSize);
    return original;
}

QString utf16Hex(char32_t character)
{
    const QString text = QString::fromUcs4(&character, 1);
    QString hex;
    for (QChar unit : text)
        hex += QStringLiteral("%1").arg(unit.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    return hex;
}

// Entries for the glyphs of `subset` in `missing`, matched with the
// characters past U+FFFF of the font it was cut from.
std::map<int, char32_t> matchGlyphs(const QByteArray &fontFile, const std::set<int> &missing)
{
    std::map<int, char32_t> found;
    const QRawFont subset(fontFile, kCompareSize, QFont::PreferNoHinting);
    if (!subset.isValid())
        return found;
    const QRawFont original = originalOf(subset);
    if (!original.isValid())
        return found;
    const std::vector<std::pair<char32_t, quint32>> candidates = supplementaryCharacters(original);
    if (candidates.empty())
        return found;
    QList<quint32> glyphs;
    glyphs.reserve(qsizetype(candidates.size()));
    for (const auto &candidate : candidates)
        glyphs.append(candidate.second);
    const QList<QPointF> advances = original.advancesForGlyphIndexes(glyphs);
    for (int code : missing) {
        const QList<QPointF> own = subset.advancesForGlyphIndexes(QList<quint32>{quint32(code)});
        const QPainterPath outline = subset.pathForGlyph(quint32(code));
        if (own.isEmpty() || outline.isEmpty())
            continue;
        qreal best = kOutlineTolerance;
        for (size_t i = 0; i < candidates.size() && i < size_t(advances.size()); ++i) {
            if (qAbs(advances[qsizetype(i)].x() - own.front().x()) > kAdvanceTolerance)
                continue;
            const qreal distance = outlineDistance(original.pathForGlyph(candidates[i].second), outline);
            if (distance < best) {
                best = distance;
                found[code] = candidates[i].first;
            }
        }
    }
    return found;
}

QByteArray withEntries(const QByteArray &map, const std::map<int, char32_t> &entries)
{
    QByteArray added;
    std::vector<std::pair<int, char32_t>> list(entries.begin(), entries.end());
    for (size_t start = 0; start < list.size(); start += 100) {
        const size_t end = std::min(list.size(), start + 100);
        added += QByteArray::number(qulonglong(end - start)) + " beginbfchar\n";
        for (size_t i = start; i < end; ++i)
            added += QStringLiteral("<%1> <%2>\n")
                         .arg(list[i].first, 4, 16, QLatin1Char('0'))
                         .arg(utf16Hex(list[i].second))
                         .toLatin1();
        added += "endbfchar\n";
    }
    QByteArray result = map;
    const qsizetype end = result.lastIndexOf("endcmap");
    result.insert(end < 0 ? result.size() : end, added);
    return result;
}

} // namespace

std::vector<ToUnicodeFix> completeToUnicodeMaps(QPDF &pdf)
{
    std::vector<ToUnicodeFix> fixes;
    std::set<QPDFObjGen> seen;
    for (QPDFPageObjectHelper &page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        QPDFObjectHandle resources = page.getAttribute("/Resources", false);
        QPDFObjectHandle fonts = resources.isDictionary() ? resources.getKey("/Font") : QPDFObjectHandle();
        if (!fonts.isDictionary())
            continue;
        for (const std::string &key : fonts.getKeys()) {
            QPDFObjectHandle font = fonts.getKey(key);
            if (!font.isIndirect() || !seen.insert(font.getObjGen()).second || !font.isDictionary())
                continue;
            QPDFObjectHandle map = font.getKey("/ToUnicode");
            QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
            if (!map.isStream() || !descendants.isArray() || descendants.getArrayNItems() != 1)
                continue;
            QPDFObjectHandle leaf = descendants.getArrayItem(0);
            QPDFObjectHandle descriptor = leaf.isDictionary() ? leaf.getKey("/FontDescriptor") : QPDFObjectHandle();
            QPDFObjectHandle file = descriptor.isDictionary() ? descriptor.getKey("/FontFile2") : QPDFObjectHandle();
            if (!file.isStream())
                continue;
            const QByteArray mapText = bytesOf(map);
            const std::set<int> mapped = mappedCodes(mapText);
            std::set<int> missing;
            for (int code : widthCodes(leaf.getKey("/W")))
                if (code != 0 && !mapped.count(code))
                    missing.insert(code);
            if (missing.empty())
                continue;
            const std::map<int, char32_t> entries = matchGlyphs(bytesOf(file), missing);
            if (entries.empty())
                continue;
            std::string dictionary;
            for (const std::string &entry : font.getKeys())
                if (entry != "/ToUnicode")
                    dictionary += entry + " " + font.getKey(entry).unparse() + " ";
            fixes.push_back({font.getObjGen(), dictionary, withEntries(mapText, entries)});
        }
    }
    return fixes;
}

} // namespace quillary::components

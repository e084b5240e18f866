#include "readers/common/code_page.h"

#include <QStringDecoder>

#include <unordered_map>

namespace quillary::readers {

const char *codePageDecoderName(int codePage)
{
    switch (codePage) {
    case 367:
    case 20127: return "US-ASCII";
    case 437: return "IBM437";
    case 737: return "IBM737";
    case 775: return "IBM775";
    case 850: return "IBM850";
    case 852: return "IBM852";
    case 855: return "IBM855";
    case 857: return "IBM857";
    case 858: return "IBM00858";
    case 860: return "IBM860";
    case 861: return "IBM861";
    case 862: return "IBM862";
    case 863: return "IBM863";
    case 864: return "IBM864";
    case 865: return "IBM865";
    case 866: return "IBM866";
    case 869: return "IBM869";
    case 874: return "windows-874";
    case 932: return "windows-932";
    case 936: return "windows-936";
    case 949: return "windows-949";
    case 950: return "windows-950";
    case 1200: return "UTF-16LE";
    case 1250: return "windows-1250";
    case 1251: return "windows-1251";
    case 1252: return "windows-1252";
    case 1253: return "windows-1253";
    case 1254: return "windows-1254";
    case 1255: return "windows-1255";
    case 1256: return "windows-1256";
    case 1257: return "windows-1257";
    case 1258: return "windows-1258";
    case 10000: return "macintosh";
    case 10001: return "windows-932"; // Mac Japanese: Shift JIS with Apple's additions
    case 10002: return "windows-950"; // Mac traditional Chinese
    case 10003: return "windows-949"; // Mac Korean
    case 10006: return "x-mac-greek";
    case 10007: return "x-mac-cyrillic";
    case 10008: return "windows-936"; // Mac simplified Chinese
    case 10029: return "x-mac-centraleurroman";
    case 10079: return "macintosh"; // Mac Icelandic differs from Mac Roman in six letters
    case 10081: return "x-mac-turkish";
    case 20866: return "KOI8-R";
    case 20932: return "EUC-JP";
    case 21866: return "KOI8-U";
    case 28591: return "ISO-8859-1";
    case 28592: return "ISO-8859-2";
    case 28593: return "ISO-8859-3";
    case 28594: return "ISO-8859-4";
    case 28595: return "ISO-8859-5";
    case 28596: return "ISO-8859-6";
    case 28597: return "ISO-8859-7";
    case 28598: return "ISO-8859-8";
    case 28599: return "ISO-8859-9";
    case 28605: return "ISO-8859-15";
    case 32768: return "macintosh";
    case 32769: return "windows-1252";
    case 54936: return "GB18030";
    case 65001: return "UTF-8";
    default: return nullptr;
    }
}

namespace {

QStringDecoder *decoderFor(int codePage)
{
    // One decoder per code page and thread; Stateless, so a lead byte left
    // at the end of one call cannot leak into the next.
    thread_local std::unordered_map<int, QStringDecoder> decoders;
    auto found = decoders.find(codePage);
    if (found == decoders.end()) {
        const char *name = codePageDecoderName(codePage);
        QStringDecoder decoder = name ? QStringDecoder(name, QStringConverter::Flag::Stateless) : QStringDecoder();
        found = decoders.emplace(codePage, std::move(decoder)).first;
    }
    return found->second.isValid() ? &found->second : nullptr;
}

} // namespace

bool isKnownCodePage(int codePage)
{
    return decoderFor(codePage) != nullptr;
}

QString decodeCodePage(int codePage, QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return {};
    QStringDecoder *decoder = decoderFor(codePage);
    if (!decoder)
        decoder = decoderFor(1252);
    QString text = decoder->decode(bytes);
    decoder->resetState();
    return text;
}

} // namespace quillary::readers

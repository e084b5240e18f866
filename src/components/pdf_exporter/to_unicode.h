#pragma once

#include <QByteArray>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>

#include <string>
#include <vector>

namespace quillary::components {

// A font whose ToUnicode map gains entries: the font dictionary written
// anew with `dictionaryEntries` and a /ToUnicode pointing at a stream of `map`.
struct ToUnicodeFix
{
    QPDFObjGen font;
    std::string dictionaryEntries; // every entry of the font but /ToUnicode
    QByteArray map;                // the whole CMap
};

// Qt's PDF writer maps the glyphs it embeds back to characters only for
// characters of the Basic Multilingual Plane: a glyph for U+10330 has no
// entry, and the PDF's text misses the character. For each embedded
// TrueType font with glyphs left out of its map, finds them in the
// installed font it was cut from (same outline and advance as a glyph the
// font maps from a character past U+FFFF) and gives the map they belong in.
// Fonts with nothing left out cost one parse of their map.
std::vector<ToUnicodeFix> completeToUnicodeMaps(QPDF &pdf);

} // namespace quillary::components

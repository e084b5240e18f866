#pragma once

#include "model/picture.h"
#include "model/result.h"

#include <QByteArray>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QPainter;

namespace quillary::readers::metafile {

// The text of an ANSI text record: `charset` is the selected font's
// lfCharSet, `faceName` its name. The text is in the code page of the
// charset (readers/common's table; Windows-1252 where it names none); a
// symbol font's glyph numbers become the characters they show.
QString decodeMetafileText(QByteArrayView bytes, int charset, const QString &faceName);

// The family that shows a font's text: a symbol font's glyph numbers are
// already characters (decodeMetafileText), which the font itself would
// show blank, so they get a text family; any other font keeps its name.
QString metafileFontFamily(const QString &faceName, int charset);

using TextDecoder = std::function<QString(QByteArrayView bytes, int charset, const QString &faceName)>;
using FontFamilyMapper = std::function<QString(const QString &faceName, int charset)>;

// How text records are read and shown; every caller plays with the
// defaults, which tests may replace.
struct PlayOptions
{
    TextDecoder decodeText = decodeMetafileText;
    FontFamilyMapper fontFamily = metafileFontFamily;
};

// A Windows metafile checked far enough to be drawn: its kind, its bytes
// and the frame it draws in.
struct Metafile
{
    enum class Kind { Wmf, Emf };
    Kind kind = Kind::Wmf;
    QByteArray data;
    QSizeF sizePoints; // natural size, from the placeable header or the EMF frame; empty if the file gives none
    QRectF frame;      // where the drawing lies: logical units of a WMF, device units of an EMF
    double devicePixelsPerMm = 96 / 25.4;
    // An EMF that draws only through EMF+ records (its EMF+ header is not
    // a dual one's): those are played, and its EMF records only where an
    // EMF+ record hands the drawing to them.
    bool emfPlusOnly = false;
    // A dual file (the same drawing as EMF and as EMF+ records) whose
    // EMF+ records are all drawn here plays those, as an EMF+-only file
    // does; another dual file plays its EMF records. Never both.
    bool dualDrawnAsEmfPlus = false;
};

// Checks the header of a WMF (with or without the placeable header) or an
// EMF. A file that cannot be drawn gives nullopt and says why in `why`: no
// metafile header, or a header that does not add up. An EMF that carries
// the same drawing as EMF and EMF+ records (a dual file) is drawn through
// its EMF+ records where every one of them can be drawn, else through its
// EMF records; one that has only EMF+ records through those.
std::optional<Metafile> parseMetafile(QByteArray data, QString *why = nullptr);

// What a play did: records drawn, and records skipped because they were
// damaged or are not drawn here (by name and count, for warnings).
struct PlayReport
{
    int records = 0;
    int skipped = 0;
    int textNotShown = 0;      // text records stored as glyph numbers: what they say is unknown
    int textLeftOut = 0;       // texts too large or too distorted to draw (painting/text_guard.h)
    bool stoppedEarly = false; // a record ran past the end or a limit was hit
    // Records not drawn, by name and count: damaged ones, drawing records
    // this player does not support, and records it does not know.
    std::map<QString, int> notDrawn;
};

// Draws `metafile` into `target` (painter units): its frame fills the
// rectangle, and nothing is drawn outside it. Never throws; damaged
// records are skipped, and a record stream that breaks ends the drawing.
PlayReport drawMetafile(QPainter &painter, const Metafile &metafile, const QRectF &target,
                        const PlayOptions &options = {});

// The texts of `metafile` that are not shown: PlayReport's textNotShown
// and textLeftOut of a play at the drawing's own size, off screen.
struct TextNotShown
{
    int glyphNumbers = 0;
    int leftOut = 0;
    // PlayReport's notDrawn: the note says these records too.
    std::map<QString, int> recordsNotDrawn;

    TextNotShown &operator+=(const TextNotShown &other)
    {
        glyphNumbers += other.glyphNumbers;
        leftOut += other.leftOut;
        for (const auto &[name, count] : other.recordsNotDrawn)
            recordsNotDrawn[name] += count;
        return *this;
    }
};
TextNotShown countTextNotShown(const Metafile &metafile);
// What a viewer should know about such texts in the drawings of a
// document, for its note; empty for none.
QString textNotShownNote(int glyphNumbers, int leftOut = 0);
QString textNotShownNote(const TextNotShown &count);
// The sentence on records not drawn, e.g. "2 record(s) of a drawing are
// not drawn: EMR_MASKBLT (2)."; empty for none.
QString recordsNotDrawnNote(const std::map<QString, int> &notDrawn);

// Reads a .wmf or .emf file as a picture: `vectorDrawing` draws it, and
// `sizePoints` is its natural size (the frame; where the file gives no
// size, the frame's shape 6 inches at its longer side). Errors name the file: FileNotFound (53),
// PathFileAccessError (75), NotAPicture (1101) for a file without a
// metafile header, UnsupportedPicture (1103) for one beyond the size limit.
model::Result<model::Picture> readMetafile(const QString &path, const PlayOptions &options = {});

// Whether `path` names a metafile by its ending (.wmf, .emf, any case):
// the files readMetafile() reads rather than the picture reader.
bool isMetafilePath(const QString &path);

} // namespace quillary::readers::metafile

/*
 * Turns the bytes of a WMF or an EMF into a checked Metafile and plays it through a GdiCanvas with
 * the player for its kind. It also wraps a file on disk as a model::Picture. readMetafile caps the
 * file's size, parses the file once, and counts texts and records not drawn by playing into a
 * throwaway QPicture. It then hands the parsed metafile, shared, to the picture's drawing
 * callback, and the note functions turn the counts into sentences.
 */
#include "readers/metafile/metafile.h"

#include "model/open_for_reading.h"

#include "readers/metafile/emf_player.h"
#include "readers/metafile/gdi_canvas.h"
#include "readers/metafile/wmf_player.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPicture>
#include <QStringList>

namespace quillary::readers::metafile {

namespace {

// 256 << 20 bytes is 256 MB. The error divides both sizes by 2^20, so a file of 300.5 MB reads as
// 300 MB.
constexpr qint64 kMaxFileBytes = 256ll << 20;
// A WMF without a placeable header gives no size of its own: it gets the
// shape of its frame, 6 inches at its longer side.
constexpr QSizeF kDefaultSizePoints(6 * 72, 6 * 72);

} // namespace

// The EMF test needs 44 bytes so that offsets 40 to 43 exist. It checks for a first little-endian
// 32-bit value of 1 and for " EMF" at offset 40.
std::optional<Metafile> parseMetafile(QByteArray data, QString *why)
{
    // EMR_HEADER starts with type 1; a WMF starts with the placeable key
    // or META_HEADER's type (1 or 2) and a header size of 9 words.
    if (data.size() >= 44 && data.at(0) == 1 && data.at(1) == 0 && data.at(2) == 0 && data.at(3) == 0
        && data.mid(40, 4) == QByteArrayView(" EMF"))
        return parseEmf(std::move(data), why);
    // Everything else, an empty array included, goes to parseWmf, which alone decides whether the
    // bytes are a WMF and fills why.
    return parseWmf(std::move(data), why);
}

PlayReport drawMetafile(QPainter &painter, const Metafile &metafile, const QRectF &target, const PlayOptions &options)
{
    // An empty frame or target, or a painter that is not painting, plays nothing and gives a
    // report of zeros.
    if (metafile.frame.isEmpty() || target.isEmpty() || !painter.isActive())
        return {};
    GdiCanvas canvas(painter, metafile.frame, target, options, metafile.devicePixelsPerMm);
    return metafile.kind == Metafile::Kind::Emf ? playEmf(canvas, metafile) : playWmf(canvas, metafile);
}

TextNotShown countTextNotShown(const Metafile &metafile)
{
    QPicture sink;
    QPainter painter(&sink);
    // The play uses default PlayOptions at the frame's own size, whatever options the picture
    // later draws with.
    const PlayReport report = drawMetafile(painter, metafile, QRectF(QPointF(0, 0), metafile.frame.size()));
    return {report.textNotShown, report.textLeftOut, report.notDrawn};
}

QString textNotShownNote(int glyphNumbers, int leftOut)
{
    QStringList parts;
    if (glyphNumbers > 0)
        parts << QStringLiteral("%1 text(s) of a drawing are stored as glyph numbers of the author's font; they are "
                                "not shown and are missing from the PDF's text.")
                     .arg(glyphNumbers);
    if (leftOut > 0)
        parts << QStringLiteral("%1 text(s) of a drawing are too large or too stretched to draw; they are not shown "
                                "and are missing from the PDF's text.")
                     .arg(leftOut);
    return parts.join(u' ');
}

QString textNotShownNote(const TextNotShown &count)
{
    QStringList parts{textNotShownNote(count.glyphNumbers, count.leftOut), recordsNotDrawnNote(count.recordsNotDrawn)};
    parts.removeAll(QString());
    return parts.join(u' ');
}

QString recordsNotDrawnNote(const std::map<QString, int> &notDrawn)
{
    int total = 0;
    QStringList kinds;
    // std::map walks its names in sorted order, so the note lists them sorted. A map holding only
    // zero counts gives no sentence.
    for (const auto &[name, count] : notDrawn) {
        total += count;
        kinds << QStringLiteral("%1 (%2)").arg(name).arg(count);
    }
    if (total == 0)
        return {};
    return QStringLiteral("%1 record(s) of a drawing are not drawn: %2.")
        .arg(total)
        .arg(kinds.join(QStringLiteral(", ")));
}

model::Result<model::Picture> readMetafile(const QString &path, const PlayOptions &options)
{
    using model::Error;
    using model::ErrorCode;
    QFile file(path);
    if (auto opened = model::openForReading(file); !opened)
        return opened.error();
    if (file.size() > kMaxFileBytes)
        return Error(
            ErrorCode::UnsupportedPicture, path,
            QStringLiteral("a metafile of %1 MB is larger than %2 MB").arg(file.size() >> 20).arg(kMaxFileBytes >> 20));
    QString why;
    auto parsed = parseMetafile(file.readAll(), &why);
    if (!parsed) {
        // A reason that mentions EMF+ marks a metafile of a kind not supported; any other reason
        // means the bytes are no metafile.
        const bool emfPlus = why.contains(QLatin1String("EMF+"));
        return Error(emfPlus ? ErrorCode::UnsupportedPicture : ErrorCode::NotAPicture, path, why);
    }
    model::Picture picture;
    picture.sourcePath = path;
    // With no size of its own, the frame is scaled into 432 by 432 points keeping its shape: a
    // 2000 by 1000 frame gives 432 by 216.
    picture.sizePoints = parsed->sizePoints.isEmpty()
                             ? parsed->frame.size().scaled(kDefaultSizePoints, Qt::KeepAspectRatio)
                             : parsed->sizePoints;
    picture.note = textNotShownNote(countTextNotShown(*parsed));
    // The shared pointer keeps the parsed metafile alive as long as any copy of the callback,
    // which holds its own copy of options.
    auto shared = std::make_shared<const Metafile>(std::move(*parsed));
    picture.vectorDrawing = [shared, options](QPainter &painter, const QRectF &target) {
        drawMetafile(painter, *shared, target, options);
    };
    return picture;
}

bool isMetafilePath(const QString &path)
{
    // suffix() is what follows the last dot, so a.b.WMF matches and x.emf.bak does not.
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("wmf") || suffix == QLatin1String("emf");
}

} // namespace quillary::readers::metafile

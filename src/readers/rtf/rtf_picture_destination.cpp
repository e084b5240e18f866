/*
 * Collects one \pict group into a PictureState and, when the group closes, turns it into a picture
 * object in the text. pictureWord records the format and size words, while pictureHexText and
 * pictureBinary add the data bytes. RtfReader::finishPicture then decodes the data within the
 * pixel budget and works out the size on the page. It either appends U+FFFC to the story's
 * paragraph or holds the picture as the current shape's picture.
 */
#include "readers/rtf/rtf_picture_destination.h"

#include "readers/rtf/rtf_group_state.h"
#include "readers/rtf/rtf_reader_private.h"

namespace quillary::readers::rtf {

using K = RtfKeyword;

// Lengths are clamped to 0..kMaxLength, so a negative \picw counts as no size. The scales are
// percentages clamped to 1..1000, so \picscalex0 still leaves a width. Words not listed here are
// passed over.
void pictureWord(PictureState &picture, RtfKeyword keyword, int param)
{
    const int length = std::clamp(param, 0, kMaxLength);
    switch (keyword) {
    case K::PngBlip: picture.format = PictureFormat::Png; break;
    case K::JpegBlip: picture.format = PictureFormat::Jpeg; break;
    case K::WMetafile: picture.format = PictureFormat::Wmf; break;
    case K::EmfBlip: picture.format = PictureFormat::Emf; break;
    case K::DiBitmap: picture.format = PictureFormat::Dib; break;
    case K::WBitmap:
    case K::MacPict:
    case K::PmMetafile: picture.format = PictureFormat::Other; break;
    case K::PicW: picture.picw = length; break;
    case K::PicH: picture.pich = length; break;
    case K::PicWGoal: picture.goalw = length; break;
    case K::PicHGoal: picture.goalh = length; break;
    case K::PicScaleX: picture.scalex = std::clamp(param, 1, 1000); break;
    case K::PicScaleY: picture.scaley = std::clamp(param, 1, 1000); break;
    default: break;
    }
}

void pictureHexText(PictureState &picture, QByteArrayView text)
{
    // Two digits make one byte, the first as the high nibble: "4f" gives 4 * 16 + 15 = 79.
    // highNibble lives in PictureState, so a pair split across two calls still joins.
    for (const char byte : text) {
        int value;
        if (byte >= '0' && byte <= '9')
            value = byte - '0';
        else if (byte >= 'a' && byte <= 'f')
            value = byte - 'a' + 10;
        else if (byte >= 'A' && byte <= 'F')
            value = byte - 'A' + 10;
        else
            continue;
        if (picture.highNibble < 0) {
            picture.highNibble = value;
        } else {
            picture.data.append(char(picture.highNibble * 16 + value));
            picture.highNibble = -1;
        }
    }
}

void pictureBinary(PictureState &picture, QByteArrayView data)
{
    // \bin bytes go in as they are. A hex digit left waiting before them is dropped, so the next
    // digit starts a new byte.
    picture.data.append(data);
    picture.highNibble = -1;
}

void RtfReader::finishPicture(const GroupState &ended)
{
    // A hidden picture, or one past the paragraph limit, leaves no object. m_picture is not reset
    // on these returns; beginPicture resets it for the next \pict.
    if (ended.chars.hidden || m_truncated)
        return;
    PictureState &picture = m_picture;
    // The budget is the smaller of the per-picture limit and what the document-wide limit has left
    // after earlier pictures. Once that is used up, each further picture decodes as a null one and
    // shows as an empty box if it has a size.
    const qint64 budget = std::min(kMaxPicturePixels, kMaxDocumentPixels - m_pictures->pixelCount());
    const DecodedPicture image = budget > 0 ? decodePicture(picture.format, picture.data, budget) : DecodedPicture();
    // The size on the page: \picwgoal and \pichgoal in twips; failing those,
    // \picw and \pich (pixels for bitmaps, hundredths of a millimetre for metafiles).
    const bool metafile = picture.format == PictureFormat::Wmf || picture.format == PictureFormat::Emf;
    // Goal sizes are already twips. \picw is hundredths of a millimetre for a metafile, so 2540
    // gives 1440 twips; for a bitmap a pixel is 15 twips, so 100 gives 1500. With neither word,
    // the decoded picture's own size is used.
    auto naturalTwips = [&](int goal, int pic, int pixels) -> double {
        if (goal > 0)
            return goal;
        if (pic > 0)
            return metafile ? pic * 1440.0 / 2540.0 : pic * 15.0;
        return pixels * 15.0;
    };
    // The scale words are percentages: 1500 twips at \picscalex50 gives 750.
    double width = naturalTwips(picture.goalw, picture.picw, image.width()) * picture.scalex / 100.0;
    double height = naturalTwips(picture.goalh, picture.pich, image.height()) * picture.scaley / 100.0;
    // With no size words and no decoded size there is nothing to lay out, so not even an empty box
    // is added.
    if (width < 1 || height < 1) {
        warn(QStringLiteral("A picture without a size was left out."));
        return;
    }
    width = std::min(width, double(kMaxTwips));
    height = std::min(height, double(kMaxTwips));
    if (image.isNull())
        warn(QStringLiteral("A picture that could not be decoded is shown as an empty box."));
    // Null pictures are stored too, so every box has an id. The properties hold points (twips /
    // 20), so 750 twips become 37.5 points.
    const int id = m_pictures->add(image);
    QTextCharFormat format = charFormat(ended.chars);
    format.setObjectType(kPictureObjectType);
    format.setProperty(kPictureIdProperty, id);
    format.setProperty(kPictureWidthProperty, width / 20.0);
    format.setProperty(kPictureHeightProperty, height / 20.0);
    // A shape's picture waits in m_shapePicture. finishGroup appends it when the shape ends, but
    // only if no picture was shown inside the shape. Only pictures appended here count in
    // m_picturesShown.
    if (picture.inShape) {
        m_shapePicture = ShapePicture{format, ended.story};
    } else {
        story(ended.story).paragraph().append(QString(QChar::ObjectReplacementCharacter), format);
        ++m_picturesShown;
    }
    picture = PictureState{};
}

} // namespace quillary::readers::rtf

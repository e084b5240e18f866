#pragma once

#include "readers/rtf/rtf_keyword.h"
#include "readers/rtf/rtf_picture.h"

#include <QByteArray>
#include <QByteArrayView>

namespace quillary::readers::rtf {

// \pict: the format and size words, then the data as hexadecimal text or
// \bin bytes. The reader's finishPicture puts the picture into the text.
struct PictureState
{
    PictureFormat format = PictureFormat::Unknown;
    int picw = 0, pich = 0, goalw = 0, goalh = 0, scalex = 100, scaley = 100;
    QByteArray data;
    int highNibble = -1;
    bool inShape = false; // a shape's picture (\sp pib): shown unless the shape's result has one
};

void pictureWord(PictureState &picture, RtfKeyword keyword, int param);
// Hexadecimal digits; anything else (line ends, spaces) is passed over.
void pictureHexText(PictureState &picture, QByteArrayView text);
void pictureBinary(PictureState &picture, QByteArrayView data);

} // namespace quillary::readers::rtf

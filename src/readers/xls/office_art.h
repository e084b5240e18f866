#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>
#include <QtGlobal>

#include <optional>
#include <vector>

// The Office drawing records that BIFF8 keeps in its MsoDrawingGroup and
// MsoDrawing records: a tree of records, each with an 8-byte header.
namespace quillary::readers::xls::officeart {

enum RecordType : quint16 {
    DggContainer = 0xF000,
    BStoreContainer = 0xF001,
    DgContainer = 0xF002,
    SpgrContainer = 0xF003,
    SpContainer = 0xF004,
    Bse = 0xF007,
    Spgr = 0xF009,
    Sp = 0xF00A,
    Opt = 0xF00B,
    ClientTextbox = 0xF00D,
    ChildAnchor = 0xF00F,
    ClientAnchor = 0xF010,
    ClientData = 0xF011,
    TertiaryOpt = 0xF122,
    BlipEmf = 0xF01A,
    BlipWmf = 0xF01B,
    BlipPict = 0xF01C,
    BlipJpeg = 0xF01D,
    BlipPng = 0xF01E,
    BlipDib = 0xF01F,
    BlipTiff = 0xF029,
    BlipJpegCmyk = 0xF02A,
};

struct RecordHeader
{
    quint16 version = 0;  // 0xF: a container
    quint16 instance = 0; // what the instance field says (a shape type, a property count)
    quint16 type = 0;
    quint32 length = 0;
    bool isContainer() const { return version == 0xF; }
};

// The records of `data` one after another, each cut to what the data hold.
class RecordWalker
{
public:
    explicit RecordWalker(QByteArrayView data) : m_data(data) {}
    // The next record and its body (cut where it runs past the data, then
    // `truncated` is set); nullopt at the end.
    struct Record
    {
        RecordHeader header;
        QByteArrayView body;
        qsizetype offset = 0; // of the header in the walked data
        bool truncated = false;
    };
    std::optional<Record> next();

private:
    QByteArrayView m_data;
    qsizetype m_position = 0;
};

// One picture of the drawing group's picture store, its bytes as a
// picture file (metafiles inflated).
struct StoredPicture
{
    enum class Format : quint8 { None, Emf, Wmf, Pict, Jpeg, Png, Dib, Tiff };
    Format format = Format::None;
    QByteArray data;
};

// The picture store: entries by their 1-based number less one, and what
// could not be read.
struct PictureStore
{
    std::vector<StoredPicture> pictures;
    QStringList notes;
};

// The largest picture a metafile in the store may inflate to.
constexpr qsizetype kMaxInflatedPicture = 32 * 1024 * 1024;

// Reads the picture store of a drawing group (the data of the workbook's
// MsoDrawingGroup records joined).
PictureStore readPictureStore(QByteArrayView drawingGroup);

// Inflates a zlib stream of at most `limit` bytes out; nullopt for a
// damaged stream or one that expands past the limit.
std::optional<QByteArray> inflateLimited(QByteArrayView compressed, qsizetype limit);

// A shape's properties: by property number, the value and, for a complex
// property, its data.
struct Property
{
    quint16 id = 0;
    quint32 value = 0;
    QByteArrayView complex;
};
std::vector<Property> readProperties(const RecordHeader &header, QByteArrayView body);

} // namespace quillary::readers::xls::officeart

#include "components/pdf_exporter/pdf_exporter.h"

#include "components/pdf_exporter/to_unicode.h"
#include "model/error.h"
#include "model/hyperlink.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QScopeGuard>
#include <QUrl>

#include <QUrl>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillary::components {

using model::Error;
using model::ErrorCode;

namespace {

// Raised when the file refuses bytes, so that the caller can tell a write
// error from a PDF error.
struct WriteFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

QPageLayout pageLayoutOf(const model::Page &page)
{
    return QPageLayout(QPageSize(page.layout.paperSize, QPageSize::Point), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Point);
}

// The pages' vector content, one PDF page per Page, by QPdfWriter.
QByteArray renderVectorPages(const model::Document &document)
{
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // Painter units are points, so that a font's point size is its size
    // in painter units (see Page::paint).
    writer.setResolution(72);
    writer.setTitle(document.title);
    writer.setCreator(QStringLiteral("Quillary"));
    writer.setPageLayout(pageLayoutOf(document.pages.front()));
    QPainter painter(&writer);
    bool first = true;
    for (const model::Page &page : document.pages) {
        if (!first) {
            writer.setPageLayout(pageLayoutOf(page));
            writer.newPage();
        }
        first = false;
        if (page.paint) {
            painter.save();
            const auto restore = qScopeGuard([&painter] { painter.restore(); });
            page.paint(painter);
        }
    }
    painter.end();
    return pdf;
}

std::string number(double value)
{
    // Six decimals: far below a device pixel at any print resolution.
    return QByteArray::number(value, 'f', 6).toStdString();
}

std::string ref(int id)
{
    return std::to_string(id) + " 0 R";
}

std::string name(const std::string &key)
{
    return QPDFObjectHandle::newName(key).unparse();
}

// Objects added to the PDF that QPdfWriter made, as an incremental update
// (PDF 1.7, 7.5.6): the new objects and the pages that show pictures,
// written anew under their own numbers, then a cross-reference section for
// them and a trailer that points back to the first one. A picture's bytes go
// from the Picture to the file without a copy; rewriting the whole file with
// QPDFWriter passed every stream through memory twice, some 45 of the 120 ms
// of processor time a 12-megapixel photo took to convert.
class PdfUpdate
{
public:
    explicit PdfUpdate(QPDF &pdf) : m_next(pdf.getTrailer().getKey("/Size").getIntValueAsInt()) {}

    int reserve() { return m_next++; }

    // A stream; `entries`: its dictionary's entries but /Length.
    void setStream(int id, std::string entries, QByteArray data)
    {
        m_objects.push_back(
            {id, 0, "<< " + entries + " /Length " + std::to_string(data.size()) + " >>", std::move(data), true});
    }
    void setObject(QPDFObjGen object, std::string body)
    {
        m_objects.push_back({object.getObj(), object.getGen(), std::move(body), {}, false});
    }

    // Writes the update after `base`, the file so far.
    void write(QIODevice &out, const QByteArray &base, QPDF &pdf)
    {
        putBytes(out, base);
        if (m_objects.empty())
            return; // no pictures: QPdfWriter's file as it is
        qint64 offset = base.size();
        if (!base.endsWith('\n')) {
            putText(out, "\n");
            ++offset;
        }
        std::vector<std::pair<QPDFObjGen, qint64>> offsets;
        for (const Object &object : m_objects) {
            offsets.emplace_back(QPDFObjGen(object.id, object.generation), offset);
            std::string head = std::to_string(object.id) + " " + std::to_string(object.generation) + " obj\n"
                               + object.text + (object.stream ? "\nstream\n" : "\nendobj\n");
            offset += putText(out, head);
            if (object.stream) {
                offset += putBytes(out, object.data);
                offset += putText(out, "\nendstream\nendobj\n");
            }
        }
        std::string xref = "xref\n";
        for (const auto &[object, at] : offsets) {
            char entry[32];
            std::snprintf(entry, sizeof entry, "%d 1\n%010lld %05d n\r\n", object.getObj(), static_cast<long long>(at),
                          object.getGen());
            xref += entry;
        }
        QPDFObjectHandle trailer = pdf.getTrailer();
        xref += "trailer\n<< /Size " + std::to_string(m_next);
        for (const char *key : {"/Root", "/Info", "/ID"}) {
            if (trailer.hasKey(key))
                xref += std::string(" ") + key + " " + trailer.getKey(key).unparse();
        }
        xref += " /Prev " + std::to_string(previousCrossReference(base)) + " >>\nstartxref\n" + std::to_string(offset)
                + "\n%%EOF\n";
        putText(out, xref);
    }

private:
    struct Object
    {
        int id;
        int generation;
        std::string text; // the object, or a stream's dictionary
        QByteArray data;
        bool stream;
    };

    static qint64 putBytes(QIODevice &out, const QByteArray &bytes)
    {
        if (out.write(bytes) != bytes.size())
            throw WriteFailure(out.errorString().toStdString());
        return bytes.size();
    }
    static qint64 putText(QIODevice &out, const std::string &text)
    {
        return putBytes(out, QByteArray::fromRawData(text.data(), qsizetype(text.size())));
    }

    // The offset after the file's last "startxref" (PDF 1.7, 7.5.5).
    static qint64 previousCrossReference(const QByteArray &base)
    {
        const qsizetype at = base.lastIndexOf("startxref");
        bool ok = false;
        const qint64 offset =
            at < 0 ? 0 : base.mid(at + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
        if (!ok)
            throw Error(ErrorCode::PdfExportFailed, {}, QStringLiteral("the page content has no startxref"));
        return offset;
    }

    int m_next;
    std::vector<Object> m_objects;
};

// Samples compressed with Flate, row by row (no copy of the whole image).
template <class RowWriter> QByteArray deflateRows(const QImage &image, int bytesPerPixel, RowWriter writeRow)
{
    Pl_Buffer buffer("image samples");
    Pl_Flate deflate("deflate", &buffer, Pl_Flate::a_deflate);
    std::vector<unsigned char> row(size_t(image.width()) * size_t(bytesPerPixel));
    for (int y = 0; y < image.height(); ++y) {
        writeRow(image.constScanLine(y), row.data());
        deflate.write(row.data(), row.size());
    }
    deflate.finish();
    const std::shared_ptr<Buffer> data = buffer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char *>(data->getBuffer()), qsizetype(data->getSize()));
}

QByteArray deflate(const QByteArray &bytes)
{
    Pl_Buffer buffer("deflated");
    Pl_Flate flate("deflate", &buffer, Pl_Flate::a_deflate);
    flate.write(reinterpret_cast<const unsigned char *>(bytes.constData()), size_t(bytes.size()));
    flate.finish();
    const std::shared_ptr<Buffer> data = buffer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char *>(data->getBuffer()), qsizetype(data->getSize()));
}

// An image's colour space: its ICC profile where it has a sound one (an
// ICCBased space, so that a wide-gamut photo keeps its colours), else the
// device space of its number of components.
std::string colourSpace(PdfUpdate &update, const QByteArray &profile, int components)
{
    const std::string device = components == 1 ? "/DeviceGray" : components == 4 ? "/DeviceCMYK" : "/DeviceRGB";
    if (profile.isEmpty())
        return device;
    const int id = update.reserve();
    update.setStream(id, "/N " + std::to_string(components) + " /Alternate " + device + " /Filter /FlateDecode",
                     deflate(profile));
    return "[/ICCBased " + ref(id) + "]";
}

std::string imageEntries(int width, int height, const std::string &colourSpace)
{
    return "/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " + std::to_string(height)
           + " /ColorSpace " + colourSpace + " /BitsPerComponent 8";
}

// A JPEG as it is: PDF's DCTDecode filter reads the file's own bytes.
int jpegImage(PdfUpdate &update, const model::Picture &picture)
{
    std::string entries = imageEntries(picture.encodedSize.width(), picture.encodedSize.height(),
                                       colourSpace(update, picture.iccProfile, picture.jpegComponents))
                          + " /Filter /DCTDecode";
    // Adobe's CMYK JPEGs hold 1 - value in every channel (TN 5116); the
    // Decode array turns them back.
    if (picture.adobeInvertedCmyk)
        entries += " /Decode [1 0 1 0 1 0 1 0]";
    const int id = update.reserve();
    update.setStream(id, entries, picture.encoded);
    return id;
}

// Any other picture: its pixels, lossless; transparency as a soft mask.
// `profile`: the ICC profile of the pixels' space, if any.
int flateImage(PdfUpdate &update, const QImage &source, const QByteArray &profile)
{
    const int width = source.width(), height = source.height();
    const int id = update.reserve();
    if (source.format() == QImage::Format_Grayscale8) {
        update.setStream(
            id, imageEntries(width, height, colourSpace(update, profile, 1)) + " /Filter /FlateDecode",
            deflateRows(source, 1, [width](const uchar *in, unsigned char *out) { std::copy(in, in + width, out); }));
        return id;
    }
    const QImage image =
        source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    std::string entries = imageEntries(width, height, colourSpace(update, profile, 3)) + " /Filter /FlateDecode";
    bool translucent = false;
    QByteArray samples = deflateRows(image, 3, [width, &translucent](const uchar *in, unsigned char *out) {
        const QRgb *pixels = reinterpret_cast<const QRgb *>(in);
        for (int x = 0; x < width; ++x) {
            *out++ = uchar(qRed(pixels[x]));
            *out++ = uchar(qGreen(pixels[x]));
            *out++ = uchar(qBlue(pixels[x]));
            translucent = translucent || qAlpha(pixels[x]) != 255;
        }
    });
    if (translucent) {
        const int mask = update.reserve();
        update.setStream(mask, imageEntries(width, height, "/DeviceGray") + " /Filter /FlateDecode",
                         deflateRows(image, 1, [width](const uchar *in, unsigned char *out) {
                             const QRgb *pixels = reinterpret_cast<const QRgb *>(in);
                             for (int x = 0; x < width; ++x)
                                 *out++ = uchar(qAlpha(pixels[x]));
                         }));
        entries += " /SMask " + ref(mask);
    }
    update.setStream(id, entries, std::move(samples));
    return id;
}

int pictureImage(PdfUpdate &update, const model::Picture &picture, int &orientation)
{
    orientation = 1;
    if (picture.encoding == model::Picture::Encoding::Jpeg && !picture.encoded.isEmpty()
        && !picture.encodedSize.isEmpty()) {
        orientation = picture.exifOrientation;
        return jpegImage(update, picture);
    }
    if (picture.image.isNull())
        throw Error(ErrorCode::PdfExportFailed, {},
                    QStringLiteral("the picture %1 has neither pixels nor JPEG bytes").arg(picture.sourcePath));
    // A decoded JPEG's profile still describes its pixels, unless they were
    // converted from CMYK.
    const int components = picture.image.format() == QImage::Format_Grayscale8 ? 1 : 3;
    return flateImage(update, picture.image, picture.jpegComponents == components ? picture.iccProfile : QByteArray());
}

// The page drawn by QPdfWriter, with its pictures on top: its dictionary
// anew, its content between "q" and "Q", then one "q m cm /Image Do Q" per
// picture (the matrix flips the page's top-down points to PDF's upward y).
// The page's link areas as Link annotations (PDF 1.7, 12.5.6.5): a URI
// action, or a destination on another page of the document. Their rects
// flip the page's top-down points to PDF's upward y.
std::string linkAnnotations(PdfUpdate &update, const model::Page &source, std::vector<QPDFPageObjectHelper> &pages)
{
    std::string annotations;
    const double height = source.layout.paperSize.height();
    for (const model::PageLink &link : source.links) {
        std::string action;
        if (model::isOpenableUrl(link.url))
            action = "/A << /S /URI /URI "
                     + QPDFObjectHandle::newString(QUrl(link.url).toEncoded().toStdString()).unparse() + " >>";
        else if (link.page >= 0 && size_t(link.page) < pages.size())
            action = "/Dest [" + ref(pages[size_t(link.page)].getObjectHandle().getObjGen().getObj())
                     + " /XYZ null null null]";
        else
            continue;
        const QRectF &r = link.rect;
        const int id = update.reserve();
        update.setObject(QPDFObjGen(id, 0), "<< /Type /Annot /Subtype /Link /Rect [" + number(r.left()) + " "
                                                + number(height - r.bottom()) + " " + number(r.right()) + " "
                                                + number(height - r.top()) + "] /Border [0 0 0] " + action + " >>");
        annotations += " " + ref(id);
    }
    return annotations;
}

void addPictures(PdfUpdate &update, QPDFPageObjectHelper &page, const model::Page &source, int pageNumber,
                 std::vector<QPDFPageObjectHelper> &pages)
{
    const std::string annotations = linkAnnotations(update, source, pages);
    if (source.pictures.empty()) {
        if (annotations.empty())
            return;
        // The page as it is, with its links.
        std::string text = "<<";
        QPDFObjectHandle dictionary = page.getObjectHandle();
        for (const std::string &key : dictionary.getKeys()) {
            if (key != "/Annots")
                text.append(" ").append(name(key)).append(" ").append(dictionary.getKey(key).unparse());
        }
        text += " /Annots [" + annotations + " ] >>";
        update.setObject(page.getObjectHandle().getObjGen(), text);
        return;
    }
    const double pageHeight = source.layout.paperSize.height();
    std::string drawing = "Q\n";
    std::string images;
    int n = 0;
    for (const model::PlacedPicture &placed : source.pictures) {
        if (!placed.picture)
            continue;
        int orientation = 1;
        const int image = pictureImage(update, *placed.picture, orientation);
        const std::string key = "/QuillaryImage" + std::to_string(pageNumber) + "_" + std::to_string(++n);
        images += " " + key + " " + ref(image);
        const QTransform m = pdfImageMatrix(placed.rect, pageHeight, orientation);
        drawing += "q " + number(m.m11()) + " " + number(m.m12()) + " " + number(m.m21()) + " " + number(m.m22()) + " "
                   + number(m.dx()) + " " + number(m.dy()) + " cm " + key + " Do Q\n";
    }
    const int before = update.reserve();
    update.setStream(before, {}, QByteArrayLiteral("q\n"));
    const int after = update.reserve();
    update.setStream(after, {}, QByteArray::fromStdString(drawing));

    std::string text = "<<";
    auto entry = [&text](const std::string &key, const std::string &value) {
        text.append(" ").append(name(key)).append(" ").append(value);
    };
    QPDFObjectHandle dictionary = page.getObjectHandle();
    for (const std::string &key : dictionary.getKeys()) {
        if (key != "/Contents" && key != "/Resources" && (annotations.empty() || key != "/Annots"))
            entry(key, dictionary.getKey(key).unparse());
    }
    if (!annotations.empty())
        text += " /Annots [" + annotations + " ]";
    text.append(" /Contents [").append(ref(before));
    QPDFObjectHandle contents = dictionary.getKey("/Contents");
    if (contents.isArray()) {
        for (QPDFObjectHandle &item : contents.getArrayAsVector())
            text.append(" ").append(item.unparse());
    } else if (!contents.isNull()) {
        text.append(" ").append(contents.unparse());
    }
    text.append(" ").append(ref(after)).append("] /Resources <<");
    QPDFObjectHandle resources = page.getAttribute("/Resources", false); // may be inherited
    QPDFObjectHandle xobjects = resources.isDictionary() ? resources.getKey("/XObject") : QPDFObjectHandle();
    if (resources.isDictionary()) {
        for (const std::string &key : resources.getKeys()) {
            if (key != "/XObject")
                entry(key, resources.getKey(key).unparse());
        }
    }
    text += " /XObject <<";
    if (xobjects.isDictionary()) {
        for (const std::string &key : xobjects.getKeys())
            entry(key, xobjects.getKey(key).unparse());
    }
    text += images + " >> >> >>";
    update.setObject(page.getObjectHandle().getObjGen(), text);
}

void writePdf(const model::Document &document, QIODevice &out)
{
    const QByteArray vector = renderVectorPages(document);
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("page content", vector.constData(), size_t(vector.size()));
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    if (pages.size() != document.pages.size())
        throw Error(ErrorCode::PdfExportFailed, {},
                    QStringLiteral("%1 pages were drawn for %2").arg(pages.size()).arg(document.pages.size()));
    PdfUpdate update(pdf);
    for (size_t i = 0; i < pages.size(); ++i)
        addPictures(update, pages[i], document.pages[i], int(i) + 1, pages);
    for (ToUnicodeFix &fix : completeToUnicodeMaps(pdf)) {
        const int map = update.reserve();
        update.setStream(map, {}, std::move(fix.map));
        update.setObject(fix.font, "<< " + fix.dictionaryEntries + "/ToUnicode " + ref(map) + " >>");
    }
    update.write(out, vector, pdf);
}

} // namespace

QTransform pdfImageMatrix(const QRectF &rect, double pageHeight, int exifOrientation)
{
    // Where a point (u, v) of the image's unit square lands on the upright
    // picture, as fractions (p, q) of its width and height from its top-left
    // corner: p = p0 + pu u + pv v, q = q0 + qu u + qv v. Sample (s, t) of the
    // stored picture, from its top-left, is at u = s, v = 1 - t; the
    // orientation (TIFF tag 274) says where stored row 0 and column 0 are.
    struct Map
    {
        double p0, pu, pv, q0, qu, qv;
    };
    static constexpr std::array<Map, 9> kMaps = {{
        {0, 1, 0, 1, 0, -1},  // (unused)
        {0, 1, 0, 1, 0, -1},  // 1: p = s,     q = t
        {1, -1, 0, 1, 0, -1}, // 2: p = 1 - s, q = t
        {1, -1, 0, 0, 0, 1},  // 3: p = 1 - s, q = 1 - t
        {0, 1, 0, 0, 0, 1},   // 4: p = s,     q = 1 - t
        {1, 0, -1, 0, 1, 0},  // 5: p = t,     q = s
        {0, 0, 1, 0, 1, 0},   // 6: p = 1 - t, q = s
        {0, 0, 1, 1, -1, 0},  // 7: p = 1 - t, q = 1 - s
        {1, 0, -1, 1, -1, 0}, // 8: p = t,     q = 1 - s
    }};
    const Map &m = kMaps[exifOrientation >= 1 && exifOrientation <= 8 ? exifOrientation : 1];
    // Page x = left + width p; page y (PDF, upwards) = pageHeight - top - height q.
    const double w = rect.width(), h = rect.height();
    return QTransform(w * m.pu, -h * m.qu, w * m.pv, -h * m.qv, rect.left() + w * m.p0,
                      pageHeight - rect.top() - h * m.q0);
}

model::Result<void> PdfExporter::WriteDocumentPdf(const model::Document *document, const QString &path) const
{
    if (!document)
        return Error(ErrorCode::NoDocument, path);
    return writeDocumentPdf(*document, path);
}

model::Result<void> writeDocumentPdf(const model::Document &document, const QString &path)
{
    if (document.pages.empty())
        return Error(ErrorCode::NoDocument, path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Error(ErrorCode::OutputNotWritable, path, file.errorString());
    // What the painting and the PDF library throw ends here, as the error
    // of this file; the save file then discards what was written.
    try {
        writePdf(document, file);
    } catch (const Error &error) {
        return error.path().isEmpty() ? error.withPath(path) : error;
    } catch (const WriteFailure &failure) {
        return Error(ErrorCode::OutputNotWritable, path, QString::fromStdString(failure.what()));
    } catch (const std::bad_alloc &) {
        return Error(ErrorCode::OutOfMemory, path, QStringLiteral("no memory to make the PDF"));
    } catch (const std::exception &failure) {
        return Error(ErrorCode::PdfExportFailed, path, QString::fromLocal8Bit(failure.what()));
    }
    if (!file.commit())
        return Error(ErrorCode::OutputNotWritable, path, file.errorString());
    return {};
}

} // namespace quillary::components

#pragma once

#include "model/document.h"
#include "model/result.h"

#include <QString>
#include <QTransform>

namespace quillary::components {

// The window's exporter: writes the document it shows (the renderer's
// current document; nullptr when there is none, a NoDocument error) as a
// PDF file by writeDocumentPdf.
class PdfExporter
{
public:
    model::Result<void> WriteDocumentPdf(const model::Document *document, const QString &path) const;
};

// Writes a document as a PDF file, whole or not at all; an Error when it
// cannot.
//
// Each page's vector content goes through QPdfWriter at 72 DPI (text stays
// text, fonts are embedded); the pictures are then added to those pages as
// image XObjects, in an incremental update appended to QPdfWriter's file (read
// with libqpdf), so that none is re-encoded: a JPEG goes in as its own bytes
// (DCTDecode; ICCBased where it has a colour profile), with its EXIF turn
// done by the placement matrix, any other picture as lossless
// Flate-compressed samples (plus a soft mask where it has transparency). The
// file is written through QSaveFile: an existing file at `path` stays as it
// was when anything fails.
//
// Errors: NoDocument (1301) for a document without pages, OutputNotWritable
// (1302) when the file cannot be written, PdfExportFailed (1304) when the
// PDF cannot be made (a picture without pixels or bytes, a PDF library error).
model::Result<void> writeDocumentPdf(const model::Document &document, const QString &path);

// The matrix that draws a PDF image XObject (the unit square, its first
// row at the top) into `rect`, given in points from the top-left corner of a
// page `pageHeight` points high, upright for an EXIF orientation 1..8 of the
// image's samples. For the "cm" operator: a b c d e f.
QTransform pdfImageMatrix(const QRectF &rect, double pageHeight, int exifOrientation);

} // namespace quillary::components

#pragma once

#include "model/result.h"
#include "readers/rtf/rtf_document.h"

#include <QByteArray>
#include <QIODevice>

namespace quillary::readers::rtf {

// Reads an RTF document. Unbalanced braces and files cut short are read as
// far as they go; a file that is not RTF gives NotRtf, one whose content is
// binary garbage DamagedRtf. Errors carry no path: the caller adds it.
// Needs a QGuiApplication (fonts and images).
model::Result<RtfDocument> readRtf(QIODevice &device);
model::Result<RtfDocument> readRtf(const QByteArray &bytes);
// The RTF file at `path`; errors carry the path: FileNotFound when there is
// no file of that name, PathFileAccessError when it is a folder or cannot be
// read, and the reader's own.
model::Result<RtfDocument> readRtfFile(const QString &path);

// True when the bytes open with "{\rtf", after an optional UTF-8 byte order
// mark and white space.
bool looksLikeRtf(QByteArrayView bytes);

// What a file that is not RTF seems to be, for the error's detail: "It looks
// like a PDF document." or a plain statement of what it does not start with.
QString describeNonRtf(QByteArrayView bytes);

} // namespace quillary::readers::rtf

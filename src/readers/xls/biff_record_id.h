#pragma once

#include <QtGlobal>

namespace quillary::readers::xls {

// The record types this reader knows, under the names the format's
// documentation gives them (older names in the comments).
enum class BiffRecordId : quint16 {
    Formula = 0x0006,
    Eof = 0x000A,
    Date1904 = 0x0022, // DATEMODE
    FilePass = 0x002F,
    Font = 0x0031,
    Continue = 0x003C,
    Pane = 0x0041,
    CodePage = 0x0042,
    DefColWidth = 0x0055,
    ColInfo = 0x007D,
    BoundSheet8 = 0x0085, // BOUNDSHEET
    Palette = 0x0092,
    DxGCol = 0x0099, // STANDARDWIDTH
    MulRk = 0x00BD,
    MulBlank = 0x00BE,
    RString = 0x00D6,
    Xf = 0x00E0,
    MergeCells = 0x00E5,
    Sst = 0x00FC,
    LabelSst = 0x00FD,
    ExtSst = 0x00FF,
    Dimensions = 0x0200,
    Blank = 0x0201,
    Number = 0x0203,
    Label = 0x0204,
    BoolErr = 0x0205,
    String = 0x0207,
    Row = 0x0208,
    Array = 0x0221,
    DefaultRowHeight = 0x0225,
    Table = 0x0236,
    Window2 = 0x023E,
    Rk = 0x027E,
    Format = 0x041E,
    ShrFmla = 0x04BC,
    Bof = 0x0809,
    XfExt = 0x087D,

    // Beginning-of-file records of versions before Excel 5.
    Bof2 = 0x0009,
    Bof3 = 0x0209,
    Bof4 = 0x0409,

    // Records of Excel 2.x, 3.0 and 4.0 (BIFF2, BIFF3, BIFF4) whose types or
    // layouts later versions changed. BIFF2 cells carry three bytes of cell
    // attributes where later ones have an XF index.
    Dimensions2 = 0x0000,
    Blank2 = 0x0001,
    Integer2 = 0x0002,
    Number2 = 0x0003,
    Label2 = 0x0004,
    BoolErr2 = 0x0005,
    String2 = 0x0007,
    Row2 = 0x0008,
    Format2 = 0x001E, // BIFF2 and BIFF3
    ColumnDefault2 = 0x0020,
    ColWidth2 = 0x0024,
    DefaultRowHeight2 = 0x0025,
    Window2Biff2 = 0x003E,
    Xf2 = 0x0043,
    Ixfe2 = 0x0044, // the XF index of the next cell, where its attributes cannot hold it
    FontColor2 = 0x0045,
    Formula3 = 0x0206,
    Font3 = 0x0231, // BIFF3 and BIFF4
    Xf3 = 0x0243,
    Formula4 = 0x0406,
    Xf4 = 0x0443,
    // Printing: page setup records of a worksheet, names and references of
    // the globals.
    Header = 0x0014,
    Footer = 0x0015,
    ExternSheet = 0x0017,
    Lbl = 0x0018, // NAME
    VerticalPageBreaks = 0x001A,
    HorizontalPageBreaks = 0x001B,
    LeftMargin = 0x0026,
    RightMargin = 0x0027,
    TopMargin = 0x0028,
    BottomMargin = 0x0029,
    PrintRowCol = 0x002A, // PRINTHEADERS
    PrintGrid = 0x002B,   // PRINTGRIDLINES
    WsBool = 0x0081,
    HCenter = 0x0083,
    VCenter = 0x0084,
    Setup = 0x00A1,
    // The drawing layer: the workbook's picture store, a sheet's drawing
    // records and the objects, texts and notes they refer to.
    Note = 0x001C,
    Obj = 0x005D,
    MsoDrawingGroup = 0x00EB,
    MsoDrawing = 0x00EC,
    TxO = 0x01B6,
    // Conditional formats and hyperlinks of a worksheet.
    CondFmt = 0x01B0,
    Cf = 0x01B1,
    HLink = 0x01B8,
    HLinkTooltip = 0x0800,
    CondFmt12 = 0x0879,
    Cf12 = 0x087A,
};

// The BOF records of every version.
constexpr bool isBof(quint16 id)
{
    return id == quint16(BiffRecordId::Bof) || id == quint16(BiffRecordId::Bof2) || id == quint16(BiffRecordId::Bof3)
           || id == quint16(BiffRecordId::Bof4);
}

// "LabelSst", or "record 0x1234" for an unknown type: for error details and
// record dumps.
const char *recordName(quint16 id);

} // namespace quillary::readers::xls

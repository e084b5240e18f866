#include "readers/xls/biff_record_id.h"

namespace quillary::readers::xls {

const char *recordName(quint16 id)
{
    switch (static_cast<BiffRecordId>(id)) {
    case BiffRecordId::CondFmt: return "CondFmt";
    case BiffRecordId::Cf: return "CF";
    case BiffRecordId::HLink: return "HLink";
    case BiffRecordId::HLinkTooltip: return "HLinkTooltip";
    case BiffRecordId::CondFmt12: return "CondFmt12";
    case BiffRecordId::Cf12: return "CF12";
    case BiffRecordId::Formula: return "Formula";
    case BiffRecordId::Eof: return "EOF";
    case BiffRecordId::Date1904: return "Date1904";
    case BiffRecordId::FilePass: return "FilePass";
    case BiffRecordId::Font: return "Font";
    case BiffRecordId::Continue: return "Continue";
    case BiffRecordId::Pane: return "Pane";
    case BiffRecordId::CodePage: return "CodePage";
    case BiffRecordId::DefColWidth: return "DefColWidth";
    case BiffRecordId::ColInfo: return "ColInfo";
    case BiffRecordId::BoundSheet8: return "BoundSheet8";
    case BiffRecordId::Palette: return "Palette";
    case BiffRecordId::DxGCol: return "DxGCol";
    case BiffRecordId::MulRk: return "MulRk";
    case BiffRecordId::MulBlank: return "MulBlank";
    case BiffRecordId::RString: return "RString";
    case BiffRecordId::Xf: return "XF";
    case BiffRecordId::MergeCells: return "MergeCells";
    case BiffRecordId::Sst: return "SST";
    case BiffRecordId::LabelSst: return "LabelSst";
    case BiffRecordId::ExtSst: return "ExtSST";
    case BiffRecordId::Dimensions: return "Dimensions";
    case BiffRecordId::Blank: return "Blank";
    case BiffRecordId::Number: return "Number";
    case BiffRecordId::Label: return "Label";
    case BiffRecordId::BoolErr: return "BoolErr";
    case BiffRecordId::String: return "String";
    case BiffRecordId::Row: return "Row";
    case BiffRecordId::Array: return "Array";
    case BiffRecordId::DefaultRowHeight: return "DefaultRowHeight";
    case BiffRecordId::Table: return "Table";
    case BiffRecordId::Window2: return "Window2";
    case BiffRecordId::Rk: return "RK";
    case BiffRecordId::Format: return "Format";
    case BiffRecordId::ShrFmla: return "ShrFmla";
    case BiffRecordId::Bof: return "BOF";
    case BiffRecordId::XfExt: return "XFExt";
    case BiffRecordId::Bof2: return "BOF (BIFF2)";
    case BiffRecordId::Bof3: return "BOF (BIFF3)";
    case BiffRecordId::Bof4: return "BOF (BIFF4)";
    case BiffRecordId::Dimensions2: return "Dimensions (BIFF2)";
    case BiffRecordId::Blank2: return "Blank (BIFF2)";
    case BiffRecordId::Integer2: return "Integer (BIFF2)";
    case BiffRecordId::Number2: return "Number (BIFF2)";
    case BiffRecordId::Label2: return "Label (BIFF2)";
    case BiffRecordId::BoolErr2: return "BoolErr (BIFF2)";
    case BiffRecordId::String2: return "String (BIFF2)";
    case BiffRecordId::Row2: return "Row (BIFF2)";
    case BiffRecordId::Format2: return "Format (BIFF2-3)";
    case BiffRecordId::ColumnDefault2: return "ColumnDefault (BIFF2)";
    case BiffRecordId::ColWidth2: return "ColWidth (BIFF2)";
    case BiffRecordId::DefaultRowHeight2: return "DefaultRowHeight (BIFF2)";
    case BiffRecordId::Window2Biff2: return "Window2 (BIFF2)";
    case BiffRecordId::Xf2: return "XF (BIFF2)";
    case BiffRecordId::Ixfe2: return "IXFE (BIFF2)";
    case BiffRecordId::FontColor2: return "FontColor (BIFF2)";
    case BiffRecordId::Formula3: return "Formula (BIFF3)";
    case BiffRecordId::Font3: return "Font (BIFF3-4)";
    case BiffRecordId::Xf3: return "XF (BIFF3)";
    case BiffRecordId::Formula4: return "Formula (BIFF4)";
    case BiffRecordId::Xf4: return "XF (BIFF4)";
    case BiffRecordId::Header: return "Header";
    case BiffRecordId::Footer: return "Footer";
    case BiffRecordId::ExternSheet: return "ExternSheet";
    case BiffRecordId::Lbl: return "Lbl";
    case BiffRecordId::VerticalPageBreaks: return "VerticalPageBreaks";
    case BiffRecordId::HorizontalPageBreaks: return "HorizontalPageBreaks";
    case BiffRecordId::LeftMargin: return "LeftMargin";
    case BiffRecordId::RightMargin: return "RightMargin";
    case BiffRecordId::TopMargin: return "TopMargin";
    case BiffRecordId::BottomMargin: return "BottomMargin";
    case BiffRecordId::PrintRowCol: return "PrintRowCol";
    case BiffRecordId::PrintGrid: return "PrintGrid";
    case BiffRecordId::WsBool: return "WsBool";
    case BiffRecordId::HCenter: return "HCenter";
    case BiffRecordId::VCenter: return "VCenter";
    case BiffRecordId::Setup: return "Setup";
    case BiffRecordId::Note: return "Note";
    case BiffRecordId::Obj: return "Obj";
    case BiffRecordId::MsoDrawingGroup: return "MsoDrawingGroup";
    case BiffRecordId::MsoDrawing: return "MsoDrawing";
    case BiffRecordId::TxO: return "TxO";
    }
    return "record";
}

} // namespace quillary::readers::xls

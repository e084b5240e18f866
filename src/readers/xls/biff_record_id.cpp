#include "readers/xls/biff_record_id.h"

namespace quillary::readers::xls {

const char *recordName(quint16 id)
{
    switch (static_cast<BiffRecordId>(id)) {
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
    }
    return "record";
}

} // namespace quillary::readers::xls

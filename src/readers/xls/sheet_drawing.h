#pragma once

#include "model/drawing.h"
#include "model/sheet.h"
#include "readers/xls/biff_record_stream.h"

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <vector>

namespace quillary::readers::xls {

class FormatTable;
class Palette;

// The drawing layer of one worksheet: the Office drawing records of its
// MsoDrawing records (joined: one record may end inside a shape), the Obj
// record that follows each shape's client data, the TxO record that
// follows each shape's text box, and the Note records at the end. Turned
// into model objects once the sheet's rows and columns are known.
class SheetDrawingReader
{
public:
    void onDrawing(const BiffRecord &record);
    void onObj(const BiffRecord &record);
    void onTxo(const BiffRecord &record);
    void onNote(const BiffRecord &record);
    bool isEmpty() const { return m_bytes.isEmpty(); }

    struct Context
    {
        const FormatTable *formats = nullptr;
        const Palette *palette = nullptr;
        QByteArrayView drawingGroup; // the workbook's MsoDrawingGroup data, joined
        std::function<int(int column)> columnWidthTwips;
        std::function<int(int row)> rowHeightTwips;
        bool notesPrinted = false; // the page setup prints shown notes where they are
    };
    // The objects read, with notes on what was left out and why.
    model::Drawing finish(const Context &context);

    // Bounds for damaged or hostile files.
    static constexpr int kMaxObjects = 200000;
    static constexpr int kMaxGroupDepth = 64;

    // What an Obj record says of its object.
    struct ObjInfo
    {
        int type = -1; // ot: 0 group, 1 line, 2 rectangle, 3 oval, 4 arc, 5 chart, 6 text, 7 button, 8 picture,
                       // 9 polygon, 0x19 note, ...
        int id = 0;
        bool printed = true;
        int checked = 0; // a check box or option button: 0 off, 1 on, 2 mixed (ftCbls)
    };
    // What a TxO record says, with its text.
    struct TextInfo
    {
        int horizontal = 1; // 1 left, 2 centre, 3 right, 4 justify, 7 distributed
        int vertical = 1;   // 1 top, 2 middle, 3 bottom, 4 justify, 7 distributed
        int rotation = 0;   // 0 none, 1 stacked, 2 turned left, 3 turned right
        QString text;
        std::vector<std::pair<int, int>> runs; // character, font index
    };
    // What a Note record says of a cell's note.
    struct NoteInfo
    {
        int id = 0; // the Obj record's object number
        bool shown = false;
        int row = 0;
        int column = 0;
    };

private:
    QByteArray m_bytes;
    std::vector<ObjInfo> m_objs;
    std::vector<TextInfo> m_texts;
    std::vector<NoteInfo> m_notes;
};

} // namespace quillary::readers::xls

/*
 * Tests that worksheet drawings in xls files come back as the expected model objects. The helpers
 * build the Office drawing records by hand: art writes the 8-byte record header, and container,
 * options, clientAnchor, shapeRecord and shape build on it. SheetBuilder and WorkbookBuilder place
 * those bytes into BIFF records next to the Obj, TxO, Note and Setup records a sheet carries. Each
 * test then reads sheet 0 back through load or readSheet and checks model::Drawing: kinds,
 * anchors, colours, text, visibility and the notes left for damaged input. One test reads a real
 * data file, and the last ones bound hostile pictures, nesting and lengths by output, time and a
 * note.
 */
#include "readers/xls/office_art.h"
#include "readers/xls/testing/biff_builder.h"
#include "readers/xls/xls_reader.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QtEndian>

#include <zlib.h>

using namespace quillary::readers::xls;
using namespace quillary::readers::xls::testing;
namespace model = quillary::model;
using model::DrawingKind;

namespace {

// Reads sheet 0 from bytes held in memory, so the tests need no file on disk.
model::Result<model::Sheet> load(const QByteArray &file)
{
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    return readSheet(buffer, 0);
}

// An Office drawing record: version and instance, type, body.
QByteArray art(quint16 version, quint16 instance, quint16 type, const QByteArray &body)
{
    // The 8-byte header is the version in the low 4 bits with the instance above it, then the
    // type, then the body length; for example version 0xF and instance 0 give 0x000F, and version
    // 3 with instance 5 gives 0x0053.
    return RecordData().u16(quint16(version | instance << 4)).u16(type).u32(quint32(body.size())).bytes(body);
}
QByteArray container(quint16 type, const QByteArray &body)
{
    // Containers always carry version 0xF and instance 0. Their length covers every record nested
    // inside them.
    return art(0xF, 0, type, body);
}

// One shape property: an id and a 32-bit value, or a complex payload that takes the place of the
// value.
struct Prop
{
    quint16 id;
    quint32 value;
    // Left empty for a plain property. When it is set, the fixed table holds its byte count and
    // the bytes follow the table.
    QByteArray complex = {};
};
QByteArray options(const std::vector<Prop> &props)
{
    RecordData fixed;
    QByteArray complex;
    for (const Prop &p : props) {
        // Bit 0x8000 marks a complex property, so a plain 0x0181 stays 0x0181 and a complex 0x0181
        // becomes 0x8181.
        fixed.u16(quint16(p.id | (p.complex.isEmpty() ? 0 : 0x8000)));
        fixed.u32(p.complex.isEmpty() ? p.value : quint32(p.complex.size()));
        complex += p.complex;
    }
    // The instance holds the property count, and every fixed entry comes before any complex data.
    // Two plain properties give 12 bytes of table and a header of 0x0023.
    return art(3, quint16(props.size()), officeart::Opt, fixed.data() + complex);
}

QByteArray clientAnchor(int column1, int dx1, int row1, int dy1, int column2, int dx2, int row2, int dy2)
{
    // A leading 16-bit zero, then column, offset, row and offset for the top-left corner, then the
    // same four for the bottom-right: 18 bytes in all.
    const QByteArray body =
        RecordData().u16(0).u16(column1).u16(dx1).u16(row1).u16(dy1).u16(column2).u16(dx2).u16(row2).u16(dy2);
    return art(0, 0, officeart::ClientAnchor, body);
}

QByteArray shapeRecord(int type, quint32 flags, int id = 1025)
{
    // The shape type goes in the instance. The body is the shape id, 1025 by default, and the
    // flags.
    return art(2, quint16(type), officeart::Sp, RecordData().u32(quint32(id)).u32(flags));
}

QByteArray shape(int type, const QByteArray &inner, bool textBox = false, quint32 flags = 0x0A00)
{
    // A shape container holds the shape record, the caller's anchor and properties, an empty
    // ClientData and, for text boxes, an empty ClientTextbox last. The readers pair each
    // ClientData with the next Obj record and each ClientTextbox with the next TxO.
    return container(officeart::SpContainer, shapeRecord(type, flags) + inner + art(0, 0, officeart::ClientData, {})
                                                 + (textBox ? art(0, 0, officeart::ClientTextbox, {}) : QByteArray()));
}

QByteArray patriarch()
{
    // The first shape of the drawing: a group record with a 16-byte zero body and shape type 0
    // with its own flags. It comes before the shapes the tests check and has no ClientData.
    return container(officeart::SpContainer, art(1, 0, officeart::Spgr, QByteArray(16, '\0')) + shapeRecord(0, 0x0005));
}

// ftCmo of an Obj record: object type, id, flags (0x0010: printed), then ftEnd.
QByteArray obj(int type, int id, quint16 flags = 0x6011)
{
    // ftCmo has id 0x15 and length 0x12, that is 18 bytes: type, id and flags, then 12 zero bytes.
    // The 32-bit zero after it is ftEnd. Flags 0x6001 drop the printed bit.
    return RecordData().u16(0x15).u16(0x12).u16(type).u16(id).u16(flags).bytes(QByteArray(12, '\0')).u32(0);
}

// Data longer than a record holds goes on in CONTINUE records.
void addSplit(SheetBuilder &sheet, BiffRecordId id, const QByteArray &data)
{
    // Each record body takes at most 8224 bytes. With 20000 bytes the first record has 8224 bytes,
    // a CONTINUE has the next 8224, and a last CONTINUE has the remaining 3552.
    for (qsizetype at = 0; at < data.size(); at += 8224)
        sheet.raw(at == 0 ? quint16(id) : quint16(BiffRecordId::Continue), data.mid(at, 8224));
}

// The TxO record, then its text and its runs in CONTINUE records.
void addText(SheetBuilder &sheet, const QString &text, quint16 alignment, const std::vector<std::pair<int, int>> &runs)
{
    // The header gives the character count and the run bytes, 8 per run plus 8 for the closing
    // run. One run gives 16. The text itself only follows in CONTINUE records.
    sheet.raw(BiffRecordId::TxO, RecordData()
                                     .u16(alignment)
                                     .u16(0)
                                     .bytes(QByteArray(6, '\0'))
                                     .u16(quint16(text.size()))
                                     .u16(quint16((runs.size() + 1) * 8))
                                     .u16(0)
                                     .u32(0));
    // The text split in two CONTINUE records, the second in UTF-16.
    const qsizetype half = text.size() / 2;
    // A leading 0 marks one byte per character, so the first half must be Latin-1. For the
    // 16-character string used below, half is 8, giving "Plain th".
    sheet.raw(BiffRecordId::Continue, RecordData().u8(0).bytes(text.left(half).toLatin1()));
    QByteArray wide;
    for (QChar c : text.mid(half))
        wide += RecordData().u16(c.unicode()).data();
    // A leading 1 marks two bytes per character, so the second half, including the é, goes in
    // little-endian UTF-16.
    sheet.raw(BiffRecordId::Continue, RecordData().u8(1).bytes(wide));
    RecordData formatting;
    for (const auto &[at, font] : runs)
        formatting.u16(quint16(at)).u16(quint16(font)).u32(0);
    // A closing run at the text's length with font 0 ends the list. The reader must not turn it
    // into a run of its own.
    formatting.u16(quint16(text.size())).u16(0).u32(0);
    sheet.raw(BiffRecordId::Continue, formatting);
}

QByteArray deflated(const QByteArray &data)
{
    // compressBound gives the worst-case output size. compress then writes the real size back into
    // size, and truncate drops the unused tail.
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), '\0');
    compress(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.constData()),
             uLong(data.size()));
    out.truncate(qsizetype(size));
    return out;
}

// A picture store of one picture record in a BSE.
QByteArray drawingGroup(const QByteArray &blip)
{
    // The picture's full size goes in the store entry's header, and the picture record itself
    // follows as its body.
    const QByteArray bse = RecordData()
                               .u8(2)
                               .u8(2)
                               .bytes(QByteArray(16, '\0'))
                               .u16(0)
                               .u32(quint32(blip.size()))
                               .u32(1)
                               .u32(0)
                               .u8(0)
                               .u8(0)
                               .u8(0)
                               .u8(0)
                               .bytes(blip);
    // The store is nested DggContainer, then BStoreContainer, then a BSE of version 2 and instance
    // 1, matching the data that boundsBadDrawings writes in MsoDrawingGroup records.
    return container(officeart::DggContainer, container(officeart::BStoreContainer, art(2, 1, officeart::Bse, bse)));
}

// A metafile picture record whose header says `size` and whose data are `data`, deflated.
QByteArray metafileBlip(quint32 size, const QByteArray &data)
{
    // The u32 after the first 16 zero bytes is the size the header claims for the unpacked data.
    // The later u32 is the real deflated length, so the two can disagree on purpose.
    const QByteArray body = RecordData()
                                .bytes(QByteArray(16, '\0'))
                                .u32(size)
                                .bytes(QByteArray(16, '\0'))
                                .u32(0)
                                .u32(0)
                                .u32(quint32(data.size()))
                                .u8(0)
                                .u8(0xFE)
                                .bytes(data);
    // Stored as a BlipEmf record with instance 0x3D4 and version 0.
    return art(0, 0x3D4, officeart::BlipEmf, body);
}

} // namespace

class SheetDrawingTest : public QObject
{
    Q_OBJECT

private slots:

    // The office suite's own file: a picture, a line with an arrowhead, a
    // rectangle, an oval and a text box, in that order.
    void readsOfficeSuiteFile()
    {
        // Reads a file saved by the office suite itself, so the record order and splitting are the
        // suite's and not the builders'.
        const auto sheet = readSheet(QStringLiteral(QUILLARY_TESTDATA_DIR "/drawing_shapes.xls"), 0);
        QVERIFY2(sheet, qPrintable(sheet ? QString() : sheet.error().detail()));
        const auto &objects = sheet->drawing.objects;
        QCOMPARE(objects.size(), size_t(5));
        QCOMPARE(objects[0].kind, DrawingKind::Picture);
        QVERIFY(objects[0].picture);
        QCOMPARE(objects[0].picture->encoding, model::Picture::Encoding::Jpeg);
        QCOMPARE(objects[0].picture->image.size(), QSize(64, 48));
        QCOMPARE(objects[1].kind, DrawingKind::Line);
        QCOMPARE(objects[1].line.colour, 0x0000FFu);
        QCOMPARE(objects[1].line.end.style, model::ArrowHead::Style::Triangle);
        QCOMPARE(objects[2].kind, DrawingKind::Rectangle);
        QCOMPARE(objects[2].fill.colour, 0xFFFF00u);
        QCOMPARE(objects[2].line.colour, 0xC00000u);
        QCOMPARE(objects[3].kind, DrawingKind::Ellipse);
        QCOMPARE(objects[3].fill.colour, 0x99CCFFu);
        QCOMPARE(objects[4].kind, DrawingKind::TextBox);
        QVERIFY(objects[4].text);
        QCOMPARE(objects[4].text->text, QStringLiteral("Boxed words here"));
        // 2 cm down from the top: row 4 of 0.45 cm rows, offset within it.
        QCOMPARE(objects[0].anchor.from.row, 4);
        QVERIFY(objects[0].anchor.from.dyTwips > 0);
        QVERIFY(sheet->drawing.notes.isEmpty());
    }

    // A group's children keep their place in the group's space (the
    // drawing's records split by Obj records, as spreadsheets write them); a text
    // box's text comes from its TxO record, split over CONTINUE records,
    // with its font runs and alignment.
    void readsGroupsAndText()
    {
        // The oval child's ChildAnchor gives left, top, right, bottom in group space: 0, 0, 50,
        // 100, the left half of the group.
        const QByteArray child1 = container(
            officeart::SpContainer, shapeRecord(3, 0x0A02)
                                        + art(0, 0, officeart::ChildAnchor, RecordData().u32(0).u32(0).u32(50).u32(100))
                                        + art(0, 0, officeart::ClientData, {}));
        // Shape type 20 with its Obj typed 1 reads as a line. Its anchor 50, 0, 100, 100 is the
        // right half.
        const QByteArray child2 = container(
            officeart::SpContainer,
            shapeRecord(20, 0x0A02) + art(0, 0, officeart::ChildAnchor, RecordData().u32(50).u32(0).u32(100).u32(100))
                + art(0, 0, officeart::ClientData, {}));
        // The group's own shape: its Spgr body sets group space to 0, 0, 100, 100, and its client
        // anchor spans columns 1 to 3 and rows 1 to 5 of the sheet.
        const QByteArray groupShape =
            container(officeart::SpContainer, art(1, 0, officeart::Spgr, RecordData().u32(0).u32(0).u32(100).u32(100))
                                                  + shapeRecord(0, 0x0201) + clientAnchor(1, 0, 1, 0, 3, 512, 5, 128)
                                                  + art(0, 0, officeart::ClientData, {}));
        // The group container holds the group's own shape first, then its children, so the
        // children stay nested in the model and do not become top-level objects.
        const QByteArray group = container(officeart::SpgrContainer, groupShape + child1 + child2);
        // A text box of shape type 202 over rows 8 to 10. Its Obj is typed 6 and its text comes
        // from the TxO record added last.
        const QByteArray box = shape(202, clientAnchor(0, 0, 8, 0, 2, 0, 10, 0), true);

        WorkbookBuilder book;
        book.addFont({}); // font 0, the default
        // The run's font index comes from the workbook's font table. Its bold flag is checked on
        // the run, not on the box.
        const int bold = book.addFont({.bold = true});
        SheetBuilder &sheet = book.addSheet(QStringLiteral("S"));
        sheet.number(0, 0, 1);
        const QByteArray all =
            container(officeart::DgContainer, container(officeart::SpgrContainer, patriarch() + group + box));
        // The drawing records are cut after each shape's client data, as
        // spreadsheets write them, with the Obj records between.
        const qsizetype afterGroup = all.indexOf(child1);
        const qsizetype afterChild1 = all.indexOf(child2);
        const qsizetype afterChild2 = all.indexOf(box);
        const qsizetype afterBox = all.size() - 8; // before the text box's ClientTextbox
        // The first record carries the headers of the DgContainer and both group containers. Their
        // lengths reach into later records, so the reader must join the records before parsing.
        sheet.raw(BiffRecordId::MsoDrawing, all.left(afterGroup));
        // Obj type 0, a group, for the group's own shape.
        sheet.raw(BiffRecordId::Obj, obj(0, 1));
        sheet.raw(BiffRecordId::MsoDrawing, all.mid(afterGroup, afterChild1 - afterGroup));
        sheet.raw(BiffRecordId::Obj, obj(3, 2));
        // Drawing data may go on in a CONTINUE record after an Obj record.
        sheet.raw(BiffRecordId::Continue, all.mid(afterChild1, afterChild2 - afterChild1));
        // A line, for the second child, whose data came in the CONTINUE record.
        sheet.raw(BiffRecordId::Obj, obj(1, 3));
        sheet.raw(BiffRecordId::MsoDrawing, all.mid(afterChild2, afterBox - afterChild2));
        sheet.raw(BiffRecordId::Obj, obj(6, 4));
        // The last record holds only the 8-byte header of the empty ClientTextbox, and the TxO
        // below belongs to it.
        sheet.raw(BiffRecordId::MsoDrawing, all.mid(afterBox));
        // Alignment 0x0024 reads back as centred both ways, per the checks below. Font runs from
        // character 6, the start of "then", in bold.
        addText(sheet, QStringLiteral("Plain then bold\u00e9"), 0x0024, {{6, bold}});

        const auto read = load(book.file());
        QVERIFY(read);
        const auto &objects = read->drawing.objects;
        // Two objects: the group with its two children, and the text box. The patriarch yields
        // none.
        QCOMPARE(objects.size(), size_t(2));
        QCOMPARE(objects[0].kind, DrawingKind::Group);
        QCOMPARE(objects[0].groupSpace, QRectF(0, 0, 100, 100));
        QCOMPARE(objects[0].anchor.to.column, 3);
        QCOMPARE(objects[0].children.size(), size_t(2));
        QCOMPARE(objects[0].children[0].kind, DrawingKind::Ellipse);
        QCOMPARE(objects[0].children[1].kind, DrawingKind::Line);
        // The ChildAnchor's right and bottom become width and height: 100 − 50 gives width 50, and
        // 100 − 0 gives height 100.
        QCOMPARE(objects[0].children[1].childRect, QRectF(50, 0, 50, 100));
        const model::DrawingObject &text = objects[1];
        QCOMPARE(text.kind, DrawingKind::TextBox);
        QVERIFY(text.text);
        QCOMPARE(text.text->text, QStringLiteral("Plain then bold\u00e9"));
        QCOMPARE(text.text->horizontal, model::HorizontalAlignment::Centre);
        QCOMPARE(text.text->vertical, model::VerticalAlignment::Centre);
        // The last run only marks the end of the text.
        QCOMPARE(text.text->runs.size(), size_t(1));
        // Only the run from the TxO stays, at character 6. The closing run at 16 is dropped.
        QCOMPARE(text.text->runs[0].start, 6);
        QVERIFY(text.text->runs[0].font.bold);
        // The box's own font is font 0, so the text before character 6 is not bold.
        QVERIFY(!text.text->font->bold);
    }

    // What the author hid or kept off paper, and notes shown or not.
    void readsShownAndPrinted_data()
    {
        QTest::addColumn<QByteArray>("inner");
        QTest::addColumn<int>("objType");
        QTest::addColumn<quint16>("objFlags");
        QTest::addColumn<int>("noteFlags");  // -1: no Note record
        QTest::addColumn<int>("setupFlags"); // -1: no Setup record
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<bool>("printed");
        const QByteArray anchor = clientAnchor(0, 0, 0, 0, 2, 0, 2, 0);
        // Obj type 2 is a rectangle. Flags 0x6011 include the printed bit 0x0010, and no Note or
        // Setup record is written.
        QTest::newRow("plain") << anchor << 2 << quint16(0x6011) << -1 << -1 << false << true;
        QTest::newRow("not printed (Obj)") << anchor << 2 << quint16(0x6001) << -1 << -1 << false << false;
        QTest::newRow("not printed (shape)")
            << anchor + options({{0x03BF, 0x00010000}}) << 2 << quint16(0x6011) << -1 << -1 << false << false;
        QTest::newRow("hidden") << anchor + options({{0x03BF, 0x00020002}}) << 2 << quint16(0x6011) << -1 << -1 << true
                                << true;
        // Notes print only where the page setup asks: shown ones where
        // they show (fNotes), none by default or at the end (fEndNotes).
        QTest::newRow("note shown") << anchor << 0x19 << quint16(0x6011) << 2 << -1 << false << false;
        QTest::newRow("note shown, printed as shown")
            << anchor << 0x19 << quint16(0x6011) << 2 << 0x22 << false << true;
        QTest::newRow("note shown, printed at the end")
            << anchor << 0x19 << quint16(0x6011) << 2 << 0x222 << false << false;
        // A hidden note is read as hidden, yet still printed under the same page setup.
        QTest::newRow("note hidden") << anchor << 0x19 << quint16(0x6011) << 0 << 0x22 << true << true;
    }
    void readsShownAndPrinted()
    {
        QFETCH(QByteArray, inner);
        QFETCH(int, objType);
        QFETCH(quint16, objFlags);
        QFETCH(int, noteFlags);
        QFETCH(int, setupFlags);
        QFETCH(bool, hidden);
        QFETCH(bool, printed);
        WorkbookBuilder book;
        SheetBuilder &sheet = book.addSheet(QStringLiteral("S"));
        sheet.number(0, 0, 1);
        sheet.raw(
            BiffRecordId::MsoDrawing,
            container(officeart::DgContainer, container(officeart::SpgrContainer, patriarch() + shape(202, inner))));
        // Object id 7 is what the Note record below names to tie itself to this shape.
        sheet.raw(BiffRecordId::Obj, obj(objType, 7, objFlags));
        if (noteFlags >= 0)
            sheet.raw(BiffRecordId::Note, RecordData().u16(4).u16(1).u16(quint16(noteFlags)).u16(7).u16(0).u8(0));
        if (setupFlags >= 0)
            sheet.raw(BiffRecordId::Setup, RecordData().u16(9).u16(100).u16(1).u16(1).u16(1).u16(quint16(setupFlags)));
        const auto read = load(book.file());
        QVERIFY(read);
        QCOMPARE(read->drawing.objects.size(), size_t(1));
        const model::DrawingObject &object = read->drawing.objects[0];
        QCOMPARE(object.hidden, hidden);
        QCOMPARE(object.printed, printed);
        // A note knows its cell (row 4, column 1 here).
        QCOMPARE(object.noteRow, noteFlags >= 0 ? 4 : -1);
        QCOMPARE(object.noteColumn, noteFlags >= 0 ? 1 : -1);
    }

    // Fill colours: RGB stored as BGR, the tool-tip yellow of notes past
    // the palette, a system colour as the usual one of its use.
    void readsColours_data()
    {
        QTest::addColumn<uint>("value");
        QTest::addColumn<uint>("colour");
        // The low byte is red: stored 0x00336699 gives red 0x99, green 0x66 and blue 0x33, hence
        // 0x996633.
        QTest::newRow("RGB") << 0x00336699u << 0x996633u;
        QTest::newRow("note's tool-tip background") << 0x08000050u << 0xFFFFE1u;
        QTest::newRow("system colour") << 0x10000005u << 0xFFFFFFu;
    }
    void readsColours()
    {
        QFETCH(uint, value);
        QFETCH(uint, colour);
        WorkbookBuilder book;
        SheetBuilder &sheet = book.addSheet(QStringLiteral("S"));
        sheet.number(0, 0, 1);
        // Property 0x0181 sets the fill colour. The value goes in unchanged, including the high
        // flag bytes.
        const QByteArray inner = clientAnchor(0, 0, 0, 0, 2, 0, 2, 0) + options({{0x0181, value}});
        sheet.raw(
            BiffRecordId::MsoDrawing,
            container(officeart::DgContainer, container(officeart::SpgrContainer, patriarch() + shape(1, inner))));
        // The Obj says rectangle while the shape record says type 1. The test checks only the fill
        // colour.
        sheet.raw(BiffRecordId::Obj, obj(2, 1));
        const auto read = load(book.file());
        QVERIFY(read);
        QCOMPARE(read->drawing.objects.size(), size_t(1));
        QCOMPARE(read->drawing.objects[0].fill.colour, colour);
    }

    // Check boxes and option buttons show as the sheet shows them: a box
    // or circle at the left, marked when on, the caption beside it.
    void readsFormControls_data()
    {
        QTest::addColumn<int>("objType");
        QTest::addColumn<int>("checked");
        QTest::addColumn<QList<int>>("kinds");
        const int rectangle = int(DrawingKind::Rectangle), ellipse = int(DrawingKind::Ellipse),
                  polygon = int(DrawingKind::Polygon), textBox = int(DrawingKind::TextBox);
        // When on, a check box is a rectangle, then a polygon for the mark, then the caption. When
        // off it has no mark.
        QTest::newRow("check box, on") << 0x0B << 1 << QList<int>{rectangle, polygon, textBox};
        // With no mark, the caption directly follows the box.
        QTest::newRow("check box, off") << 0x0B << 0 << QList<int>{rectangle, textBox};
        // An option button that is on is drawn as two ellipses, the ring and its dot, and then its
        // caption.
        QTest::newRow("option button, on") << 0x0C << 1 << QList<int>{ellipse, ellipse, textBox};
    }
    void readsFormControls()
    {
        QFETCH(int, objType);
        QFETCH(int, checked);
        QFETCH(QList<int>, kinds);
        WorkbookBuilder book;
        SheetBuilder &sheet = book.addSheet(QStringLiteral("S"));
        sheet.number(0, 0, 1);
        // One shape of type 201 with a text box, so a TxO record follows the Obj.
        sheet.raw(BiffRecordId::MsoDrawing,
                  container(officeart::DgContainer,
                            container(officeart::SpgrContainer,
                                      patriarch() + shape(201, clientAnchor(1, 0, 2, 0, 3, 0, 3, 0), true))));
        // ftCmo, then ftCbls with the state, then ftEnd.
        sheet.raw(BiffRecordId::Obj, RecordData()
                                         .u16(0x15)
                                         .u16(0x12)
                                         .u16(quint16(objType))
                                         .u16(1)
                                         .u16(0x6011)
                                         .bytes(QByteArray(12, '\0'))
                                         .u16(0x0A)
                                         .u16(12)
                                         .u16(quint16(checked))
                                         .bytes(QByteArray(10, '\0'))
                                         .u32(0));
        // The caption comes from the TxO text. Its alignment is 0x0002, and it has no font runs.
        addText(sheet, QStringLiteral("Agreed"), 0x0002, {});
        const auto read = load(book.file());
        QVERIFY(read);
        QCOMPARE(read->drawing.objects.size(), size_t(1));
        const model::DrawingObject &face = read->drawing.objects[0];
        QCOMPARE(face.kind, DrawingKind::Group);
        QList<int> found;
        for (const model::DrawingObject &child : face.children)
            found << int(child.kind);
        QCOMPARE(found, kinds);
        // The box at the left, the caption to its right, both inside.
        const QRectF box = face.children.front().childRect, caption = face.children.back().childRect;
        QVERIFY(face.groupSpace.contains(box) && face.groupSpace.contains(caption));
        // The caption starts right of the box's right edge, so the two never overlap.
        QVERIFY(caption.left() > box.right());
        QCOMPARE(face.children.back().text->text, QStringLiteral("Agreed"));
    }

    // Straight, bent and curved connectors all read as lines from end to end.
    void readsConnectorsAsLines_data()
    {
        QTest::addColumn<int>("shapeType");
        // Each row gives a connector shape type. In every row the Obj says line.
        QTest::newRow("straight") << 32;
        QTest::newRow("bent") << 34;
        QTest::newRow("curved") << 38;
    }
    void readsConnectorsAsLines()
    {
        QFETCH(int, shapeType);
        WorkbookBuilder book;
        SheetBuilder &sheet = book.addSheet(QStringLiteral("S"));
        sheet.number(0, 0, 1);
        sheet.raw(BiffRecordId::MsoDrawing,
                  container(officeart::DgContainer,
                            container(officeart::SpgrContainer,
                                      patriarch() + shape(shapeType, clientAnchor(1, 0, 2, 0, 3, 0, 6, 0)))));
        // Obj type 1, a line, for every connector row.
        sheet.raw(BiffRecordId::Obj, obj(1, 1));
        const auto read = load(book.file());
        QVERIFY(read);
        QCOMPARE(read->drawing.objects.size(), size_t(1));
        QCOMPARE(read->drawing.objects[0].kind, DrawingKind::Line);
    }

    // Braces read as an open path, unfilled, their point on the side away
    // from their tips.
    void readsBraces_data()
    {
        QTest::addColumn<int>("shapeType");
        QTest::addColumn<double>("pointX");
        // Shape types 87 and 88. The expected x of the path's midpoint is on the side away from
        // the tips.
        QTest::newRow("left brace") << 87 << 0.0;
        QTest::newRow("right brace") << 88 << 21600.0;
    }
    void readsBraces()
    {
        QFETCH(int, shapeType);
        QFETCH(double, pointX);
        WorkbookBuilder book;
        SheetBuilder &sheet = book.addSheet(QStringLiteral("S"));
        sheet.number(0, 0, 1);
        sheet.raw(BiffRecordId::MsoDrawing,
                  container(officeart::DgContainer,
                            container(officeart::SpgrContainer,
                                      patriarch() + shape(shapeType, clientAnchor(1, 0, 2, 0, 3, 0, 6, 0)))));
        sheet.raw(BiffRecordId::Obj, obj(2, 1));
        const auto read = load(book.file());
        QVERIFY(read);
        QCOMPARE(read->drawing.objects.size(), size_t(1));
        const model::DrawingObject &brace = read->drawing.objects[0];
        QCOMPARE(brace.kind, DrawingKind::Polygon);
        QVERIFY(!brace.fill.shown);
        // pointAtPercent(0.5) takes the point halfway along the path, which for a brace is its
        // middle point.
        QCOMPARE(brace.path.pointAtPercent(0.5).x(), pointX);
        // The path ends somewhere other than where it starts, so it stays open rather than closing
        // back.
        QVERIFY(brace.path.currentPosition() != brace.path.elementAt(0));
    }

    // A list box shows as its face: a white box with a thin grey border,
    // whatever fill the shape's properties give it.
    void readsListBoxFace()
    {
        WorkbookBuilder book;
        SheetBuilder &sheet = book.addSheet(QStringLiteral("S"));
        sheet.number(0, 0, 1);
        // The properties ask for a fill of 0x000000FF, which is red since the low byte is red,
        // along with another flag property. The face below ignores both.
        sheet.raw(BiffRecordId::MsoDrawing,
                  container(officeart::DgContainer,
                            container(officeart::SpgrContainer,
                                      patriarch()
                                          + shape(201, clientAnchor(1, 0, 2, 0, 3, 0, 6, 0)
                                                           + options({{0x0181, 0x000000FF}, {0x01BF, 0x00100010}})))));
        // Obj type 0x12 selects the list box face.
        sheet.raw(BiffRecordId::Obj, obj(0x12, 1));
        const auto read = load(book.file());
        QVERIFY(read);
        QCOMPARE(read->drawing.objects.size(), size_t(1));
        const model::DrawingObject &box = read->drawing.objects[0];
        QCOMPARE(box.kind, DrawingKind::Rectangle);
        QVERIFY(box.fill.shown && box.line.shown);
        // The fill comes back white and the line grey, whatever the fill property asked for.
        QCOMPARE(box.fill.colour, 0xFFFFFFu);
        QCOMPARE(box.line.colour, 0x808080u);
    }

    // Damaged and hostile drawings: bounded, said in a note, and the cells
    // still read.
    void boundsBadDrawings_data()
    {
        QTest::addColumn<QByteArray>("group");
        QTest::addColumn<QByteArray>("shapes");
        QTest::addColumn<QString>("note");
        // A picture shape of type 75 with one property. Its Obj record below is typed 8, a
        // picture.
        const QByteArray picture = shape(75, clientAnchor(0, 0, 0, 0, 1, 0, 1, 0) + options({{0x0104, 1}}));
        // 40 MB of zeros deflate to about 40 kB.
        QTest::newRow("deflate bomb") << drawingGroup(metafileBlip(0xFFFFFFFF, deflated(QByteArray(40 << 20, '\0'))))
                                      << picture << QStringLiteral("could not be unpacked");
        // The header claims 1000 bytes, but the data is not a zlib stream, so unpacking fails.
        QTest::newRow("stream damaged") << drawingGroup(metafileBlip(1000, QByteArray("garbage that is not zlib")))
                                        << picture << QStringLiteral("could not be unpacked");
        // The store holds a valid one-byte picture, so only the overwritten outer length is wrong.
        QByteArray storeTooLong = drawingGroup(metafileBlip(1000, deflated("x")));
        qToLittleEndian<quint32>(0x7FFFFFF0, storeTooLong.data() + 4); // the store claims 2 GB
        QTest::newRow("store past the file")
            << storeTooLong << picture << QStringLiteral("picture(s) could not be read");
        // One plain shape wrapped in 3000 group containers, far past kMaxGroupDepth (64).
        QByteArray nested = shape(1, clientAnchor(0, 0, 0, 0, 1, 0, 1, 0));
        for (int i = 0; i < 3000; ++i)
            nested = container(officeart::SpgrContainer, nested);
        QTest::newRow("groups 3000 deep") << QByteArray() << nested << QStringLiteral("nested more than");
        // The shape container's length at byte 4 is overwritten to claim far more data than the
        // drawing holds.
        QByteArray lying = shape(1, clientAnchor(0, 0, 0, 0, 1, 0, 1, 0));
        qToLittleEndian<quint32>(0x7FFFFFF0, lying.data() + 4); // a container longer than its record
        // No note is expected. The row checks only that reading ends in time and the cell still
        // reads.
        QTest::newRow("container past the data") << QByteArray() << lying << QString();
    }
    void boundsBadDrawings()
    {
        QFETCH(QByteArray, group);
        QFETCH(QByteArray, shapes);
        QFETCH(QString, note);
        WorkbookBuilder book;
        // The workbook's drawing group goes in the globals, in 8224-byte MsoDrawingGroup and
        // CONTINUE records, as addSplit does for the sheet.
        if (!group.isEmpty()) {
            for (qsizetype at = 0; at < group.size(); at += 8224)
                book.addGlobalsRecord(at == 0 ? quint16(BiffRecordId::MsoDrawingGroup)
                                              : quint16(BiffRecordId::Continue),
                                      group.mid(at, 8224));
        }
        SheetBuilder &sheet = book.addSheet(QStringLiteral("S"));
        sheet.number(0, 0, 42);
        // The sheet's drawing can itself pass 8224 bytes, as with 3000 nested headers, so it is
        // split as well.
        addSplit(sheet, BiffRecordId::MsoDrawing,
                 container(officeart::DgContainer, container(officeart::SpgrContainer, patriarch() + shapes)));
        // A single Obj record, for the first shape only. Any nested shapes are left without one.
        sheet.raw(BiffRecordId::Obj, obj(8, 1));
        QElapsedTimer timer;
        timer.start();
        const auto read = load(book.file());
        QVERIFY(read);
        // The bounds must keep even the 40 MB inflation and the deep nesting well within 30
        // seconds.
        QVERIFY(timer.elapsed() < 30000); // generous: sanitizers and a busy machine
        // The cell written before the drawing still holds 42, so a damaged drawing does not stop
        // the sheet from being read.
        QCOMPARE(read->cellAt(0, 0)->number, 42.0);
        // The notes are joined with spaces and searched for the expected phrase. The failure
        // message joins them with '|' instead.
        if (!note.isEmpty())
            QVERIFY2(read->drawing.notes.join(u' ').contains(note), qPrintable(read->drawing.notes.join(u'|')));
    }

    void inflatesWithinLimit()
    {
        const QByteArray data(5000, 'a');
        // The limit includes its end: 5000 bytes come back whole when the limit is exactly 5000.
        QCOMPARE(officeart::inflateLimited(deflated(data), 5000).value(), data);
        // One byte over the limit fails the whole call rather than cutting the output short.
        QVERIFY(!officeart::inflateLimited(deflated(data), 4999));
    }
};

QUILLARY_TEST_MAIN(SheetDrawingTest)
#include "sheet_drawing_test.moc"

#include "readers/xls/office_art.h"
#include "readers/xls/testing/biff_builder.h"
#include "readers/xls/xls_reader.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QtEndian>

#include <zlib.h>

using namespace quillary::readers::xls;
using namespace quillary::readers::xls::testing;
namespace model = quillary::model;
using model::DrawingKind;

namespace {

[[maybe_unused]] model::Result<model::Sheet> load(const QByteArray &file)
{
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    return readSheet(buffer, 0);
}

QString dump(const model::DrawingObject &o, int depth = 0)
{
    QString text = QStringLiteral("%1kind %2 from %3/%4+%5,%6 to %7/%8+%9,%10 fill %11 %12 line %13 %14 %15 rot %16 "
                                  "hidden %17 printed %18 pic %19 text '%20'\n")
                       .arg(QString(depth * 2, u' '))
                       .arg(int(o.kind))
                       .arg(o.anchor.from.column)
                       .arg(o.anchor.from.row)
                       .arg(o.anchor.from.dxTwips)
                       .arg(o.anchor.from.dyTwips)
                       .arg(o.anchor.to.column)
                       .arg(o.anchor.to.row)
                       .arg(o.anchor.to.dxTwips)
                       .arg(o.anchor.to.dyTwips)
                       .arg(o.fill.shown)
                       .arg(o.fill.colour, 6, 16)
                       .arg(o.line.shown)
                       .arg(o.line.colour, 6, 16)
                       .arg(o.line.widthPoints)
                       .arg(o.rotationDegrees)
                       .arg(o.hidden)
                       .arg(o.printed)
                       .arg(o.picture ? int(o.picture->encoding) : -1)
                       .arg(o.text ? o.text->text : QString());
    for (const auto &child : o.children)
        text += dump(child, depth + 1);
    return text;
}

} // namespace

class SheetDrawingTest : public QObject
{
    Q_OBJECT

private slots:
    void dumpFile()
    {
        const QString path =
            qEnvironmentVariable("DRAWING_DUMP", QStringLiteral(QUILLARY_TESTDATA_DIR "/drawing_shapes.xls"));
        const auto sheet = readSheet(path, 0);
        QVERIFY(sheet);
        for (const auto &o : sheet->drawing.objects)
            qInfo().noquote() << dump(o);
        qInfo() << sheet->drawing.notes;
    }
};

QUILLARY_TEST_MAIN(SheetDrawingTest)
#include "sheet_drawing_test.moc"

#include "app/main_window.h"

#include "app/event_guard.h"
#include "app/wrapping_button.h"
#include "components/grid_view/sheet_grid_widget.h"
#include "components/preview/document_preview.h"
#include "version/version.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

#include <cmath>

// The decoration lives in this static library's resources, which the linker
// would otherwise leave out.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace quillary::app {

namespace {

// Layout of the window, in twips.
constexpr int kClientWidth = 8175;
constexpr int kClientHeight = 7890;
constexpr int kButtonWidth = 950;
constexpr int kButtonHeight = 800;
constexpr int kPreviewLeft = 1560;
constexpr int kPreviewTop = 1200;

} // namespace

const char *const MainWindow::kStartupNotice =
    "Please close the file you are trying to convert. Quillary will not be able to convert any open files. "
    "When saving, do not use the same name as the source file. THIS WILL OVERWRITE THE SOURCE FILE. Please "
    "name your converted file <TestPDF/HTML> or something similar.";

MainWindow::MainWindow(WindowServices services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_html{services.colours, services.display}
    , m_decoration((initResources(), QPixmap(QStringLiteral(":/quillary/decoration.jpg"))))
    , m_chooser(services.dialogs)
    , m_renderer([this](quint32 handle) -> const components::Capturable * {
        return handle == m_grid->WindowHandle() ? &m_grid->core() : nullptr;
    })
{
    setObjectName(QStringLiteral("Form1"));
    // The window's fonts are classic Windows faces; Liberation Sans keeps their widths where they are missing.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), {QStringLiteral("Liberation Sans"),
                                                                 QStringLiteral("Arial"), QStringLiteral("Helvetica")});
    // The title bar shows the version; message boxes keep the plain name (user_messages.cpp).
    setWindowTitle(QStringLiteral("Quillary %1").arg(QLatin1StringView(kVersion)));
    QFont windowFont(QStringLiteral("MS Sans Serif"));
    windowFont.setPointSizeF(12);
    windowFont.setWeight(QFont::Bold);
    windowFont.setItalic(true);
    setFont(windowFont);
    resize(px(kClientWidth), px(kClientHeight, false));

    auto *command1 = addButton("Command1", QStringLiteral("Open Excel File"), 0);
    auto *next = addButton("btnnextsheet", QStringLiteral("Load Next Excel Sheet"), 960);
    auto *command2 = addButton("Command2", QStringLiteral("Save Excel File to PDF"), 1920);
    auto *command6 = addButton("Command6", QStringLiteral("Save Excel File to HTML"), 2880);
    auto *command5 = addButton("Command5", QStringLiteral("Open RTF File"), 3840);
    auto *command7 = addButton("Command7", QStringLiteral("Save RTF File as PDF"), 4680);
    auto *command3 = addButton("Command3", QStringLiteral("Load and Save Picture to PDF"), 5640);
    auto *command4 = addButton("Command4", QStringLiteral("Exit"), 6600);

    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("Picture1"));
    m_picture->setPixmap(m_decoration);
    m_picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_picture->setFocusPolicy(Qt::StrongFocus);
    m_picture->setGeometry(px(7800), px(-120, false), px(4335), px(7815, false));

    m_grid = new components::SheetGridWidget(this);
    m_grid->setObjectName(QStringLiteral("SheetGrid1"));
    m_grid->setGeometry(px(0), px(2520, false), px(7455), px(4095, false));
    m_grid->setFont(windowFont);
    m_grid->SetVisible(false);

    m_preview = new components::DocumentPreview(m_renderer, this);
    m_preview->setObjectName(QStringLiteral("vp"));
    m_preview->setGeometry(px(kPreviewLeft), px(kPreviewTop, false), px(500), px(500, false));
    m_preview->setVisible(false);

    // Focus order by tab index: Picture1, Command1, Command2, Command3,
    // Command4, btnnextsheet, Command6, SheetGrid1, vp, Command5, Command7.
    const QList<QWidget *> order{m_picture, command1, command2,  command3, command4, next,
                                 command6,  m_grid,   m_preview, command5, command7};
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);

    m_commands = std::make_unique<Commands>(
        CommandTargets{m_chooser, *m_grid, m_renderer, m_exporter, m_services.messages, *this, m_html});
    connectButton(command1, &Commands::OpenExcelFile);
    connectButton(next, &Commands::LoadNextExcelSheet);
    connectButton(command2, &Commands::SaveExcelFileToPdf);
    connectButton(command6, &Commands::SaveExcelFileToHtml);
    connectButton(command5, &Commands::OpenRtfFile);
    connectButton(command7, &Commands::SaveRtfFileAsPdf);
    connectButton(command3, &Commands::LoadAndSavePictureToPdf);
    connect(command4, &QPushButton::clicked, this, &QWidget::close);
    m_picture->setFocus();
}

MainWindow::~MainWindow() = default;

int MainWindow::px(int twips, bool horizontal) const
{
    const double factor = horizontal ? m_services.display.TwipsPerPixelX() : m_services.display.TwipsPerPixelY();
    return static_cast<int>(std::lround(twips / factor));
}

QPushButton *MainWindow::addButton(const char *name, const QString &caption, int left)
{
    auto *button = new WrappingButton(caption, this);
    button->setObjectName(QString::fromLatin1(name));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    button->setFont(font);
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setGeometry(px(left), px(0, false), px(kButtonWidth), px(kButtonHeight, false));
    return button;
}

void MainWindow::connectButton(QPushButton *button, void (Commands::*command)())
{
    connect(button, &QPushButton::clicked, this,
            [this, command] { runHandler(m_services.messages, [this, command] { (m_commands.get()->*command)(); }); });
}

QPushButton *MainWindow::button(const QString &name) const
{
    return findChild<QPushButton *>(name);
}

bool MainWindow::load()
{
    return runHandler(m_services.messages, [this] {
        m_services.messages.ShowMessage(QString::fromUtf8(kStartupNotice));
        m_grid->SetStartSettingA(0);
        m_grid->SetStartSettingB(3);
    });
}

bool MainWindow::PreviewVisible() const
{
    return !m_preview->isHidden();
}
void MainWindow::SetPreviewVisible(bool visible)
{
    m_preview->setVisible(visible);
}
bool MainWindow::NextSheetEnabled() const
{
    return button(QStringLiteral("btnnextsheet"))->isEnabled();
}
void MainWindow::SetNextSheetEnabled(bool enabled)
{
    button(QStringLiteral("btnnextsheet"))->setEnabled(enabled);
}

void MainWindow::SetWaitPointer(bool wait)
{
    if (wait)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

void MainWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_decoration);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitPreview();
}

void MainWindow::fitPreview()
{
    // The preview keeps its top-left corner and leaves a margin of its left
    // edge to the right and below; a window too small for it leaves it as it was.
    const double tppX = m_services.display.TwipsPerPixelX();
    const double tppY = m_services.display.TwipsPerPixelY();
    const double widthTwips = width() * tppX;
    const double heightTwips = height() * tppY;
    const double newWidth = widthTwips - 2.0 * kPreviewLeft;
    const double newHeight = heightTwips - kPreviewLeft - kPreviewTop;
    if (newWidth < 0 || newHeight < 0 || isMinimized())
        return;
    m_preview->setGeometry(px(kPreviewLeft), px(kPreviewTop, false), px(static_cast<int>(std::lround(newWidth))),
                           px(static_cast<int>(std::lround(newHeight)), false));
}

} // namespace quillary::app

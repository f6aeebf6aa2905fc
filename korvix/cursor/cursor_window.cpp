/*
 * Builds the cursor editor window with Qt and ties it to CursorEditor. The grid view, tool icons
 * and colour panels are ImageControl and ColourPanel widgets that pass mouse positions and clicks
 * to TForm3's handlers through std::function members. The grid handlers feed the editor and
 * repaint the 289-pixel grid from its pattern with PaintGrid. Export packs the pattern into
 * cursorBuffer, lists its text in the memo and saves it through the shared output-file choice;
 * Import reads the memo back into cursorBuffer and the pattern. BuildLayout must run before any
 * handler or PaintGrid, since it creates every widget they touch.
 */
#include "korvix/cursor/cursor_window.h"

#include "korvix/picture/output_file.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>


using korvix::cursor::kCellPitch;
using korvix::cursor::kGridPixels;
using korvix::cursor::Tool;
using platform::ui::Q;
using platform::ui::U8;

namespace {

// Opaque grey of the grid lines and of the icon background, written directly into RGB32 pixels.
constexpr QRgb kGridGrey = 0xFF777777;
constexpr QSize kIconSize(60, 34);

// Passes an event's position, rounded to whole control pixels, to the handler only when one is
// set, running it through platform::ui::Guarded with the control as owner.
void Call(QWidget* owner, const std::function<void(int, int)>& handler, const QMouseEvent* event) {
    if (handler) {
        const QPoint at = event->position().toPoint();
        platform::ui::Guarded(owner, [&] { handler(at.x(), at.y()); });
    }
}

// A tool icon: the grid's grey with the tool's picture in white.
QImage ToolIcon(Tool tool) {
    QImage icon(kIconSize, QImage::Format_RGB32);
    icon.fill(kGridGrey);
    const int w = icon.width();
    const int h = icon.height();
    QPainter painter(&icon);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::NoBrush);
    // The box from (5, 5) to (w - 5, h - 5), its right and bottom edges excluded.
    const QRect box(5, 5, w - 10, h - 10);
    switch (tool) {
    // With a one-pixel pen, drawRect and drawEllipse cover one pixel more than the rectangle's
    // size. Shrinking the box by one puts the right and bottom outline at w - 6 and h - 6, where
    // the line also ends.
    case Tool::Rectangle: painter.drawRect(box.adjusted(0, 0, -1, -1)); break;
    case Tool::Circle: painter.drawEllipse(box.adjusted(0, 0, -1, -1)); break;
    case Tool::Line: painter.drawLine(5, 16, w - 6, 16); break;
    case Tool::Dot:
        // The painter is ended before setPixel writes the image; the four pixels form a 2 x 2 dot
        // near the middle of the 60 x 34 icon.
        painter.end();
        for (const QPoint p : {QPoint(30, 16), QPoint(31, 16), QPoint(30, 17), QPoint(31, 17)}) {
            icon.setPixel(p, 0xFFFFFFFF);
        }
        break;
    }
    return icon;
}

// The label is created without a parent; adding it to a layout gives it one.
QLabel* Caption(const char* utf8) { return new QLabel(QString::fromUtf8(utf8)); }

}  // namespace

ImageControl::ImageControl(QSize size, QWidget* parent) : QWidget(parent) { setFixedSize(size); }

void ImageControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, picture);
}

void ImageControl::mousePressEvent(QMouseEvent* event) { Call(this, onMouseDown, event); }

void ImageControl::mouseMoveEvent(QMouseEvent* event) { Call(this, onMouseMove, event); }

// The release is always reported to onMouseUp. onClick follows only if the pointer is still over
// the control, so a press dragged off and released elsewhere is not a click.
void ImageControl::mouseReleaseEvent(QMouseEvent* event) {
    Call(this, onMouseUp, event);
    if (onClick && rect().contains(event->position().toPoint())) {
        platform::ui::Guarded(this, onClick);
    }
}

ColourPanel::ColourPanel(QColor colour, QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    // Auto-fill paints the background from the palette's Window role, which SetColour sets, so the
    // panel shows its colour.
    setAutoFillBackground(true);
    setFixedSize(48, 22);
    SetColour(colour);
}

void ColourPanel::SetColour(QColor colour) {
    colour_ = colour;
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    setPalette(p);
}

void ColourPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (onClick && rect().contains(event->position().toPoint())) {
        platform::ui::Guarded(this, onClick);
    }
}

// Only the low two bits choose the colour, so any byte maps to one of four; code 3 reaches the
// default branch.
QColor TForm3::CodeColour(uint8_t code) {
    switch (code & 3) {
    case korvix::cursor::kCode0: return QColor(255, 0, 0);
    case korvix::cursor::kCode1: return QColor(0, 128, 128);
    case korvix::cursor::kCode2: return QColor(255, 255, 255);
    default: return QColor(0, 0, 0);
    }
}

// BuildLayout has to come first, because clearing the memo, PaintGrid and the copy into Image6 all
// use widgets it creates. Image6 starts with the dot icon, matching the editor's initial Dot tool.
TForm3::TForm3(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Cursor tool"));
    BuildLayout();
    SaveDialog1.title = QStringLiteral("Save As");
    Memo1->clear();
    PaintGrid();
    Image6->picture = Image5->picture;
    platform::ui::CenterOnScreen(this);
}

QGroupBox* TForm3::BuildPenGroup() {
    GroupBoxPen = new QGroupBox(QStringLiteral("Pen Color"));
    auto* grid = new QGridLayout(GroupBoxPen);
    const struct {
        const char* label;
        ColourPanel** panel;
        void (TForm3::*click)();
    } panels[] = {
        {"Color 0:  ", &Panel1, &TForm3::Panel1Click},
        {"Color 1:  ", &Panel2, &TForm3::Panel2Click},
        {"Black Color:  ", &Panel3, &TForm3::Panel3Click},
        {"INV Black Color:", &Panel4, &TForm3::Panel4Click},
    };
    // The row number doubles as the colour code. Rows 0 to 3 show the colours of codes 0 to 3, the
    // same codes the Panel1 to Panel4 handlers set as pen.
    int row = 0;
    for (const auto& p : panels) {
        *p.panel = new ColourPanel(CodeColour(static_cast<uint8_t>(row)));
        (*p.panel)->onClick = [this, click = p.click] { (this->*click)(); };
        grid->addWidget(Caption(p.label), row, 0, Qt::AlignRight);
        grid->addWidget(*p.panel, row, 1);
        ++row;
    }
    // Panel5 mirrors the current pen and changes only through SetPen; it gets no click handler.
    Panel5 = new ColourPanel(CodeColour(editor.pen()));
    grid->addWidget(Caption("Pen Color:  "), row, 0, Qt::AlignRight);
    grid->addWidget(Panel5, row, 1);
    return GroupBoxPen;
}

QGroupBox* TForm3::BuildFunctionGroup() {
    GroupBoxFunction = new QGroupBox(QStringLiteral("Pen Function"));
    auto* grid = new QGridLayout(GroupBoxFunction);
    const struct {
        const char* label;
        ImageControl** image;
        Tool tool;
        void (TForm3::*click)();
    } icons[] = {
        {"Dot：  ", &Image5, Tool::Dot, &TForm3::Image5Click},
        {"Line:    ", &Image4, Tool::Line, &TForm3::Image4Click},
        {"Circle:   ", &Image3, Tool::Circle, &TForm3::Image3Click},
        {"Rectang：  ", &Image2, Tool::Rectangle, &TForm3::Image2Click},
    };
    int row = 0;
    for (const auto& icon : icons) {
        *icon.image = new ImageControl(kIconSize);
        (*icon.image)->picture = ToolIcon(icon.tool);
        (*icon.image)->onClick = [this, click = icon.click] { (this->*click)(); };
        grid->addWidget(Caption(icon.label), row, 0, Qt::AlignRight);
        grid->addWidget(*icon.image, row, 1);
        ++row;
    }
    // Image6 gets no picture here; the constructor and SelectTool copy one into it.
    Image6 = new ImageControl(kIconSize);
    grid->addWidget(Caption("Pen：   "), row, 0, Qt::AlignRight);
    grid->addWidget(Image6, row, 1);
    return GroupBoxFunction;
}

void TForm3::BuildLayout() {
    Image1 = new ImageControl(QSize(kGridPixels, kGridPixels));
    // The image's pixels are undefined until the constructor's first PaintGrid fills them.
    Image1->picture = QImage(kGridPixels, kGridPixels, QImage::Format_RGB32);
    Image1->onMouseDown = [this](int x, int y) { Image1MouseDown(x, y); };
    Image1->onMouseMove = [this](int x, int y) { Image1MouseMove(x, y); };
    Image1->onMouseUp = [this](int x, int y) { Image1MouseUp(x, y); };

    Button1 = new QPushButton(QStringLiteral("Export"));
    Button2 = new QPushButton(QStringLiteral("Import"));
    Button3 = new QPushButton(QStringLiteral("Clear"));
    Button4 = new QPushButton(QStringLiteral("Close"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {Button1, Button2, Button3, Button4}) {
        buttons->addWidget(button);
    }

    auto* tools = new QVBoxLayout;
    tools->addWidget(BuildPenGroup());
    tools->addWidget(BuildFunctionGroup());
    tools->addStretch();

    auto* drawing = new QHBoxLayout;
    drawing->addWidget(Image1, 0, Qt::AlignTop);
    drawing->addLayout(tools);

    GroupBoxData = new QGroupBox(QStringLiteral("Data"));
    Memo1 = new QPlainTextEdit(QStringLiteral("Memo1"));
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Wide enough for a whole line of the hexadecimal text.
    const int lineWidth = Memo1->fontMetrics().horizontalAdvance(QString(80, QLatin1Char('0')));
    Memo1->setMinimumWidth(lineWidth + 2 * Memo1->frameWidth() + 32);
    auto* dataColumn = new QVBoxLayout(GroupBoxData);
    dataColumn->addWidget(Memo1);

    auto* column = new QVBoxLayout(this);
    column->addLayout(drawing);
    column->addLayout(buttons);
    column->addWidget(GroupBoxData, 1);
    resize(sizeHint().width(), 660);

    platform::ui::Connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
    platform::ui::Connect(Button2, &QPushButton::clicked, this, &TForm3::Button2Click);
    platform::ui::Connect(Button3, &QPushButton::clicked, this, &TForm3::Button3Click);
    platform::ui::Connect(Button4, &QPushButton::clicked, this, &TForm3::Button4Click);
}

void TForm3::PaintGrid() {
    QImage& grid = Image1->picture;
    const korvix::cursor::Pattern& pattern = editor.pattern();
    // The four colours are looked up once, not for each of the 289 x 289 pixels.
    QRgb codeColours[4];
    for (uint8_t code = 0; code < 4; ++code) {
        codeColours[code] = CodeColour(code).rgb();
    }
    for (int py = 0; py < kGridPixels; ++py) {
        // Format_RGB32 stores one QRgb per pixel, so a scan line can be written as an array.
        auto* line = reinterpret_cast<QRgb*>(grid.scanLine(py));
        // Rows and columns divisible by 9 (0, 9, ..., 288) are grid lines, 33 each way. Every
        // other pixel takes its cell's colour: pixel 14 lies in cell 1. Pixel 288, which would be
        // cell 32, is always grey and never read from the pattern.
        const bool gridRow = py % kCellPitch == 0;
        for (int px = 0; px < kGridPixels; ++px) {
            line[px] = gridRow || px % kCellPitch == 0
                           ? kGridGrey
                           : codeColours[pattern.At(px / kCellPitch, py / kCellPitch)];
        }
    }
    // The image is already changed; update only schedules the repaint of the grid view.
    Image1->update();
}

void TForm3::SetPen(uint8_t code) {
    // The editor and CodeColour both keep only the low two bits, so the pen and the panel's colour
    // agree for any code.
    editor.SetPen(code);
    Panel5->SetColour(CodeColour(code));
}

void TForm3::Panel1Click() { SetPen(korvix::cursor::kCode0); }
void TForm3::Panel2Click() { SetPen(korvix::cursor::kCode1); }
void TForm3::Panel3Click() { SetPen(korvix::cursor::kCode2); }
void TForm3::Panel4Click() { SetPen(korvix::cursor::kCode3); }

void TForm3::SelectTool(Tool tool, const ImageControl* icon) {
    editor.SelectTool(tool);
    Image6->picture = icon->picture;
    Image6->update();
}

void TForm3::Image5Click() { SelectTool(Tool::Dot, Image5); }
void TForm3::Image4Click() { SelectTool(Tool::Line, Image4); }
void TForm3::Image3Click() { SelectTool(Tool::Circle, Image3); }
void TForm3::Image2Click() { SelectTool(Tool::Rectangle, Image2); }

void TForm3::Image1MouseDown(int x, int y) {
    editor.MouseDown(x, y);
    PaintGrid();
}

void TForm3::Image1MouseMove(int x, int y) {
    // Only a drag in progress can change the pattern on a move, so other moves, including those
    // after a dot press, trigger no repaint.
    if (editor.drawing()) {
        editor.MouseMove(x, y);
        PaintGrid();
    }
}

void TForm3::Image1MouseUp(int x, int y) {
    // drawing is read before MouseUp because MouseUp ends the drag; afterwards it would read false
    // even when a shape was just drawn.
    const bool drawing = editor.drawing();
    editor.MouseUp(x, y);
    if (drawing) {
        PaintGrid();
    }
}

void TForm3::Button3Click() {
    editor.Clear();
    PaintGrid();
}

void TForm3::Button4Click() { close(); }

void TForm3::Button1Click() {
    // cursorBuffer holds the packed bytes, so SaveCursorBin writes exactly what the memo shows.
    cursorBuffer = korvix::cursor::PackCursorBin(editor.pattern());
    QStringList lines;
    for (const std::string& line : korvix::cursor::CursorBinText(cursorBuffer)) {
        lines << Q(line);
    }
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
    SaveCursorBin();
}

void TForm3::SaveCursorBin() {
    using namespace korvix::picture;
    SaveDialog1.fileName = Q(korvix::cursor::kCursorProposedName);
    SaveDialog1.filter = Q(korvix::picture::kOutputFilter);
    // The output-file choice of the converters: cancel shows nothing, an empty name "Error file's
    // name", ".bin" appended when the file name lacks it. Its start message is not shown here.
    const bool accepted = SaveDialog1.Execute(this);
    OutputFile output;
    const OutputResult choice = output.ChooseOutputFile(accepted, U8(SaveDialog1.fileName));
    // A cancelled dialog returns silently; any other failed choice shows its message and writes
    // nothing.
    if (choice.code == kOutputCancelled) {
        return;
    }
    if (choice.code != kOutputOk) {
        platform::ui::ShowMessage(choice.message);
        return;
    }
    // Let the dialog close before the file is opened.
    platform::ui::ProcessMessages();
    QThread::msleep(50);
    // The write's own result message is shown whether the write succeeded or failed.
    platform::ui::ShowMessage(korvix::cursor::WriteCursorBin(output.Path(), cursorBuffer).message);
}

void TForm3::Button2Click() {
    // The memo's UTF-8 text goes through platform::Utf8ToAnsi before the scan. The unpacked bytes
    // then replace the whole pattern, while tool and pen stay.
    cursorBuffer = korvix::cursor::ReadCursorText(platform::Utf8ToAnsi(U8(Memo1->toPlainText())));
    editor.SetPattern(korvix::cursor::UnpackCursorBin(cursorBuffer));
    PaintGrid();
}

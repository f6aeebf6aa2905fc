// Cursor editor window: a 32 x 32 pattern in four colours drawn on a magnified grid with a dot,
// line, circle or rectangle tool; "Export" writes it as the cursor bin and shows its hexadecimal
// text, "Import" paints the pattern from the text in the memo. Close only hides the window.
#pragma once

#include "korvix/cursor/cursor_bin.h"
#include "korvix/cursor/cursor_pattern.h"
#include "platform/ui/file_dialog.h"

#include <QColor>
#include <QFrame>
#include <QImage>
#include <QWidget>

#include <functional>

class QGroupBox;
class QPlainTextEdit;
class QPushButton;

// An image control: shows its picture unscaled at the top left and reports every mouse button's
// presses, moves and releases in its own pixels. While a button is held the moves keep coming,
// also from outside the control.
class ImageControl : public QWidget {
public:
    explicit ImageControl(QSize size, QWidget* parent = nullptr);

    QImage picture;
    std::function<void(int x, int y)> onMouseDown;
    std::function<void(int x, int y)> onMouseMove;
    std::function<void(int x, int y)> onMouseUp;
    std::function<void()> onClick;  // a release over the control

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// A panel in one colour that reports clicks.
class ColourPanel : public QFrame {
public:
    explicit ColourPanel(QColor colour, QWidget* parent = nullptr);

    QColor Colour() const { return colour_; }
    void SetColour(QColor colour);
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor colour_;
};

class TForm3 : public QWidget {
public:
    explicit TForm3(QWidget* parent = nullptr);

    // The colour panels set the pen colour.
    void Panel1Click();
    void Panel2Click();
    void Panel3Click();
    void Panel4Click();
    // The tool icons select a tool and show its icon in Image6.
    void Image5Click();
    void Image4Click();
    void Image3Click();
    void Image2Click();
    void Image1MouseDown(int x, int y);
    void Image1MouseMove(int x, int y);
    void Image1MouseUp(int x, int y);
    // "Export": packs the pattern, shows its text and saves the cursor bin.
    void Button1Click();
    // "Import": paints the pattern from the memo's text.
    void Button2Click();
    // "Clear": every cell white (code 2); tool, pen and memo stay.
    void Button3Click();
    // "Close": hides the window; pattern, tool and pen stay.
    void Button4Click();

    // The colour each code is shown in.
    static QColor CodeColour(uint8_t code);

    ImageControl* Image1 = nullptr;  // the grid view
    ImageControl* Image2 = nullptr;  // rectangle icon
    ImageControl* Image3 = nullptr;  // circle icon
    ImageControl* Image4 = nullptr;  // line icon
    ImageControl* Image5 = nullptr;  // dot icon
    ImageControl* Image6 = nullptr;  // the current tool's icon
    ColourPanel* Panel1 = nullptr;
    ColourPanel* Panel2 = nullptr;
    ColourPanel* Panel3 = nullptr;
    ColourPanel* Panel4 = nullptr;
    ColourPanel* Panel5 = nullptr;  // the pen colour
    QGroupBox* GroupBoxPen = nullptr;       // "Pen Color"
    QGroupBox* GroupBoxFunction = nullptr;  // "Pen Function"
    QGroupBox* GroupBoxData = nullptr;      // "Data"
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* Button1 = nullptr;  // "Export"
    QPushButton* Button2 = nullptr;  // "Import"
    QPushButton* Button3 = nullptr;  // "Clear"
    QPushButton* Button4 = nullptr;  // "Close"

    // The save dialog of the cursor bin; tests answer it through its responder.
    platform::ui::FileDialog SaveDialog1{platform::ui::FileDialog::Kind::Save};

    korvix::cursor::CursorEditor editor;
    // Filled by every "Export" and "Import".
    korvix::cursor::CursorBin cursorBuffer{};

private:
    QGroupBox* BuildPenGroup();
    QGroupBox* BuildFunctionGroup();
    void BuildLayout();
    void SelectTool(korvix::cursor::Tool tool, const ImageControl* icon);
    void SetPen(uint8_t code);
    // Paints the grid view from the pattern: cells in their colours between grey grid lines.
    void PaintGrid();
    void SaveCursorBin();
};

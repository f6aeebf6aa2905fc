// The cursor pattern: 32 x 32 cells of two-bit colour codes, the shapes the drawing tools put on
// it, and the editor state that turns mouse positions on the magnified grid into drawing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvix::cursor {

inline constexpr int kCells = 32;                       // columns and rows of the pattern
inline constexpr int kCellPitch = 9;                    // grid pixels per cell, its grid line included
inline constexpr int kGridPixels = kCells * kCellPitch + 1;  // 289: the grid view's width and height

// Colour codes as the module reads them; code 2 is the colour of a cleared pattern and the fill of
// circles and rectangles.
inline constexpr uint8_t kCode0 = 0;
inline constexpr uint8_t kCode1 = 1;
inline constexpr uint8_t kCode2 = 2;
inline constexpr uint8_t kCode3 = 3;
inline constexpr uint8_t kClearCode = kCode2;

struct Cell {
    int x = 0;
    int y = 0;
    bool operator==(const Cell&) const = default;
};

class Pattern {
public:
    explicit Pattern(uint8_t code = kClearCode) { Fill(code); }

    static bool Contains(int x, int y) { return x >= 0 && x < kCells && y >= 0 && y < kCells; }
    // The code of a cell inside the pattern.
    uint8_t At(int x, int y) const { return cells_[static_cast<size_t>(y * kCells + x)]; }
    // Cells outside the pattern are dropped; the code keeps its low two bits.
    void Set(int x, int y, uint8_t code) {
        if (Contains(x, y)) {
            cells_[static_cast<size_t>(y * kCells + x)] = code & 3;
        }
    }
    void Fill(uint8_t code) { cells_.fill(code & 3); }
    bool operator==(const Pattern&) const = default;

private:
    std::array<uint8_t, kCells * kCells> cells_{};
};

// The cell column (or row) under a grid-view pixel: integer division truncating toward zero, so
// pixel 288 is column 32, outside the pattern.
inline int CellOfPixel(int pixel) { return pixel / kCellPitch; }

// A line from `from` towards `to`, the end cell itself not drawn; from a cell to itself nothing.
void DrawLine(Pattern& pattern, Cell from, Cell to, uint8_t pen);
// The box of a rectangle or ellipse spans from the smaller to the larger corner in each axis, the
// larger one excluded, whichever way it was dragged: the outline in the pen code, every cell
// inside it filled with `fill`. An empty box draws nothing; what lies outside the pattern is dropped.
void DrawRectangle(Pattern& pattern, Cell a, Cell b, uint8_t pen, uint8_t fill);
void DrawEllipse(Pattern& pattern, Cell a, Cell b, uint8_t pen, uint8_t fill);

enum class Tool { Dot, Line, Circle, Rectangle };

// The drawing state of the editor window. Mouse positions are grid-view pixels and may lie outside
// the grid while a shape is dragged. Only the newest shape of a drag stands: every move redraws it
// over the snapshot taken when the button went down.
class CursorEditor {
public:
    const Pattern& pattern() const { return pattern_; }
    // Replaces the whole pattern (an import).
    void SetPattern(const Pattern& pattern) { pattern_ = pattern; }
    Tool tool() const { return tool_; }
    void SelectTool(Tool tool) { tool_ = tool; }
    uint8_t pen() const { return pen_; }
    void SetPen(uint8_t code) { pen_ = code & 3; }
    bool drawing() const { return drawing_; }

    // Any mouse button: the dot tool paints the cell under the pointer; a shape tool starts a drag.
    void MouseDown(int x, int y);
    // While a drag is on: the shape from the start cell to the cell under the pointer.
    void MouseMove(int x, int y);
    // Draws the drag's last shape and ends the drag.
    void MouseUp(int x, int y);
    // Every cell back to code 2; tool and pen stay.
    void Clear() { pattern_.Fill(kClearCode); }

private:
    void DrawShapeTo(int x, int y);

    Pattern pattern_;
    Pattern snapshot_;
    Tool tool_ = Tool::Dot;
    uint8_t pen_ = kCode0;
    bool drawing_ = false;
    Cell start_;
};

}  // namespace korvix::cursor

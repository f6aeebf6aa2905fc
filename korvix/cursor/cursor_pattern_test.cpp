/*
 * Runs the cursor editor through scripted mouse events and checks the pattern cell by cell. Each
 * table case builds a fresh CursorEditor over a background pattern with optional preset cells. It
 * replays Down, Move and Up events given in grid-view pixels. It then compares all 1024 cells with
 * a picture of digit rows placed at an origin. Further tests follow one drag step by step, push
 * the pointer to the int limits, check Clear, and check DrawEllipse only by properties of its box,
 * not by an exact outline.
 */
#include "korvix/cursor/cursor_pattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace korvix::cursor {
namespace {

// The grid-view pixel at the middle of a cell.
constexpr int Px(int cell) { return kCellPitch * cell + 5; }

enum class Kind { Down, Move, Up };
// One scripted mouse event, in grid-view pixels; the case loop hands it to MouseDown, MouseMove or
// MouseUp by its kind.
struct Event {
    Kind kind;
    int x;
    int y;
};
// A cell written into the start pattern before any event, to show that a shape's fill overwrites
// what was there.
struct Preset {
    Cell cell;
    uint8_t code;
};

// Digits are codes, "." the background; every cell the picture does not show keeps the background.
void ExpectPicture(const Pattern& pattern, uint8_t background, Cell origin, const std::vector<std::string>& rows,
                   const std::string& name) {
    // A picture row sits at y = origin.y + its index, and an empty or short row leaves the rest at
    // the background. Example: origin (29, 29) with rows {"", "", "..3"} expects code 3 only at
    // cell (31, 31).
    for (int y = 0; y < kCells; ++y) {
        for (int x = 0; x < kCells; ++x) {
            const int rx = x - origin.x;
            const int ry = y - origin.y;
            char want = '.';
            if (ry >= 0 && ry < static_cast<int>(rows.size()) && rx >= 0 && rx < static_cast<int>(rows[ry].size())) {
                want = rows[ry][rx];
            }
            const int expected = want == '.' ? background : want - '0';
            ASSERT_EQ(pattern.At(x, y), expected) << name << " at cell (" << x << ", " << y << ")";
        }
    }
}

TEST(CursorEditorTest, ToolsDrawTheirShapesFromTheDrag) {
    struct Case {
        const char* name;
        Tool tool;
        uint8_t pen;
        uint8_t background;
        std::vector<Preset> preset;
        std::vector<Event> events;
        Cell origin;
        std::vector<std::string> picture;
    };
    // Pixels map to cells by division by 9. Px(4) - 4 = 37 and Px(4) + 3 = 44 both fall in cell 4,
    // so those drags stay in one cell and draw nothing. In the off-grid rectangle, -100 gives cell
    // -11 and 400 gives cell 44, so the box runs from 28 to 43. Only its top and left edges and a
    // 3 x 3 fill land in the pattern.
    const std::vector<Case> cases = {
        {"rectangle (2,2)-(5,5)", Tool::Rectangle, kCode0, kCode1, {},
         {{Kind::Down, Px(2), Px(2)}, {Kind::Move, Px(4), Px(3)}, {Kind::Up, Px(5), Px(5)}},
         {0, 0}, {"", "", "..000", "..020", "..000"}},
        {"rectangle dragged back (5,5)-(2,2)", Tool::Rectangle, kCode0, kCode1, {},
         {{Kind::Down, Px(5), Px(5)}, {Kind::Up, Px(2), Px(2)}},
         {0, 0}, {"", "", "..000", "..020", "..000"}},
        {"rectangle within its cell", Tool::Rectangle, kCode3, kCode1, {},
         {{Kind::Down, Px(4) - 4, Px(4) - 4}, {Kind::Up, Px(4) + 3, Px(4) + 3}}, {0, 0}, {}},
        {"circle within its cell", Tool::Circle, kCode3, kCode1, {},
         {{Kind::Down, Px(4), Px(4)}, {Kind::Up, Px(4), Px(4)}}, {0, 0}, {}},
        {"line within its cell", Tool::Line, kCode3, kCode1, {},
         {{Kind::Down, Px(4), Px(4)}, {Kind::Up, Px(4) + 2, Px(4)}}, {0, 0}, {}},
        {"rectangle one cell wide", Tool::Rectangle, kCode3, kCode1, {},
         {{Kind::Down, Px(1), Px(1)}, {Kind::Up, Px(2), Px(4)}}, {0, 0}, {"", ".3", ".3", ".3"}},
        {"line without its end cell", Tool::Line, kCode0, kCode1, {},
         {{Kind::Down, Px(1), Px(1)}, {Kind::Up, Px(5), Px(1)}}, {0, 0}, {"", ".0000"}},
        {"diagonal line", Tool::Line, kCode3, kCode1, {},
         {{Kind::Down, Px(0), Px(0)}, {Kind::Up, Px(3), Px(3)}}, {0, 0}, {"3", ".3", "..3"}},
        {"line upwards", Tool::Line, kCode3, kCode0, {},
         {{Kind::Down, Px(2), Px(5)}, {Kind::Up, Px(2), Px(1)}}, {0, 0}, {"", "", "..3", "..3", "..3", "..3"}},
        {"only the last of several moves stands", Tool::Rectangle, kCode0, kCode1, {},
         {{Kind::Down, Px(1), Px(1)},
          {Kind::Move, Px(6), Px(6)},
          {Kind::Move, Px(4), Px(7)},
          {Kind::Up, Px(3), Px(3)}},
         {0, 0}, {"", ".00", ".00"}},
        {"fill over codes 0, 1 and 3", Tool::Rectangle, kCode1, kCode0, {{{2, 2}, kCode3}, {{3, 3}, kCode1}},
         {{Kind::Down, Px(1), Px(1)}, {Kind::Up, Px(5), Px(5)}},
         {0, 0}, {"", ".1111", ".1221", ".1221", ".1111"}},
        {"click at pixel 288 paints nothing", Tool::Dot, kCode3, kCode0, {},
         {{Kind::Down, 288, Px(5)}, {Kind::Up, 288, Px(5)}, {Kind::Down, Px(5), 288}, {Kind::Down, 287, 287}},
         {29, 29}, {"", "", "..3"}},
        {"dot paints only its first cell", Tool::Dot, kCode3, kCode0, {},
         {{Kind::Down, Px(2), Px(2)}, {Kind::Move, Px(3), Px(2)}, {Kind::Move, Px(6), Px(6)}, {Kind::Up, Px(6), Px(6)}},
         {0, 0}, {"", "", "..3"}},
        {"rectangle dragged off the grid", Tool::Rectangle, kCode3, kCode0, {},
         {{Kind::Down, Px(28), Px(28)}, {Kind::Move, -100, -100}, {Kind::Up, 400, 400}},
         {27, 27}, {"", ".3333", ".3222", ".3222", ".3222"}},
        // -40 div 9 is -4 (truncating toward zero): the cells 3 to 0 are drawn, -1 to -3 dropped.
        {"line ending left of the grid", Tool::Line, kCode0, kCode1, {},
         {{Kind::Down, Px(3), Px(3)}, {Kind::Move, Px(3), 1000}, {Kind::Up, -40, Px(3)}},
         {0, 0}, {"", "", "", "0000"}},
    };
    // A fresh editor per case keeps tool, pen and drag state out of the next case. SetPattern
    // replaces the default all-code-2 pattern, so shapes draw over the case's background and
    // presets.
    for (const Case& c : cases) {
        CursorEditor editor;
        Pattern start(c.background);
        for (const Preset& p : c.preset) {
            start.Set(p.cell.x, p.cell.y, p.code);
        }
        editor.SetPattern(start);
        editor.SelectTool(c.tool);
        editor.SetPen(c.pen);
        for (const Event& e : c.events) {
            if (e.kind == Kind::Down) {
                editor.MouseDown(e.x, e.y);
            } else if (e.kind == Kind::Move) {
                editor.MouseMove(e.x, e.y);
            } else {
                editor.MouseUp(e.x, e.y);
            }
        }
        // This holds even for the pixel-288 case, whose last event is a dot MouseDown without a
        // release: the dot tool paints without starting a drag.
        EXPECT_FALSE(editor.drawing()) << c.name;
        ExpectPicture(editor.pattern(), c.background, c.origin, c.picture, c.name);
    }
}

TEST(CursorEditorTest, DragShowsTheShapeWhileMovingAndEndsOnRelease) {
    CursorEditor editor;
    editor.SelectTool(Tool::Line);
    editor.SetPen(kCode3);
    editor.MouseDown(Px(0), Px(0));
    EXPECT_TRUE(editor.drawing());
    EXPECT_EQ(editor.pattern(), Pattern());  // nothing until the pointer moves
    editor.MouseMove(Px(2), Px(0));
    // The line runs from (0,0) towards (2,0) with its end cell left out, so (1,0) is in the pen.
    EXPECT_EQ(editor.pattern().At(1, 0), kCode3);
    editor.MouseUp(Px(0), Px(2));
    EXPECT_FALSE(editor.drawing());
    // The release redraws over the snapshot taken at MouseDown, so the move's horizontal line is
    // gone and only the vertical line to (0,2) remains.
    EXPECT_EQ(editor.pattern().At(1, 0), kClearCode);
    EXPECT_EQ(editor.pattern().At(0, 1), kCode3);
    // Moves and releases without a drag change nothing.
    const Pattern drawn = editor.pattern();
    editor.MouseMove(Px(9), Px(9));
    editor.MouseUp(Px(9), Px(9));
    EXPECT_EQ(editor.pattern(), drawn);
}

TEST(CursorEditorTest, PointerFarOutsideTheGridDrawsOnlyTheCellsInside) {
    CursorEditor editor;
    editor.SelectTool(Tool::Line);
    editor.SetPattern(Pattern(kCode0));
    editor.SetPen(kCode3);
    editor.MouseDown(0, 0);
    // INT_MAX / 9 is a cell far down the diagonal; the check below allows the pen only on the 32
    // diagonal cells inside the pattern.
    editor.MouseUp(INT_MAX, INT_MAX);
    for (int y = 0; y < kCells; ++y) {
        for (int x = 0; x < kCells; ++x) {
            ASSERT_EQ(editor.pattern().At(x, y), x == y ? kCode3 : kCode0) << x << ", " << y;
        }
    }
    editor.SelectTool(Tool::Circle);
    // From cell INT_MIN / 9 to INT_MAX / 9, the whole pattern lies inside the box. The code-0
    // background left by SetPattern makes the code-2 fill visible at (16,16).
    editor.MouseDown(INT_MIN, INT_MIN);
    editor.MouseUp(INT_MAX, INT_MAX);
    EXPECT_EQ(editor.pattern().At(16, 16), kClearCode);  // the middle of a huge ellipse is filled
}

TEST(CursorEditorTest, ClearWhitensEveryCellAndKeepsToolAndPen) {
    CursorEditor editor;
    editor.SelectTool(Tool::Circle);
    editor.SetPen(kCode1);
    editor.SetPattern(Pattern(kCode3));
    editor.Clear();
    EXPECT_EQ(editor.pattern(), Pattern(kClearCode));
    EXPECT_EQ(editor.tool(), Tool::Circle);
    EXPECT_EQ(editor.pen(), kCode1);
}

// The ellipse's exact outline is a drawing choice; what must hold is its box, its symmetry, a
// closed outline in the pen and code 2 inside.
TEST(DrawEllipseTest, OutlinesAndFillsWithinTheBox) {
    struct Case {
        Cell a;
        Cell b;
    };
    // The cases are: a plain box, a drag back to the smaller corner ((20,12) to (3,5) gives x 3 to
    // 19, y 5 to 11), a box one cell wide, and a 2 x 2 box.
    for (const Case& c : {Case{{0, 0}, {9, 9}}, Case{{20, 12}, {3, 5}}, Case{{10, 2}, {11, 30}}, Case{{4, 4}, {6, 6}}}) {
        Pattern pattern(kCode0);
        DrawEllipse(pattern, c.a, c.b, kCode3, kClearCode);
        const int left = std::min(c.a.x, c.b.x), right = std::max(c.a.x, c.b.x);
        const int top = std::min(c.a.y, c.b.y), bottom = std::max(c.a.y, c.b.y);
        const std::string name = std::to_string(left) + "," + std::to_string(top);
        // Cells beyond the pattern read as code 0, so a fill cell on the pattern's edge counts as
        // having an open neighbour.
        auto at = [&](int x, int y) { return Pattern::Contains(x, y) ? pattern.At(x, y) : kCode0; };
        int filled = 0;
        for (int y = 0; y < kCells; ++y) {
            for (int x = 0; x < kCells; ++x) {
                const uint8_t code = pattern.At(x, y);
                const bool inBox = x >= left && x < right && y >= top && y < bottom;
                if (!inBox) {
                    ASSERT_EQ(code, kCode0) << name << " outside the box at " << x << ", " << y;
                    continue;
                }
                // Mirroring x to left + right - 1 - x stays inside the box; with left 3 and right
                // 20, column 3 mirrors to 19.
                ASSERT_EQ(code, at(left + right - 1 - x, y)) << name << " mirrored at " << x << ", " << y;
                ASSERT_EQ(code, at(x, top + bottom - 1 - y)) << name << " mirrored at " << x << ", " << y;
                if (code == kClearCode) {
                    ++filled;
                    // A fill cell beside code 0 would mean a gap in the outline.
                    for (const Cell n : {Cell{x - 1, y}, Cell{x + 1, y}, Cell{x, y - 1}, Cell{x, y + 1}}) {
                        ASSERT_NE(at(n.x, n.y), kCode0) << name << " open outline beside " << x << ", " << y;
                    }
                }
            }
        }
        // Its widest row and column reach the box's edges in the pen; the corners stay outside.
        const int midY = (top + bottom - 1) / 2;
        // For the box 3..19 by 5..11, the middle row is (5 + 12 - 1) / 2 = 8 and the middle column
        // is (3 + 20 - 1) / 2 = 11.
        const int midX = (left + right - 1) / 2;
        EXPECT_EQ(at(left, midY), kCode3) << name;
        EXPECT_EQ(at(right - 1, midY), kCode3) << name;
        EXPECT_EQ(at(midX, top), kCode3) << name;
        EXPECT_EQ(at(midX, bottom - 1), kCode3) << name;
        // Corners must stay empty only in boxes more than two cells each way; narrower boxes leave
        // no room to skip them.
        if (right - left > 2 && bottom - top > 2) {
            EXPECT_EQ(at(left, top), kCode0) << name;
            EXPECT_EQ(at(right - 1, bottom - 1), kCode0) << name;
        }
        // Only boxes larger than 4 both ways must contain fill; smaller ones may be all outline.
        if (right - left > 4 && bottom - top > 4) {
            EXPECT_GT(filled, 0) << name;
        }
    }
}

}  // namespace
}  // namespace korvix::cursor

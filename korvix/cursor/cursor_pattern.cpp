#include "korvix/cursor/cursor_pattern.h"

#include <algorithm>
#include <cstdlib>

namespace korvix::cursor {

namespace {

// The box of a dragged shape: left/top included, right/bottom excluded.
struct Box {
    int64_t left = 0;
    int64_t top = 0;
    int64_t right = 0;
    int64_t bottom = 0;
    bool Empty() const { return left == right || top == bottom; }
};

Box BoxOf(Cell a, Cell b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// The rows or columns of a box that lie inside the pattern.
struct Span {
    int first = 0;
    int last = -1;
};
Span Clip(int64_t from, int64_t toExcluded) {
    return {static_cast<int>(std::max<int64_t>(from, 0)), static_cast<int>(std::min<int64_t>(toExcluded, kCells) - 1)};
}

// Whether the centre of cell (x, y) lies within the ellipse inscribed in the box.
bool InEllipse(const Box& box, int64_t x, int64_t y) {
    const double u = static_cast<double>(2 * x + 1 - box.left - box.right) / static_cast<double>(box.right - box.left);
    const double v = static_cast<double>(2 * y + 1 - box.top - box.bottom) / static_cast<double>(box.bottom - box.top);
    return u * u + v * v <= 1.0;
}

enum class Place { Outside, Outline, Inside };

// Paints a shape of the box cell by cell: `placeOf`(box, x, y) tells where a cell of the box lies.
// Only the cells inside the pattern are visited, so a pointer far outside the grid costs no more
// than a shape inside it.
template <class PlaceOf>
void DrawBoxShape(Pattern& pattern, Cell a, Cell b, uint8_t pen, uint8_t fill, PlaceOf placeOf) {
    const Box box = BoxOf(a, b);
    if (box.Empty()) {
        return;
    }
    const Span rows = Clip(box.top, box.bottom);
    const Span columns = Clip(box.left, box.right);
    for (int y = rows.first; y <= rows.last; ++y) {
        for (int x = columns.first; x <= columns.last; ++x) {
            const Place place = placeOf(box, x, y);
            if (place != Place::Outside) {
                pattern.Set(x, y, place == Place::Outline ? pen : fill);
            }
        }
    }
}

}  // namespace

void DrawLine(Pattern& pattern, Cell from, Cell to, uint8_t pen) {
    const int64_t dx = int64_t{to.x} - from.x;
    const int64_t dy = int64_t{to.y} - from.y;
    const bool alongX = std::llabs(dx) >= std::llabs(dy);
    const int64_t steps = alongX ? std::llabs(dx) : std::llabs(dy);
    if (steps == 0) {
        return;
    }
    const int64_t majorStart = alongX ? from.x : from.y;
    const int64_t majorSign = (alongX ? dx : dy) < 0 ? -1 : 1;
    const int64_t minorStart = alongX ? from.y : from.x;
    const int64_t minorDelta = alongX ? dy : dx;
    const int64_t minorSign = minorDelta < 0 ? -1 : 1;
    // Only the steps whose major coordinate lies inside the pattern; the end cell is step `steps`,
    // which is never drawn.
    int64_t firstStep = majorSign > 0 ? -majorStart : majorStart - (kCells - 1);
    int64_t lastStep = majorSign > 0 ? (kCells - 1) - majorStart : majorStart;
    firstStep = std::max<int64_t>(firstStep, 0);
    lastStep = std::min<int64_t>(lastStep, steps - 1);
    for (int64_t i = firstStep; i <= lastStep; ++i) {
        const int64_t major = majorStart + majorSign * i;
        // The minor coordinate rounded to the nearest cell, halves away from the start.
        const int64_t minor = minorStart + minorSign * ((2 * i * std::llabs(minorDelta) + steps) / (2 * steps));
        if (minor < 0 || minor >= kCells) {
            continue;
        }
        const int px = static_cast<int>(alongX ? major : minor);
        const int py = static_cast<int>(alongX ? minor : major);
        pattern.Set(px, py, pen);
    }
}

void DrawRectangle(Pattern& pattern, Cell a, Cell b, uint8_t pen, uint8_t fill) {
    DrawBoxShape(pattern, a, b, pen, fill, [](const Box& box, int64_t x, int64_t y) {
        const bool outline = x == box.left || x == box.right - 1 || y == box.top || y == box.bottom - 1;
        return outline ? Place::Outline : Place::Inside;
    });
}

void DrawEllipse(Pattern& pattern, Cell a, Cell b, uint8_t pen, uint8_t fill) {
    DrawBoxShape(pattern, a, b, pen, fill, [](const Box& box, int64_t x, int64_t y) {
        if (!InEllipse(box, x, y)) {
            return Place::Outside;
        }
        // A cell of the ellipse with a side neighbour outside it lies on the outline.
        const bool outline = !InEllipse(box, x - 1, y) || !InEllipse(box, x + 1, y) || !InEllipse(box, x, y - 1) ||
                             !InEllipse(box, x, y + 1);
        return outline ? Place::Outline : Place::Inside;
    });
}

void CursorEditor::MouseDown(int x, int y) {
    if (tool_ == Tool::Dot) {
        pattern_.Set(CellOfPixel(x), CellOfPixel(y), pen_);
        return;
    }
    start_ = {CellOfPixel(x), CellOfPixel(y)};
    snapshot_ = pattern_;
    drawing_ = true;
}

void CursorEditor::MouseMove(int x, int y) {
    if (drawing_) {
        DrawShapeTo(x, y);
    }
}

void CursorEditor::MouseUp(int x, int y) {
    if (drawing_) {
        DrawShapeTo(x, y);
    }
    drawing_ = false;
}

void CursorEditor::DrawShapeTo(int x, int y) {
    const Cell end{CellOfPixel(x), CellOfPixel(y)};
    pattern_ = snapshot_;
    switch (tool_) {
    case Tool::Line: DrawLine(pattern_, start_, end, pen_); break;
    case Tool::Circle: DrawEllipse(pattern_, start_, end, pen_, kClearCode); break;
    case Tool::Rectangle: DrawRectangle(pattern_, start_, end, pen_, kClearCode); break;
    case Tool::Dot: break;
    }
}

}  // namespace korvix::cursor

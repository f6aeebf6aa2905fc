// The frame canvas: every preview and every converted frame is drawn onto it. It is never cleared,
// only resized to the GIF at hand, so the transparent parts of a frame show what was drawn before:
// earlier frames, the last frame of an earlier GIF, a preview, or white.
#pragma once

#include "korvix/gif/gif_decoder.h"
#include "korvix/picture/bitmap.h"

namespace korvix::gif {

inline constexpr Colour kCanvasWhite = picture::MakeColour(255, 255, 255);

// Resizes the canvas to width x height, keeping the overlapping top-left content; new areas are white.
void ResizeCanvas(picture::Bitmap& canvas, int width, int height);

// Draws the frame at 1:1 scale at its own position; pixels of its transparent index leave the
// canvas unchanged; no disposal is applied. Parts outside the canvas are cut off.
void DrawFrame(picture::Bitmap& canvas, const GifFrame& frame);

}  // namespace korvix::gif

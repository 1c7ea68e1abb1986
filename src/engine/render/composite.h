#pragma once
// Putting a rendered canvas on screen: copying a rectangle of it onto a
// window's 32-bit pixels (the same layout as the canvas), opaque or over
// what the window's parent painted there.
#include <cstdint>

#include "render/types.h"

namespace vlm::render {

// dst holds rows of dstWidth pixels. Both functions touch only the part of
// `r` inside the canvas and inside a destination as large as the canvas.

// The canvas pixels, alpha forced to opaque.
void CopyOpaque(const Canvas& src, uint32_t* dst, int dstWidth, const PixelRect& r);

// The premultiplied canvas over the destination: each channel becomes
// src + dst * (255 - src alpha) / 255, opaque. Where the canvas is fully
// transparent the destination stays exactly as it was.
void BlendOver(const Canvas& src, uint32_t* dst, int dstWidth, const PixelRect& r);

}  // namespace vlm::render

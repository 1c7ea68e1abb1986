#pragma once
// Drawing and hit-testing of decoded shapes (swf/shape.h).
#include "render/types.h"
#include "swf/shape.h"

namespace vlm::render {

class Library;

// The decoded shape types, under the names the rasterizer uses.
using swf::Edge;
using swf::FillStyle;
using swf::Gradient;
using swf::GradientRecord;
using swf::LineStyle;
using swf::Path;
using swf::Shape;
using swf::StyleSet;

// Draws the shape through `toDevice` (shape twips -> canvas pixels) with a
// colour transform, blending over the canvas. Anti-aliased when asked;
// otherwise each pixel is in or out by its centre.
void DrawShape(const Shape& shape, const Matrix& toDevice, const ColorTransform& cx, Canvas& canvas,
               bool antialias);
// The same, changing only the pixels inside the surface's clip; they come
// out as drawing the whole canvas would make them. Bitmap fills find their
// bitmaps in `library`.
void DrawShape(const Shape& shape, const Matrix& toDevice, const ColorTransform& cx, const Surface& surface,
               bool antialias, const Library* library = nullptr);

// The largest and smallest scale of a matrix's linear part (its singular
// values): how far it stretches a unit step at most and at least.
void SingularValues(const Matrix& m, double& smax, double& smin);

// True when the point (shape twips) lies inside a filled area of the shape
// (same fill rule as drawing) or within half a line width of a stroke.
bool HitTestShape(const Shape& shape, double x, double y);

}  // namespace vlm::render

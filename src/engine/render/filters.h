#pragma once
// Filters drawn over a layer's picture: blur, drop shadow, glow and colour
// matrix (swf/filters.h). Sizes are device pixels.
#include <vector>

#include "render/types.h"
#include "swf/filters.h"

namespace vlm::render {

// How far the filters can spread a picture past its own pixels: a
// rectangle's growth on each side (x0/y0 as positive amounts to the left/up).
PixelRect FilterReach(const std::vector<swf::Filter>& filters);

// Applies the filters in order to the premultiplied picture in `canvas`,
// inside `area` (pixels outside it count as clear and are not changed).
void ApplyFilters(Canvas& canvas, const PixelRect& area, const std::vector<swf::Filter>& filters);

}  // namespace vlm::render

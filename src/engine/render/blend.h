#pragma once
// Groups of the draw list drawn offscreen and put back as a whole: masked
// content (scaled by the mask's coverage) and layers with a blend mode.
#include <cstdint>

#include "render/types.h"

namespace vlm::render {

// The movie format's blend mode numbers (0 and 1 are both normal).
enum class BlendMode : uint8_t {
  Normal = 1,
  Layer = 2,
  Multiply = 3,
  Screen = 4,
  Lighten = 5,
  Darken = 6,
  Difference = 7,
  Add = 8,
  Subtract = 9,
  Invert = 10,
  Alpha = 11,
  Erase = 12,
  Overlay = 13,
  Hardlight = 14,
};

// Composites `layer` onto `dest` inside `area` (both canvases of the same
// size, premultiplied). With a mask, the layer is first scaled by the
// mask's alpha. Alpha and Erase change what lies below in `dest` (its
// alpha); onto the stage itself (destIsStage) they draw nothing, since the
// stage has no alpha to change.
void CompositeLayer(const Canvas& layer, const Canvas* mask, Canvas& dest, const PixelRect& area, BlendMode mode,
                    bool destIsStage);

}  // namespace vlm::render

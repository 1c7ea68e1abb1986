#pragma once
// Display filters, as PlaceObject3 stores them and the filters property of
// clips sets them: blur, drop shadow, glow, colour matrix and the rest.
#include <array>
#include <cstdint>
#include <vector>

#include "geom.h"

namespace vlm::swf {

class Stream;

struct Filter {
  enum class Kind : uint8_t {
    DropShadow = 0,
    Blur = 1,
    Glow = 2,
    Bevel = 3,
    GradientGlow = 4,
    Convolution = 5,
    ColorMatrix = 6,
    GradientBevel = 7,
  };
  Kind kind = Kind::Blur;
  geom::Rgba color{0, 0, 0, 255};  // shadow / glow colour
  double blurX = 4, blurY = 4;     // pixels
  double angle = 0;                // radians
  double distance = 0;             // pixels
  double strength = 1;
  bool inner = false, knockout = false, hideObject = false;
  int passes = 1;
  std::array<float, 20> matrix{};  // colour matrix: rows r, g, b, a of 4 factors and an offset
  bool operator==(const Filter&) const = default;
};

// A filter list (a count, then the filters). Filters this engine does not
// draw (bevels, gradient glows, convolutions) are read over and left out.
std::vector<Filter> ReadFilters(Stream& s);

}  // namespace vlm::swf

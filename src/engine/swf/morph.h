#pragma once
// Morph shapes (DefineMorphShape, DefineMorphShape2): a start and an end
// shape of the same outline and styles, drawn at any ratio between them.
#include <memory>

#include "swf/shape.h"

namespace vlm::swf {

class Stream;

struct MorphShape {
  // The same paths, edges and style tables at both ends; only the numbers
  // (points, colours, widths, gradient matrices and ratios) differ.
  Shape start, end;
};

// Decodes the body of a DefineMorphShape (46) or DefineMorphShape2 (84)
// after its character id.
std::shared_ptr<const MorphShape> ParseMorphShape(int tagCode, Stream& s, int id);

// The shape at `ratio` (0 the start, 65535 the end).
std::shared_ptr<const Shape> MorphAt(const MorphShape& morph, int ratio);

}  // namespace vlm::swf

#pragma once
// Shape definitions (DefineShape, DefineShape2, DefineShape3) as style arrays
// plus a list of shape records, encoded to a tag body.
//
// The records are the format's own drawing steps (style change with optional
// move, straight edge), so drawing commands beyond rectangles are added by
// producing more records, not by changing the encoder.
#include <cstdint>
#include <optional>
#include <vector>

#include "swf_writer.h"

namespace swfasm {

struct FillStyle {
  Rgba colour;  // solid fill; the only fill type so far
};

struct LineStyle {
  uint16_t width = 20;  // twips
  Rgba colour;
};

struct StyleChange {
  // Absolute position from the shape origin, in twips.
  std::optional<std::pair<int32_t, int32_t>> moveTo;
  // 1-based style indices; 0 selects no style.
  std::optional<uint32_t> fill0, fill1, line;
};

struct StraightEdge {
  int32_t dx = 0, dy = 0;  // twips, relative to the current position
};

struct ShapeRecord {
  enum class Kind { StyleChange, StraightEdge } kind;
  StyleChange style;
  StraightEdge edge;
};

struct ShapeDefinition {
  int version = 1;  // 1, 2 or 3 (DefineShape, DefineShape2, DefineShape3)
  uint16_t id = 0;
  Rect bounds;
  std::vector<FillStyle> fills;
  std::vector<LineStyle> lines;
  std::vector<ShapeRecord> records;
};

// Tag code for a shape version: 2, 22 or 32.
uint16_t ShapeTagCode(int version);

// Appends the records that draw an axis-aligned rectangle clockwise (on
// screen, y down) from its top-left corner: a move to (x, y) that also selects
// the given styles when they are set, then four edges. Width and height are
// positive twips.
void AddRectangle(ShapeDefinition& shape, int32_t x, int32_t y, int32_t width, int32_t height,
                  std::optional<uint32_t> fill1, std::optional<uint32_t> line);

// The tag body: id, bounds, styles and records ending in the end record.
Bytes EncodeShape(const ShapeDefinition& shape);

}  // namespace swfasm

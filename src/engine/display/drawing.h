#pragma once
// The shape a clip's drawing methods (beginFill, lineTo, ...) build, drawn
// below the clip's children. Coordinates are twips of the clip's space.
#include <cstddef>
#include <memory>
#include <optional>

#include "swf/shape.h"

namespace vlm::display {

class Drawing {
 public:
  static constexpr size_t kMaxEdges = 1 << 19;

  // A new fill (closing the open one); nullopt ends filling.
  void BeginFill(std::optional<swf::FillStyle> fill);
  void EndFill() { BeginFill(std::nullopt); }
  // The stroke for the lines that follow; nullopt draws none.
  void SetLineStyle(std::optional<swf::LineStyle> line);
  // The gradient of the current stroke, drawn in place of its colour.
  void SetLineFill(const swf::FillStyle& fill);
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void CurveTo(double cx, double cy, double x, double y);
  void Clear();

  bool Empty() const { return shape_.paths.empty(); }
  // The shape drawn so far, including the open fill closed back to its start.
  std::shared_ptr<const swf::Shape> Shape();

 private:
  void AddEdge(const swf::Edge& e);
  void CloseFill();
  void NewStyleSet();
  swf::Path* FillPath();
  swf::Path* LinePath();

  swf::Shape shape_;
  std::optional<swf::FillStyle> fill_;
  std::optional<swf::LineStyle> line_;
  double x_ = 0, y_ = 0;            // the pen
  double startX_ = 0, startY_ = 0;  // where the open fill's outline began
  int fillPath_ = -1, linePath_ = -1;
  int lineIndex_ = 0;  // the current stroke in the last style table, from 1
  size_t edges_ = 0;
  std::shared_ptr<const swf::Shape> built_;
};

}  // namespace vlm::display

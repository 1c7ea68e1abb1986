#include "display/drawing.h"

namespace vlm::display {

// Every change of fill or stroke starts a new style table, so that later
// drawing covers earlier drawing in the order the calls came.
void Drawing::NewStyleSet() {
  shape_.styles.emplace_back();
  swf::StyleSet& set = shape_.styles.back();
  if (fill_) set.fills.push_back(*fill_);
  if (line_) set.lines.push_back(*line_);
  lineIndex_ = line_ ? 1 : 0;
  fillPath_ = linePath_ = -1;
}

swf::Path* Drawing::FillPath() {
  if (!fill_) return nullptr;
  if (fillPath_ < 0) {
    if (shape_.styles.empty()) NewStyleSet();
    swf::Path p;
    p.fill1 = 1;
    p.styleSet = shape_.styles.size() - 1;
    shape_.paths.push_back(std::move(p));
    fillPath_ = static_cast<int>(shape_.paths.size()) - 1;
  }
  return &shape_.paths[fillPath_];
}

swf::Path* Drawing::LinePath() {
  if (!line_) return nullptr;
  if (linePath_ < 0) {
    if (shape_.styles.empty()) NewStyleSet();
    swf::Path p;
    p.line = lineIndex_;
    p.styleSet = shape_.styles.size() - 1;
    shape_.paths.push_back(std::move(p));
    linePath_ = static_cast<int>(shape_.paths.size()) - 1;
  }
  return &shape_.paths[linePath_];
}

void Drawing::AddEdge(const swf::Edge& e) {
  // A clip holds at most kMaxEdges drawn edges; a script drawing without
  // end stops adding to it there instead of growing without bound.
  if (edges_ >= kMaxEdges) return;
  ++edges_;
  if (swf::Path* f = FillPath()) f->edges.push_back(e);
  if (swf::Path* l = LinePath()) l->edges.push_back(e);
  x_ = e.x1;
  y_ = e.y1;
  built_.reset();
}

// The open fill's outline goes back to where it began (without a stroke).
void Drawing::CloseFill() {
  if (!fill_ || fillPath_ < 0) return;
  if (x_ != startX_ || y_ != startY_) {
    shape_.paths[fillPath_].edges.push_back(
        {x_, y_, (x_ + startX_) / 2, (y_ + startY_) / 2, startX_, startY_, false});
    built_.reset();
  }
}

void Drawing::BeginFill(std::optional<swf::FillStyle> fill) {
  CloseFill();
  fill_ = std::move(fill);
  startX_ = x_;
  startY_ = y_;
  NewStyleSet();
}

// A new stroke joins the current style table, so that an open fill keeps
// its outline in one path.
void Drawing::SetLineStyle(std::optional<swf::LineStyle> line) {
  line_ = std::move(line);
  linePath_ = -1;
  if (!line_) return;
  if (shape_.styles.empty()) {
    NewStyleSet();
  } else {
    shape_.styles.back().lines.push_back(*line_);
    lineIndex_ = static_cast<int>(shape_.styles.back().lines.size());
  }
  built_.reset();
}

void Drawing::SetLineFill(const swf::FillStyle& fill) {
  if (!line_ || lineIndex_ < 1 || shape_.styles.empty()) return;
  line_->hasFill = true;
  line_->fill = fill;
  shape_.styles.back().lines[lineIndex_ - 1] = *line_;
  built_.reset();
}

void Drawing::MoveTo(double x, double y) {
  CloseFill();
  x_ = startX_ = x;
  y_ = startY_ = y;
  // A new outline: the stroke does not join the previous one.
  linePath_ = -1;
}

void Drawing::LineTo(double x, double y) { AddEdge({x_, y_, (x_ + x) / 2, (y_ + y) / 2, x, y, false}); }

void Drawing::CurveTo(double cx, double cy, double x, double y) { AddEdge({x_, y_, cx, cy, x, y, true}); }

void Drawing::Clear() {
  shape_ = swf::Shape{};
  fill_.reset();
  line_.reset();
  x_ = y_ = startX_ = startY_ = 0;
  fillPath_ = linePath_ = -1;
  lineIndex_ = 0;
  edges_ = 0;
  built_.reset();
}

std::shared_ptr<const swf::Shape> Drawing::Shape() {
  if (built_) return built_;
  auto s = std::make_shared<swf::Shape>(shape_);
  // The open fill is drawn closed; the outline itself stays open for more.
  if (fill_ && fillPath_ >= 0 && (x_ != startX_ || y_ != startY_)) {
    s->paths[fillPath_].edges.push_back({x_, y_, (x_ + startX_) / 2, (y_ + startY_) / 2, startX_, startY_, false});
  }
  // Drop paths without edges.
  std::vector<swf::Path> kept;
  for (auto& p : s->paths)
    if (!p.edges.empty()) kept.push_back(std::move(p));
  s->paths = std::move(kept);
  s->UpdateExtent();
  s->bounds = s->edgeBounds = s->extent;
  built_ = std::move(s);
  return built_;
}

}  // namespace vlm::display

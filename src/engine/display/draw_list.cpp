// The frame's draw list, made from the display list: every visible object
// adds its own entries, in depth order, placed on the device.
#include <climits>
#include <cmath>
#include <optional>

#include "display/player.h"
#include "render/filters.h"

namespace vlm::display {

using render::PixelRect;

namespace {

bool Finite(const render::Matrix& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.tx) && std::isfinite(m.ty);
}

// Children in depth order. A child with a clip depth is a mask over the
// children above it up to that depth: its entries go into a PushMask entry
// and the children it masks follow, up to a PopMask.
void AddChildren(const std::map<int, DisplayObject*>& children, render::DrawList& out, const render::Matrix& m,
                 const render::ColorTransform& cx) {
  size_t open = 0;  // index of the open PushMask entry
  int maskEnd = INT_MIN;
  bool masking = false;
  auto close = [&] {
    if (!masking) return;
    render::DrawEntry pop;
    pop.kind = render::DrawEntry::Kind::PopMask;
    pop.bounds = out.entries[open].bounds;
    out.entries.push_back(std::move(pop));
    masking = false;
  };
  for (const auto& [depth, child] : children) {
    if (masking && depth > maskEnd) close();
    if (child->clipDepth != 0) {
      close();
      auto mask = std::make_shared<render::DrawList>();
      child->AddToDrawList(*mask, m * child->matrix, cx * child->cxform);
      render::DrawEntry push;
      push.kind = render::DrawEntry::Kind::PushMask;
      for (const auto& e : mask->entries) push.bounds = push.bounds.Union(e.bounds);
      push.mask = std::move(mask);
      open = out.entries.size();
      out.entries.push_back(std::move(push));
      maskEnd = child->clipDepth;
      masking = true;
      continue;
    }
    child->AddToDrawList(out, m * child->matrix, cx * child->cxform);
  }
  close();
}

// A rectangle of twips as a filled shape: scrollRect's clipping, an opaque
// background.
std::shared_ptr<const swf::Shape> RectangleShape(double x0, double y0, double x1, double y1,
                                                 render::Rgba colour = {0, 0, 0, 255}) {
  auto s = std::make_shared<swf::Shape>();
  s->styles.emplace_back();
  s->styles[0].fills.emplace_back();
  s->styles[0].fills[0].color = colour;
  swf::Path p;
  p.fill1 = 1;
  const double xs[] = {x0, x1, x1, x0, x0}, ys[] = {y0, y0, y1, y1, y0};
  for (int i = 0; i < 4; ++i)
    p.edges.push_back({xs[i], ys[i], (xs[i] + xs[i + 1]) / 2, (ys[i] + ys[i + 1]) / 2, xs[i + 1], ys[i + 1], false});
  s->paths.push_back(std::move(p));
  s->UpdateExtent();
  return s;
}

// Opens a group at the end of `out`; CloseGroup gives it the bounds of what
// was added since and its closing entry.
size_t OpenGroup(render::DrawList& out, render::DrawEntry::Kind kind) {
  render::DrawEntry push;
  push.kind = kind;
  out.entries.push_back(std::move(push));
  return out.entries.size() - 1;
}

void CloseGroup(render::DrawList& out, size_t open, render::DrawEntry::Kind popKind) {
  render::DrawEntry& push = out.entries[open];
  PixelRect content;
  for (size_t i = open + 1; i < out.entries.size(); ++i) content = content.Union(out.entries[i].bounds);
  // A mask's group shows no more than the mask covers; filters spread a
  // layer's picture.
  if (push.filters && !content.Empty()) {
    const PixelRect g = render::FilterReach(*push.filters);
    content = {content.x0 - g.x0, content.y0 - g.y0, content.x1 + g.x1, content.y1 + g.y1};
  }
  push.bounds = push.kind == render::DrawEntry::Kind::PushMask ? content.Intersect(push.bounds) : content;
  render::DrawEntry pop;
  pop.kind = popKind;
  pop.bounds = push.bounds;
  out.entries.push_back(std::move(pop));
}

size_t OpenMask(render::DrawList& out, std::shared_ptr<render::DrawList> mask) {
  const size_t open = OpenGroup(out, render::DrawEntry::Kind::PushMask);
  for (const auto& e : mask->entries) out.entries[open].bounds = out.entries[open].bounds.Union(e.bounds);
  out.entries[open].mask = std::move(mask);
  return open;
}

}  // namespace

void DisplayObject::AddToDrawList(render::DrawList& out, const render::Matrix& m, const render::ColorTransform& cx) {
  if (!visible || !Finite(m)) return;
  if (maskOwner && !maskOwner->removed && maskOwner->maskObject == this) return;  // drawn only as a mask
  // Outermost first: the setMask mask, the blend mode's layer, scrollRect.
  std::optional<size_t> maskGroup, layerGroup, scrollGroup;
  if (maskObject && !maskObject->removed) {
    auto mask = std::make_shared<render::DrawList>();
    const render::Matrix mm = player.drawView * maskObject->WorldMatrix();
    if (Finite(mm)) maskObject->AddDrawEntries(*mask, mm, render::ColorTransform{});
    maskGroup = OpenMask(out, std::move(mask));
  }
  if (blendMode > 1 || !filters.empty()) {
    layerGroup = OpenGroup(out, render::DrawEntry::Kind::PushLayer);
    out.entries[*layerGroup].blend = blendMode;
    if (!filters.empty()) out.entries[*layerGroup].filters = std::make_shared<std::vector<swf::Filter>>(filters);
  }
  render::Matrix content = m;
  if (scrollRect) {
    const auto& r = *scrollRect;
    auto mask = std::make_shared<render::DrawList>();
    render::DrawEntry e;
    e.kind = render::DrawEntry::Kind::Shape;
    e.shape = RectangleShape(0, 0, r[2] * 20, r[3] * 20);
    e.matrix = m;
    e.bounds = render::ShapeDeviceBounds(*e.shape, m);
    mask->entries.push_back(std::move(e));
    scrollGroup = OpenMask(out, std::move(mask));
    content = m * render::Matrix{1, 0, 0, 1, -r[0] * 20, -r[1] * 20};
  }
  swf::Rect r;
  if (opaqueBackground && LocalBounds(r)) {
    render::DrawEntry e;
    e.kind = render::DrawEntry::Kind::Shape;
    render::Rgba colour = *opaqueBackground;
    colour.a = 255;
    e.shape = RectangleShape(r.xmin, r.ymin, r.xmax, r.ymax, colour);
    e.matrix = content;
    e.bounds = render::ShapeDeviceBounds(*e.shape, content);
    if (!e.bounds.Empty()) out.entries.push_back(std::move(e));
  }
  AddDrawEntries(out, content, cx);
  if (scrollGroup) CloseGroup(out, *scrollGroup, render::DrawEntry::Kind::PopMask);
  if (layerGroup) CloseGroup(out, *layerGroup, render::DrawEntry::Kind::PopLayer);
  if (maskGroup) CloseGroup(out, *maskGroup, render::DrawEntry::Kind::PopMask);
}

void ShapeObject::AddDrawEntries(render::DrawList& out, const render::Matrix& m, const render::ColorTransform& cx) {
  if (morph && morphRatio != ratio) {
    shape = swf::MorphAt(*morph, ratio);
    morphRatio = ratio;
  }
  if (!shape) return;
  render::DrawEntry e;
  e.kind = render::DrawEntry::Kind::Shape;
  e.bounds = render::ShapeDeviceBounds(*shape, m);
  if (e.bounds.Empty()) return;
  e.matrix = m;
  e.cxform = cx;
  e.shape = shape;
  out.entries.push_back(std::move(e));
}

void MovieClip::AddDrawEntries(render::DrawList& out, const render::Matrix& m, const render::ColorTransform& cx) {
  if (drawing && !drawing->Empty()) {
    render::DrawEntry e;
    e.kind = render::DrawEntry::Kind::Shape;
    e.shape = drawing->Shape();
    e.bounds = render::ShapeDeviceBounds(*e.shape, m);
    e.matrix = m;
    e.cxform = cx;
    if (!e.bounds.Empty()) out.entries.push_back(std::move(e));
  }
  AddChildren(children, out, m, cx);
}

void ButtonObject::AddDrawEntries(render::DrawList& out, const render::Matrix& m, const render::ColorTransform& cx) {
  AddChildren(children, out, m, cx);
}

render::DrawList Player::BuildDrawList(const render::Matrix& view) {
  render::DrawList list;
  if (!root_) return list;
  // The frame rectangle's corner is the stage's top-left, wherever it lies.
  const swf::Rect& frame = movie().header.frameRect;
  drawView = view * render::Matrix{1, 0, 0, 1, -static_cast<double>(frame.xmin), -static_cast<double>(frame.ymin)};
  root_->AddToDrawList(list, drawView * root_->matrix, root_->cxform);
  return list;
}

}  // namespace vlm::display

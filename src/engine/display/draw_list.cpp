// The frame's draw list, made from the display list: every visible object
// adds its own entries, in depth order, placed on the device.
#include <climits>
#include <cmath>

#include "display/player.h"

namespace vlm::display {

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

}  // namespace

void DisplayObject::AddToDrawList(render::DrawList& out, const render::Matrix& m, const render::ColorTransform& cx) {
  if (!visible || !Finite(m)) return;
  AddDrawEntries(out, m, cx);
}

void ShapeObject::AddDrawEntries(render::DrawList& out, const render::Matrix& m, const render::ColorTransform& cx) {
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
  AddChildren(children, out, m, cx);
}

void ButtonObject::AddDrawEntries(render::DrawList& out, const render::Matrix& m, const render::ColorTransform& cx) {
  AddChildren(children, out, m, cx);
}

render::DrawList Player::BuildDrawList(const render::Matrix& view) {
  render::DrawList list;
  if (root_) root_->AddToDrawList(list, view * root_->matrix, root_->cxform);
  return list;
}

}  // namespace vlm::display

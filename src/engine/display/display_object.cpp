/*
 * Shared display-object behaviour: name and path lookup up the parent chain, bounds and hit tests
 * in each object's own twip space, the world matrix, the cached scale and rotation that scripts
 * read and write, and the references the collector follows. LocalBounds and HitTestLocal are
 * virtual. The base class has no content, shapes use their shape, and clips combine their drawing
 * with their children. Buttons take their bounds from the current children but hit-test the
 * records of their definition. Each child's matrix maps points and rectangles into that child's
 * space before the recursive call.
 */
#include "display/display_object.h"

#include <algorithm>
#include <cmath>

#include "display/player.h"
#include "render/shape.h"

namespace vlm::display {

namespace {

// While both strings stay ASCII, the comparison uses std::tolower byte by byte; once either holds
// a byte of 0x80 or more, FoldCase on both decides.
bool SameName(const std::string& a, const std::string& b, bool caseSensitive) {
  if (caseSensitive) return a == b;
  bool ascii = true;
  if (a.size() == b.size()) {
    for (size_t i = 0; i < a.size(); ++i) {
      unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
      if (x >= 0x80 || y >= 0x80) {
        ascii = false;
        break;
      }
      // A mismatch among the leading ASCII bytes returns false right away, even when later bytes
      // are not ASCII.
      if (std::tolower(x) != std::tolower(y)) return false;
    }
    if (ascii) return true;
  } else {
    // Different lengths only match when case folding changes the length.
    for (char c : a) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    for (char c : b) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return false;
  }
  return avm1::FoldCase(a) == avm1::FoldCase(b);
}

// `any` false means `acc` holds nothing yet, so the first rectangle is copied rather than merged
// with whatever `acc` held.
void Union(swf::Rect& acc, bool& any, const swf::Rect& r) {
  if (!any) {
    acc = r;
    any = true;
    return;
  }
  acc.xmin = std::min(acc.xmin, r.xmin);
  acc.ymin = std::min(acc.ymin, r.ymin);
  acc.xmax = std::max(acc.xmax, r.xmax);
  acc.ymax = std::max(acc.ymax, r.ymax);
}

}  // namespace

MovieClip* DisplayObject::AsClip() { return kind() == Kind::Clip ? static_cast<MovieClip*>(this) : nullptr; }

// A clip without a parent that is not the player's current root does not count as the root.
bool DisplayObject::IsRoot() const { return parent == nullptr && kind() == Kind::Clip && this == player.root(); }

// When the top of the chain is not a clip, the player's root is returned instead.
MovieClip* DisplayObject::Root() {
  DisplayObject* cur = this;
  while (cur->parent) cur = cur->parent;
  if (auto* c = cur->AsClip()) return c;
  return player.root();
}

std::string DisplayObject::TargetPath() const {
  // A parentless object gives "/" when it is the player's root and "/name" otherwise. The top of a
  // chain adds no segment, so a child a of a clip b under the root gives "/b/a".
  if (!parent) return this == player.root() ? "/" : "/" + name;
  std::vector<const DisplayObject*> chain;
  for (const DisplayObject* cur = this; cur && cur->parent; cur = cur->parent) chain.push_back(cur);
  std::string out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) out += "/" + (*it)->name;
  return out;
}

std::string DisplayObject::DotPath() const {
  std::vector<const DisplayObject*> chain;
  const DisplayObject* cur = this;
  for (; cur && cur->parent; cur = cur->parent) chain.push_back(cur);
  int level = 0;
  // The level comes from the topmost object when it is a clip; a negative level or a non-clip top
  // reads as _level0.
  if (cur && cur->kind() == Kind::Clip) level = std::max(0, static_cast<const MovieClip*>(cur)->level);
  std::string out = "_level" + std::to_string(level);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) out += "." + (*it)->name;
  return out;
}

bool DisplayObject::LocalBounds(swf::Rect& out) { return false; }

bool DisplayObject::BoundsIn(const render::Matrix& m, swf::Rect& out) {
  swf::Rect r;
  if (!LocalBounds(r)) return false;
  // All four corners are mapped, because rotation or skew can put any of them at an extreme; their
  // min and max make the box.
  double xs[4], ys[4];
  m.Apply(r.xmin, r.ymin, xs[0], ys[0]);
  m.Apply(r.xmax, r.ymin, xs[1], ys[1]);
  m.Apply(r.xmin, r.ymax, xs[2], ys[2]);
  m.Apply(r.xmax, r.ymax, xs[3], ys[3]);
  double x0 = *std::min_element(xs, xs + 4), x1 = *std::max_element(xs, xs + 4);
  double y0 = *std::min_element(ys, ys + 4), y1 = *std::max_element(ys, ys + 4);
  // A non-finite box counts as empty.
  if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) return false;
  // Whole twips, as the original keeps bounds.
  out.xmin = static_cast<int32_t>(std::clamp(std::round(x0), -2e9, 2e9));
  // Each edge is rounded, then clamped to ±2e9 so that the int32 cast stays in range.
  out.xmax = static_cast<int32_t>(std::clamp(std::round(x1), -2e9, 2e9));
  out.ymin = static_cast<int32_t>(std::clamp(std::round(y0), -2e9, 2e9));
  out.ymax = static_cast<int32_t>(std::clamp(std::round(y1), -2e9, 2e9));
  return true;
}

bool DisplayObject::HitTestLocal(double x, double y, bool shapeOnly) { return false; }

render::Matrix DisplayObject::WorldMatrix() const {
  render::Matrix m = matrix;
  // Parent matrices are multiplied on the left, nearest parent first, so a point goes through this
  // object's matrix first and the root's last.
  for (const DisplayObject* p = parent; p; p = p->parent) m = p->matrix * m;
  return m;
}

void DisplayObject::CacheTransform() {
  // Once cached, the values are kept, so whatever a script set last is what reads back.
  if (transformCached) return;
  const render::Matrix& m = matrix;
  xscale = std::sqrt(m.a * m.a + m.b * m.b) * 100;
  yscale = std::sqrt(m.c * m.c + m.d * m.d) * 100;
  // A negative determinant (a mirrored matrix) is recorded as a negative yscale.
  if (m.a * m.d - m.b * m.c < 0) yscale = -yscale;
  // Rotation comes from the first column, e.g. a=0, b=1 gives 90 degrees with xscale 100.
  rotation = (m.a == 0 && m.b == 0) ? 0 : std::atan2(m.b, m.a) * 180 / M_PI;
  transformCached = true;
}

void DisplayObject::ApplyCachedTransform() {
  // a..d are rebuilt from rotation and scales, and tx and ty are left alone. For example, rotation
  // 90 with both scales at 100 gives a≈0, b=1, c=-1, d≈0.
  double r = rotation * M_PI / 180;
  double cs = std::cos(r), sn = std::sin(r);
  double sx = xscale / 100, sy = yscale / 100;
  matrix.a = cs * sx;
  matrix.b = sn * sx;
  matrix.c = -sn * sy;
  matrix.d = cs * sy;
  transformCached = true;
  scriptTransformed = true;
}

void DisplayObject::Trace(std::vector<avm1::Object*>& out) {
  Object::Trace(out);
  // Besides the base object's references, the parent and both mask links are reported, so the
  // collector keeps them alive.
  if (parent) out.push_back(parent);
  if (maskObject) out.push_back(maskObject);
  if (maskOwner) out.push_back(maskOwner);
}

bool ShapeObject::LocalBounds(swf::Rect& out) {
  if (!shape) return false;
  out = shape->bounds;
  return true;
}

bool ShapeObject::HitTestLocal(double x, double y, bool shapeOnly) {
  if (!shape) return false;
  // Without shapeOnly, any point inside the shape's bounding box counts as a hit.
  if (!shapeOnly) {
    const auto& b = shape->bounds;
    return x >= b.xmin && x <= b.xmax && y >= b.ymin && y <= b.ymax;
  }
  return render::HitTestShape(*shape, x, y);
}

DisplayObject* MovieClip::ChildByName(const std::string& n, bool caseSensitive) const {
  for (auto& [depth, child] : children)
    if (!child->name.empty() && SameName(child->name, n, caseSensitive)) return child;
  return nullptr;
}

bool MovieClip::LocalBounds(swf::Rect& out) {
  bool any = false;
  if (drawing && !drawing->Empty()) {
    auto shape = drawing->Shape();
    // The drawing counts only when its shape has edges. Children add their bounds mapped into this
    // clip's space by their own matrices.
    if (shape->hasEdges) Union(out, any, shape->bounds);
  }
  for (auto& [depth, child] : children) {
    swf::Rect r;
    if (child->BoundsIn(child->matrix, r)) Union(out, any, r);
  }
  return any;
}

bool MovieClip::HitTestLocal(double x, double y, bool shapeOnly) {
  // Without shapeOnly, the test is against the combined bounding box.
  if (!shapeOnly) {
    swf::Rect r;
    return LocalBounds(r) && x >= r.xmin && x <= r.xmax && y >= r.ymin && y <= r.ymax;
  }
  if (drawing && !drawing->Empty() && render::HitTestShape(*drawing->Shape(), x, y)) return true;
  for (auto& [depth, child] : children) {
    // Hidden children are skipped, as are children whose matrix can't be inverted; every other
    // child gets the point mapped into its own space.
    if (!child->visible) continue;
    render::Matrix inv;
    if (!child->matrix.Invert(inv)) continue;
    double cx, cy;
    inv.Apply(x, y, cx, cy);
    if (child->HitTestLocal(cx, cy, true)) return true;
  }
  return false;
}

bool MovieClip::HasClipEvent(uint32_t ev) const {
  for (auto& a : clipActions)
    if (a.events & ev) return true;
  return false;
}

void MovieClip::Trace(std::vector<avm1::Object*>& out) {
  DisplayObject::Trace(out);
  // Children are reported as well, since the map holds them only by pointer.
  for (auto& [d, c] : children) out.push_back(c);
}

bool ButtonObject::LocalBounds(swf::Rect& out) {
  bool any = false;
  // Only the children of the current state contribute.
  for (auto& [depth, child] : children) {
    swf::Rect r;
    if (child->BoundsIn(child->matrix, r)) Union(out, any, r);
  }
  return any;
}

bool ButtonObject::HitTestLocal(double x, double y, bool shapeOnly) {
  // The hit area comes from the definition's records whose states include bit 0x08, not from the
  // displayed children. Records without a shape are skipped, and shapeOnly is not used.
  if (!def) return false;
  for (const auto& rec : def->records) {
    if (!(rec.states & 0x08)) continue;
    auto shape = player.ShapeFor(rec.characterId);
    if (!shape) continue;
    render::Matrix inv;
    if (!rec.matrix.Invert(inv)) continue;
    double cx, cy;
    inv.Apply(x, y, cx, cy);
    if (render::HitTestShape(*shape, cx, cy)) return true;
  }
  return false;
}

void ButtonObject::Trace(std::vector<avm1::Object*>& out) {
  DisplayObject::Trace(out);
  // As for clips, the current state's children are reported to the collector.
  for (auto& [d, c] : children) out.push_back(c);
}

}  // namespace vlm::display

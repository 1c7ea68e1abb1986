#pragma once
// Display objects: shapes, movie clips (sprites and the main movie), buttons
// and text fields. They are runtime objects too, so scripts address them
// directly and the collector keeps them alive while anything refers to them.
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "avm1/object.h"
#include "display/drawing.h"
#include "render/draw_list.h"
#include "render/types.h"
#include "swf/movie.h"

namespace vlm::text {
class TextField;
class FontSource;
}

namespace vlm::display {

class Player;
class MovieClip;

class DisplayObject : public avm1::Object {
 public:
  DisplayObject(avm1::Heap& heap, avm1::Object* proto, Kind kind, Player& player)
      : Object(heap, proto, kind), player(player) {}

  Player& player;
  int depth = 0;
  int characterId = -1;
  // The frame of the parent's timeline that placed this object; -1 when a
  // script created it.
  int placeFrame = -1;
  std::string name;
  render::Matrix matrix;
  render::ColorTransform cxform;
  bool visible = true;
  int ratio = 0;
  int clipDepth = 0;
  // How the object is drawn over what lies below (render::BlendMode
  // numbers; 0 and 1 are normal). cacheAsBitmap draws as usual.
  uint8_t blendMode = 0;
  bool cacheAsBitmap = false;
  std::vector<swf::Filter> filters;  // drawn in this order over the object's picture
  // Painted (opaque) over the object's bounds, below its content.
  std::optional<render::Rgba> opaqueBackground;
  // setMask: this object is seen only where `maskObject` draws; an object
  // that masks another (maskOwner set) is not drawn itself.
  DisplayObject* maskObject = nullptr;
  DisplayObject* maskOwner = nullptr;
  // scrollRect, in pixels of the object's own space: only this rectangle
  // shows, its top-left corner at the object's origin.
  std::optional<std::array<double, 4>> scrollRect;
  MovieClip* parent = nullptr;
  bool removed = false;
  // Removed with an unload handler: still on stage until the next frame.
  bool pendingRemoval = false;
  // Set once a script changes the transform: the timeline stops moving it.
  bool scriptTransformed = false;
  // Scale and rotation as last set, so that they read back exactly.
  double xscale = 100, yscale = 100, rotation = 0;
  bool transformCached = false;

  MovieClip* AsClip();
  bool IsRoot() const;
  MovieClip* Root();
  // "/a/b" ("/" for the root) and "_level0.a.b".
  std::string TargetPath() const;
  std::string DotPath() const;

  // Bounds in this object's own coordinates (twips); false when empty.
  virtual bool LocalBounds(swf::Rect& out);
  // Bounds after `m` (this object's content space -> some space).
  bool BoundsIn(const render::Matrix& m, swf::Rect& out);
  // Hit test of a point in this object's own coordinates.
  virtual bool HitTestLocal(double x, double y, bool shapeOnly);
  // Matrix from this object's space to the stage.
  render::Matrix WorldMatrix() const;
  void CacheTransform();  // fills xscale/yscale/rotation from the matrix
  void ApplyCachedTransform();

  // Appends what this object draws, placed by `m` (its content -> device)
  // and `cx`, to the frame's draw list; nothing when it is hidden.
  void AddToDrawList(render::DrawList& out, const render::Matrix& m, const render::ColorTransform& cx);

  void Trace(std::vector<avm1::Object*>& out) override;

 protected:
  // The entries of a visible object; each kind gives its own.
  virtual void AddDrawEntries(render::DrawList& out, const render::Matrix& m, const render::ColorTransform& cx) {}
};

class ShapeObject : public DisplayObject {
 public:
  ShapeObject(avm1::Heap& heap, Player& player) : DisplayObject(heap, nullptr, Kind::Other, player) {}
  std::shared_ptr<const swf::Shape> shape;
  // A morph shape: `shape` is it at `morphRatio`, remade when the ratio moves.
  std::shared_ptr<const swf::MorphShape> morph;
  int morphRatio = 0;
  bool LocalBounds(swf::Rect& out) override;
  bool HitTestLocal(double x, double y, bool shapeOnly) override;

 protected:
  void AddDrawEntries(render::DrawList& out, const render::Matrix& m, const render::ColorTransform& cx) override;
};

// Static text (DefineText): glyph runs that scripts cannot address.
class StaticTextObject : public DisplayObject {
 public:
  StaticTextObject(avm1::Heap& heap, Player& player) : DisplayObject(heap, nullptr, Kind::Other, player) {}
  std::shared_ptr<const swf::StaticTextDef> def;
  bool LocalBounds(swf::Rect& out) override;

 protected:
  void AddDrawEntries(render::DrawList& out, const render::Matrix& m, const render::ColorTransform& cx) override;
};

class TextObject : public DisplayObject {
 public:
  TextObject(avm1::Heap& heap, avm1::Object* proto, Player& player)
      : DisplayObject(heap, proto, Kind::Text, player) {}
  std::shared_ptr<const swf::EditTextDef> def;
  std::string text;
  // The variable the field shows (a path from its parent); empty for none.
  std::string variable;
  // The field's model and layout (text/text_field.h), made on first use.
  std::shared_ptr<text::TextField> field;
  text::TextField& Field();
  bool LocalBounds(swf::Rect& out) override;

 protected:
  void AddDrawEntries(render::DrawList& out, const render::Matrix& m, const render::ColorTransform& cx) override;

 private:
  // The laid-out glyphs from line `first` down, `top` the text's scroll.
  void AddGlyphEntries(render::DrawList& out, const render::Matrix& m, const render::ColorTransform& cx, int first,
                       double top);
  // Border and background, kept while the box and its colours stay.
  std::shared_ptr<const swf::Shape> boxShape_;
  std::tuple<int32_t, int32_t, int32_t, int32_t, bool, bool, uint32_t, uint32_t> boxKey_;
};

class MovieClip : public DisplayObject {
 public:
  MovieClip(avm1::Heap& heap, avm1::Object* proto, Player& player)
      : DisplayObject(heap, proto, Kind::Clip, player) {}

  std::shared_ptr<const swf::SpriteDef> sprite;  // null for the main movie / empty clips
  const swf::Timeline* timeline = nullptr;
  int currentFrame = -1;  // 0-based; -1 before the first frame ran
  bool playing = true;
  std::map<int, DisplayObject*> children;  // by depth
  std::vector<swf::ClipAction> clipActions;
  bool loaded = false;        // onLoad has been queued
  bool constructed = false;   // class constructor ran
  int level = -1;             // _levelN for roots
  std::string url;
  // Button-like behaviour for clips with onPress etc.
  bool enabled = true;
  bool useHandCursor = true;
  // Drag state (startDrag).
  bool dragging = false;
  // What the drawing methods drew, below the children; null until used.
  std::unique_ptr<Drawing> drawing;

  int TotalFrames() const { return timeline ? std::max(1, timeline->FrameCount()) : 1; }
  DisplayObject* ChildAt(int d) const {
    auto it = children.find(d);
    return it == children.end() ? nullptr : it->second;
  }
  // The first child (lowest depth) whose instance name matches.
  DisplayObject* ChildByName(const std::string& n, bool caseSensitive) const;
  bool LocalBounds(swf::Rect& out) override;
  bool HitTestLocal(double x, double y, bool shapeOnly) override;
  bool HasClipEvent(uint32_t ev) const;

  void Trace(std::vector<avm1::Object*>& out) override;

 protected:
  void AddDrawEntries(render::DrawList& out, const render::Matrix& m, const render::ColorTransform& cx) override;
};

class ButtonObject : public DisplayObject {
 public:
  ButtonObject(avm1::Heap& heap, avm1::Object* proto, Player& player)
      : DisplayObject(heap, proto, Kind::Button, player) {}
  std::shared_ptr<const swf::ButtonDef> def;
  enum class State { Up, Over, Down } state = State::Up;
  // Children of the current state, by depth; the hit area is tested from def.
  std::map<int, DisplayObject*> children;
  bool enabled = true;
  bool LocalBounds(swf::Rect& out) override;
  bool HitTestLocal(double x, double y, bool shapeOnly) override;
  void Trace(std::vector<avm1::Object*>& out) override;

 protected:
  void AddDrawEntries(render::DrawList& out, const render::Matrix& m, const render::ColorTransform& cx) override;
};

}  // namespace vlm::display

#pragma once
// A bitmap on stage: a bitmap character placed by the timeline, or a
// BitmapData attached to a clip. It draws the bitmap the library holds under
// its id, one bitmap pixel to 20 twips.
#include "display/display_object.h"

namespace vlm::display {

class BitmapObject : public DisplayObject {
 public:
  BitmapObject(avm1::Heap& heap, Player& player) : DisplayObject(heap, nullptr, Kind::Other, player) {}
  int bitmapId = 0;  // library id
  int width = 0, height = 0;  // pixels
  bool smoothing = false;
  // The BitmapData shown, for attached ones (kept alive by this object).
  avm1::Object* source = nullptr;

  bool LocalBounds(swf::Rect& out) override;
  bool HitTestLocal(double x, double y, bool shapeOnly) override;
  void Trace(std::vector<avm1::Object*>& out) override;
  // The library id to draw: the character's, or the attached BitmapData's
  // current one (its size is taken over too).
  int PublishedBitmapId();

 protected:
  void AddDrawEntries(render::DrawList& out, const render::Matrix& m, const render::ColorTransform& cx) override;
};

}  // namespace vlm::display

/*
 * Draws bitmaps on stage and supplies library ids to bitmap fills. A BitmapObject either keeps a
 * fixed character id or, on each draw, takes its size and id from an attached BitmapData.
 * BitmapData::Publish registers the current pixels under a fresh player id after any Changed call
 * and removes the old entry, so the drawn id changes whenever the pixels do. Dispose removes the
 * entry and takes its bytes off the account before dropping the pixels.
 */
#include "display/bitmap_object.h"

#include "display/bitmap_data.h"
#include "avm1/runtime.h"
#include "display/clip_drawing.h"
#include "display/player.h"

namespace vlm::display {

bool BitmapObject::LocalBounds(swf::Rect& out) {
  if (width <= 0 || height <= 0) return false;
  out = swf::Rect{0, width * 20, 0, height * 20};
  return true;
}

bool BitmapObject::HitTestLocal(double x, double y, bool shapeOnly) {
  return x >= 0 && y >= 0 && x < width * 20.0 && y < height * 20.0;
}

void BitmapObject::Trace(std::vector<avm1::Object*>& out) {
  DisplayObject::Trace(out);
  if (source) out.push_back(source);
}

void BitmapObject::AddDrawEntries(render::DrawList& out, const render::Matrix& m, const render::ColorTransform& cx) {
  const int id = PublishedBitmapId();

  if (id == 0 || width <= 0 || height <= 0) return;
  render::DrawEntry e;
  e.kind = render::DrawEntry::Kind::Bitmap;
  // Scales pixel units to twips before the clip's matrix applies, so the box below stays in
  // pixels: a 10x5 bitmap covers 200x100 twips.
  e.matrix = m * render::Matrix{20, 0, 0, 20, 0, 0};
  e.cxform = cx;
  e.characterId = id;
  e.smoothed = smoothing;
  swf::Shape box;
  box.hasEdges = true;
  box.extent = swf::Rect{0, width, 0, height};
  e.bounds = render::ShapeDeviceBounds(box, e.matrix);
  if (e.bounds.Empty()) return;
  out.entries.push_back(std::move(e));
}

}  // namespace vlm::display

namespace vlm::display {

int BitmapObject::PublishedBitmapId() {
  if (auto* data = dynamic_cast<BitmapData*>(source)) {
    width = data->Width();
    height = data->Height();
    return data->Publish(player);
  }
  return bitmapId;
}

int BitmapData::Publish(Player& player) {
  if (!pixels) return 0;
  // A libraryId_ of 0 means the pixels were never published or were disposed, so they are
  // registered even without a change.
  if (changed_ || libraryId_ == 0) {
    if (libraryId_ != 0) player.library->RemoveBitmap(libraryId_);
    libraryId_ = player.NewBitmapId();
    player.library->AddBitmap(libraryId_, pixels);
    changed_ = false;
  }
  return libraryId_;
}

void BitmapData::Dispose(Player& player) {
  if (libraryId_ != 0) player.library->RemoveBitmap(libraryId_);
  libraryId_ = 0;
  // Release must run before reset, because it reads the pixel count to know how many bytes to take
  // off.
  Release();
  pixels.reset();
}

}  // namespace vlm::display

namespace vlm::display {

int BitmapFillId(avm1::Runtime& rt, avm1::Object* bitmap) {
  auto* data = dynamic_cast<BitmapData*>(bitmap);
  if (!data || !rt.player()) return 0;
  return data->Publish(*rt.player());
}

}  // namespace vlm::display

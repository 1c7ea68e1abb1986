#pragma once
// A script's BitmapData: a pixel buffer scripts read and change, which the
// stage shows through attached bitmaps and bitmap fills. Its pixels go to
// the player's library under an id that changes whenever they do, so that
// the frame compare sees the change.
#include <cstdint>
#include <memory>

#include "avm1/object.h"
#include "render/types.h"

namespace vlm::display {

class Player;

class BitmapData : public avm1::Object {
 public:
  BitmapData(avm1::Heap& heap, avm1::Object* proto) : Object(heap, proto, Kind::Object) {}
  ~BitmapData() override { Release(); }
  // Null once disposed.
  std::shared_ptr<render::Bitmap> pixels;
  // The bytes of pixels all live BitmapData of a movie hold (shared with the
  // player); this one's share is counted while it has pixels.
  std::shared_ptr<uint64_t> account;
  void Charge() {
    if (account && pixels) *account += pixels->pixels.size() * 4;
  }
  void Release() {
    if (account && pixels) *account -= pixels->pixels.size() * 4;
  }
  bool transparent = true;

  int Width() const { return pixels ? pixels->width : 0; }
  int Height() const { return pixels ? pixels->height : 0; }
  uint32_t& At(int x, int y) { return pixels->pixels[static_cast<size_t>(y) * pixels->width + x]; }
  // To be called after the pixels change.
  void Changed() { changed_ = true; }
  // The library id of the current pixels (0 when disposed), registering
  // them under a new id when they changed since the last call.
  int Publish(Player& player);
  // Drops the pixels and their library entry.
  void Dispose(Player& player);

 private:
  int libraryId_ = 0;
  bool changed_ = true;
};

}  // namespace vlm::display

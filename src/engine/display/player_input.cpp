// Input: mouse, keyboard, buttons, dragging.
#include <algorithm>
#include <cmath>

#include "display/player.h"
#include "sound/sound_system.h"

namespace vlm::display {

using avm1::Object;
using avm1::Value;

namespace {

constexpr uint32_t kButtonEvents = swf::kEvPress | swf::kEvRelease | swf::kEvReleaseOutside | swf::kEvRollOver |
                                   swf::kEvRollOut | swf::kEvDragOver | swf::kEvDragOut;

const char* const kButtonMethods[] = {"onPress", "onRelease", "onReleaseOutside", "onRollOver",
                                      "onRollOut", "onDragOver", "onDragOut"};

// DefineButton2 key codes for keys without a character.
int ButtonKeyCode(int keyCode, int charCode) {
  switch (keyCode) {
    case 37: return 1;   // left
    case 39: return 2;   // right
    case 36: return 3;   // home
    case 35: return 4;   // end
    case 45: return 5;   // insert
    case 46: return 6;   // delete
    case 8: return 8;    // backspace
    case 13: return 13;  // enter
    case 38: return 14;  // up
    case 40: return 15;  // down
    case 33: return 16;  // page up
    case 34: return 17;  // page down
    case 9: return 18;   // tab
    case 27: return 19;  // escape
    default: break;
  }
  return charCode >= 32 && charCode < 127 ? charCode : 0;
}

}  // namespace

bool Player::OverButton() const {
  if (!hover_) return false;
  if (auto* clip = const_cast<DisplayObject*>(hover_)->AsClip()) {
    Value v = rt_->Get(clip, "useHandCursor");
    return v.IsUndefined() || rt_->ToBoolean(v);
  }
  return true;
}

void Player::RefreshButtonState(ButtonObject* b) {
  // Rebuilds the button's children for its current state: Up selects records whose states mask has
  // bit 1, Over bit 2, Down bit 4.
  uint8_t bit = b->state == ButtonObject::State::Up ? 1 : b->state == ButtonObject::State::Over ? 2 : 4;
  // Old children are flagged removed before the map is cleared, so anything still holding a
  // pointer to one sees it as gone.
  for (auto& [d, c] : b->children) c->removed = true;
  b->children.clear();
  if (!b->def) return;
  for (const auto& rec : b->def->records) {
    if (!(rec.states & bit)) continue;
    // Records that name a character missing from the movie, or one that is neither a shape nor a
    // sprite, are skipped.
    auto it = movie_->characters.find(rec.characterId);
    if (it == movie_->characters.end()) continue;
    DisplayObject* child = nullptr;
    if (it->second.kind == swf::Character::Kind::Shape) {
      auto* s = rt_->heap().Make<ShapeObject>(*this);
      s->shape = ShapeFor(rec.characterId);
      child = s;
    } else if (it->second.kind == swf::Character::Kind::Sprite) {
      auto* c = rt_->heap().Make<MovieClip>(rt_->movieClipProto, *this);
      c->sprite = it->second.sprite;
      c->timeline = &it->second.sprite->timeline;
      c->parent = nullptr;
      child = c;
    } else {
      continue;
    }
    child->characterId = rec.characterId;
    child->depth = rec.depth;
    child->matrix = rec.matrix;
    child->cxform = rec.colorTransform;
    child->blendMode = static_cast<uint8_t>(rec.blendMode);
    child->filters = rec.filters;
    b->children[rec.depth] = child;
    if (auto* c = child->AsClip()) {
      // A sprite inside a button shows its frames but runs no scripts.
      c->currentFrame = 0;
      // Only frame 0's placements of decodable shapes are built, directly as ShapeObjects; other
      // characters and later frames of the sprite do not appear.
      for (const auto& tag : c->timeline->frames[0].tags) {
        if (tag.kind != swf::ControlTag::Kind::Place || !tag.place.characterId) continue;
        auto sh = ShapeFor(*tag.place.characterId);
        if (!sh) continue;
        auto* s = rt_->heap().Make<ShapeObject>(*this);
        s->shape = sh;
        if (tag.place.matrix) s->matrix = *tag.place.matrix;
        if (tag.place.colorTransform) s->cxform = *tag.place.colorTransform;
        // Children are keyed by the tag's depth less 16384, so a tag at depth 1 lands at key
        // -16383 and the tag order is kept.
        s->depth = tag.place.depth - 16384;
        s->parent = c;
        c->children[s->depth] = s;
      }
    }
  }
}

// The topmost button, or clip acting as a button, under the point (stage twips).
void Player::FindMouseTarget(DisplayObject* obj, double x, double y, DisplayObject*& hit) {
  // The first hit ends the search; a hidden or removed object hides its whole subtree from the
  // pointer.
  if (hit || !obj->visible || obj->removed) return;
  render::Matrix inv;
  // A world matrix that cannot be inverted, such as one with zero scale, makes the object and its
  // children unhittable.
  if (!obj->WorldMatrix().Invert(inv)) return;
  double lx, ly;
  inv.Apply(x, y, lx, ly);
  // A button is a leaf: its children are not searched, and a disabled button or a miss leaves hit
  // null so the search goes on with its siblings.
  if (auto* b = dynamic_cast<ButtonObject*>(obj)) {
    if (b->enabled && b->HitTestLocal(lx, ly, true)) hit = b;
    return;
  }
  auto* clip = obj->AsClip();
  if (!clip) return;
  // Children are walked from the highest depth down, so the topmost child wins, and any child hit
  // takes priority over the clip itself.
  for (auto it = clip->children.rbegin(); it != clip->children.rend() && !hit; ++it)
    FindMouseTarget(it->second, x, y, hit);
  // The root is never a target, whatever handlers it has.
  if (hit || clip == root_) return;
  // A clip counts as a button if it has an onClipEvent handler for any button event, or if any of
  // the kButtonMethods resolves to a function.
  bool buttonLike = clip->HasClipEvent(kButtonEvents);
  for (const char* m : kButtonMethods) {
    if (buttonLike) break;
    Value v = rt_->Get(clip, m);
    buttonLike = v.AsObject() && v.AsObject()->IsFunction();
  }
  // The native flag and a script-set enabled property must both allow it; an undefined property
  // counts as enabled.
  if (!buttonLike || !clip->enabled) return;
  Value en = rt_->Get(clip, "enabled");
  if (!en.IsUndefined() && !rt_->ToBoolean(en)) return;
  if (clip->HitTestLocal(lx, ly, true)) hit = clip;
}

namespace {

// Queues the button's actions whose condition mask contains cond, running them in the parent's
// timeline; a button with no definition or no parent does nothing.
void QueueButtonActions(Player& p, ButtonObject* b, uint32_t cond) {
  if (!b->def || !b->parent) return;
  for (const auto& a : b->def->actions)
    if (a.conditions & cond) p.QueueCode(b->parent, a.code);
  // The button's sounds: rolling out, rolling over, press, release.
  const uint32_t soundConds[] = {swf::kCondOverUpToIdle, swf::kCondIdleToOverUp, swf::kCondOverUpToOverDown,
                                 swf::kCondOverDownToOverUp};
  // The sound index follows the order of soundConds, so only these four exact transitions play a
  // sound; for example, kCondIdleToOverUp plays index 1.
  for (int i = 0; i < 4; ++i)
    if (cond == soundConds[i]) p.sound().ButtonSound(*b->def, i);
}

}  // namespace

// Fires the transition events between hover_/pressed_ and the object now
// under the pointer.
void Player::UpdateButtons() {
  if (!root_) return;
  DisplayObject* hit = nullptr;
  FindMouseTarget(root_, mouseX, mouseY, hit);
  // Nothing fires while the pointer stays on the same target, or stays on none.
  if (hit == hover_) return;
  DisplayObject* old = hover_;
  hover_ = hit;
  // Buttons react through their condition actions and state changes, so this helper queues clip
  // events for clips only.
  auto clipEvent = [&](DisplayObject* o, uint32_t bit, const char* method) {
    if (auto* b = dynamic_cast<ButtonObject*>(o)) {
      (void)b;
      return;
    }
    QueueEvent(o, bit, method);
  };
  // Leaving the pressed object is a drag out (a button goes to Over) and leaving with nothing
  // pressed is a roll out; while another object is held, leaving fires nothing.
  if (old && !old->removed) {
    if (pressed_ == old) {
      if (auto* b = dynamic_cast<ButtonObject*>(old)) {
        QueueButtonActions(*this, b, swf::kCondOverDownToOutDown);
        b->state = ButtonObject::State::Over;
        RefreshButtonState(b);
      }
      clipEvent(old, swf::kEvDragOut, "onDragOut");
    } else if (!pressed_) {
      if (auto* b = dynamic_cast<ButtonObject*>(old)) {
        QueueButtonActions(*this, b, swf::kCondOverUpToIdle);
        b->state = ButtonObject::State::Up;
        RefreshButtonState(b);
      }
      clipEvent(old, swf::kEvRollOut, "onRollOut");
    }
  }
  // Entering mirrors this: returning to the pressed object is a drag over that shows Down again,
  // entering with nothing pressed is a roll over, and nothing fires while another object is held.
  if (hit) {
    if (pressed_ == hit) {
      if (auto* b = dynamic_cast<ButtonObject*>(hit)) {
        QueueButtonActions(*this, b, swf::kCondOutDownToOverDown);
        b->state = ButtonObject::State::Down;
        RefreshButtonState(b);
      }
      clipEvent(hit, swf::kEvDragOver, "onDragOver");
    } else if (!pressed_) {
      if (auto* b = dynamic_cast<ButtonObject*>(hit)) {
        QueueButtonActions(*this, b, swf::kCondIdleToOverUp);
        b->state = ButtonObject::State::Over;
        RefreshButtonState(b);
      }
      clipEvent(hit, swf::kEvRollOver, "onRollOver");
    }
  }
}

void Player::DispatchMouseEvent(uint32_t bit, const std::string& method) {
  // Mouse listeners, then every clip's handlers, newest first.
  if (rt_->mouseObject) QueueFunction(rt_->Get(rt_->mouseObject, "broadcastMessage"), Value(rt_->mouseObject),
                                      {Value(method)});
  // execList_ is in creation order, so walking it backwards reaches the newest clip first; removed
  // clips are still listed and are skipped.
  for (auto it = execList_.rbegin(); it != execList_.rend(); ++it) {
    MovieClip* c = *it;
    if (c->removed) continue;
    QueueEvent(c, bit, method);
  }
}

void Player::DispatchKeyEvent(uint32_t bit, const std::string& method, int keyCode) {
  if (rt_->keyObject) QueueFunction(rt_->Get(rt_->keyObject, "broadcastMessage"), Value(rt_->keyObject),
                                    {Value(method)});
  for (auto it = execList_.rbegin(); it != execList_.rend(); ++it) {
    MovieClip* c = *it;
    if (c->removed) continue;
    // Only clips with an onClipEvent handler for this bit are queued, with an empty method name;
    // onKeyDown and onKeyUp methods are reached only through the Key broadcast above.
    if (c->HasClipEvent(bit)) QueueEvent(c, bit, "");
  }
}

void Player::MouseMove(double x, double y) {
  if (!rt_) return;
  mouseX = x;
  mouseY = y;
  rt_->ResetBudget();
  // The drag moves first so that onMouseMove handlers see the new position; button states update
  // after the mouse events are queued, and RunQueue runs everything this move queued.
  UpdateDrag();
  DispatchMouseEvent(swf::kEvMouseMove, "onMouseMove");
  UpdateButtons();
  RunQueue();
}

void Player::MouseDown(double x, double y) {
  if (!rt_) return;
  mouseX = x;
  mouseY = y;
  mouseDown = true;
  rt_->ResetBudget();
  TextMouseDown(x, y);
  // The target is found at the press point itself, so a press works even without an earlier move.
  UpdateButtons();
  DispatchMouseEvent(swf::kEvMouseDown, "onMouseDown");
  // The press goes to the current target unless it was removed; pressed_ keeps it until MouseUp.
  if (hover_ && !hover_->removed) {
    pressed_ = hover_;
    if (auto* b = dynamic_cast<ButtonObject*>(hover_)) {
      QueueButtonActions(*this, b, swf::kCondOverUpToOverDown);
      b->state = ButtonObject::State::Down;
      RefreshButtonState(b);
    } else {
      QueueEvent(hover_, swf::kEvPress, "onPress");
    }
  }
  RunQueue();
}

void Player::MouseUp(double x, double y) {
  if (!rt_) return;
  mouseX = x;
  mouseY = y;
  mouseDown = false;
  rt_->ResetBudget();
  DispatchMouseEvent(swf::kEvMouseUp, "onMouseUp");
  DisplayObject* pressed = pressed_;
  // Cleared before the UpdateButtons below, so that call treats nothing as held and can fire roll
  // over or roll out for the release point.
  pressed_ = nullptr;
  if (pressed && !pressed->removed) {
    // The release counts as inside only if the pressed object is still the hover target, which was
    // last updated by a move or a press.
    bool inside = pressed == hover_;
    if (auto* b = dynamic_cast<ButtonObject*>(pressed)) {
      QueueButtonActions(*this, b, inside ? swf::kCondOverDownToOverUp : swf::kCondOutDownToIdle);
      b->state = inside ? ButtonObject::State::Over : ButtonObject::State::Up;
      RefreshButtonState(b);
    } else if (inside) {
      QueueEvent(pressed, swf::kEvRelease, "onRelease");
    } else {
      QueueEvent(pressed, swf::kEvReleaseOutside, "onReleaseOutside");
    }
  }
  UpdateButtons();
  RunQueue();
}

void Player::KeyDown(int keyCode, int charCode) {
  if (!rt_) return;
  rt_->ResetBudget();
  keysDown.insert(keyCode);
  lastKeyCode = keyCode;
  lastAscii = charCode;
  DispatchKeyEvent(swf::kEvKeyDown, "onKeyDown", keyCode);
  TextKeyDown(keyCode);
  // Key-press conditions of buttons and clip events.
  int bkey = ButtonKeyCode(keyCode, charCode);
  // A key whose button code is 0 triggers no key-press conditions.
  if (bkey) {
    // Depth-first over everything under the root, hidden and disabled objects included; only clips
    // push their children.
    std::vector<DisplayObject*> stack = {root_};
    while (!stack.empty()) {
      DisplayObject* o = stack.back();
      stack.pop_back();
      if (auto* b = dynamic_cast<ButtonObject*>(o)) {
        if (b->def && b->parent)
          for (const auto& a : b->def->actions)
            if (a.keyCode == bkey) QueueCode(b->parent, a.code);
      }
      if (auto* c = o->AsClip()) {
        for (auto& [d, child] : c->children) stack.push_back(child);
        for (const auto& a : c->clipActions)
          if ((a.events & swf::kEvKeyPress) && a.keyCode == bkey) QueueCode(c, a.code);
      }
    }
  }
  RunQueue();
}

void Player::KeyUp(int keyCode, int charCode) {
  if (!rt_) return;
  rt_->ResetBudget();
  keysDown.erase(keyCode);
  lastKeyCode = keyCode;
  // A key up without a char code keeps the ASCII value from the key down.
  if (charCode) lastAscii = charCode;
  DispatchKeyEvent(swf::kEvKeyUp, "onKeyUp", keyCode);
  RunQueue();
}

void Player::UpdateDrag() {
  MovieClip* c = dragClip;
  // A missing or removed clip ends the drag.
  if (!c || c->removed) {
    dragClip = nullptr;
    return;
  }
  double px = mouseX, py = mouseY;
  render::Matrix inv;
  // The pointer is brought into the parent's coordinates; with no parent, or a parent matrix that
  // cannot be inverted, stage twips are used as they are.
  if (c->parent && c->parent->WorldMatrix().Invert(inv)) inv.Apply(mouseX, mouseY, px, py);
  double x = px + dragOffsetX;
  double y = py + dragOffsetY;
  // Each bound pair is ordered with min and max, so a reversed rectangle still works: xmin 400 and
  // xmax 100 clamp x into [100, 400].
  if (dragBounds) {
    x = std::clamp(x, static_cast<double>(std::min(dragBounds->xmin, dragBounds->xmax)),
                   static_cast<double>(std::max(dragBounds->xmin, dragBounds->xmax)));
    y = std::clamp(y, static_cast<double>(std::min(dragBounds->ymin, dragBounds->ymax)),
                   static_cast<double>(std::max(dragBounds->ymin, dragBounds->ymax)));
  }
  // The position is rounded to whole twips, and the clip is flagged as moved by script.
  c->matrix.tx = std::round(x);
  c->matrix.ty = std::round(y);
  c->scriptTransformed = true;
}

}  // namespace vlm::display

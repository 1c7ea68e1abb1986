/*
 * Loads a movie, runs its frame loop, keeps each clip's display list, orders script work through
 * prioritised queues, and drives the collector. Load parses the bytes, builds the runtime and the
 * root clip, and runs or defers frame 0. Tick then walks execList_ backwards: it queues
 * enter-frame events, advances each playing clip through RunFrame or Goto, and drains the queues
 * around interval timers and load delivery. Display objects enter through Instantiate and leave
 * through Remove. A clip with an unload handler is parked until FinishPendingRemovals at the start
 * of the next Tick. MaybeCollect roots the root clip, execList_, parked and pointed-at objects,
 * and every queued item.
 */
#include "display/player.h"

#include <algorithm>
#include <cmath>

#include "avm1/interpreter.h"
#include "display/bitmap_object.h"
#include "avm1/loading.h"
#include "display/clip_props.h"
#include "sound/sound_system.h"

namespace vlm::display {

using avm1::Object;
using avm1::Value;

namespace {

// AS depth = SWF depth - 16384: timeline objects have negative depths,
// script-created ones zero and above.
constexpr int kDepthOffset = 16384;
// Upper bound for depths that scripts pass to AttachMovie, CreateTextField, Duplicate and
// SwapDepths; the lower bound is -kDepthOffset.
constexpr int kMaxScriptDepth = 2130690044;
// Display objects nest at most this deep (the root counts as one).
constexpr int kMaxNesting = 64;

// Removed, or inside a clip that is leaving at the next frame: its queued
// code and events (other than unload) no longer run.
bool Gone(const DisplayObject* obj) {
  // A removed object is gone whatever its ancestors are.
  if (obj->removed) return true;
  // The walk starts at obj itself, so pendingRemoval on the object or on any ancestor counts; it
  // ends at the root, whose parent is null.
  for (const DisplayObject* o = obj; o; o = o->parent)
    if (o->pendingRemoval) return true;
  return false;
}

// The movie's ScriptLimits tag sets the recursion depth (up to what the
// machine's stack holds) and, unless the host chose one, the time limit.
avm1::Budget BudgetFor(avm1::Budget b, const swf::Movie& movie) {
  namespace limits = engine::limits;
  // A positive movie value is capped by the engine limit; zero or less keeps the host's
  // maxCallDepth.
  if (movie.maxRecursionDepth > 0) b.maxCallDepth = std::min(movie.maxRecursionDepth, limits::kMaxRecursionDepth);
  // A positive host timeout is kept; otherwise the movie's seconds (or the default) become
  // milliseconds, e.g. 15 s gives 15000.
  if (b.timeoutMs <= 0) {
    const int seconds =
        movie.scriptTimeoutSeconds > 0 ? movie.scriptTimeoutSeconds : limits::kDefaultScriptTimeoutSeconds;
    b.timeoutMs = seconds * 1000.0;
  }
  return b;
}

}  // namespace

Player::Player(engine::HostServices& host) : host_(host), sound_(std::make_unique<sound::SoundSystem>(*this, host)) {}

// The shared objects are flushed while the runtime still exists. The sound system, which hands
// heap objects to the collector through AddRoots, is destroyed before the heap it points into.
Player::~Player() {
  // Shared objects are stored when their movie ends, flushed or not.
  if (rt_) avm1::FlushSharedObjects(*rt_);
  // The heap (inside the runtime) frees every object, display objects too.
  sound_.reset();
  rt_.reset();
}

void Player::Load(const std::string& bytes, bool runFirstFrame) {
  // Each parse warning is passed to the host, and the bitmap characters are registered in library
  // before the movie is kept.
  auto movie = std::make_unique<swf::Movie>(swf::ReadMovie(bytes));
  for (const auto& w : movie->warnings) host_.Warning(w);
  for (const auto& [id, c] : movie->characters) {
    if (c.bitmap) library->AddBitmap(id, c.bitmap);
  }
  movie_ = std::move(movie);
  // One runtime per loaded movie, built for the movie's version.
  rt_ = std::make_unique<avm1::Runtime>(movie_->header.version, host_, this);
  // The budget combines the player's budget member with the movie's ScriptLimits; ResetBudget
  // starts its count.
  rt_->budget = BudgetFor(budget, *movie_);
  rt_->ResetBudget();
  // The root sits at SWF depth 0, i.e. AS depth -16384, and is in execList_ so that Tick advances
  // it.
  root_ = rt_->heap().Make<MovieClip>(rt_->movieClipProto, *this);
  root_->timeline = &movie_->timeline;
  root_->level = 0;
  root_->depth = -kDepthOffset;
  root_->url = "file:///movie.swf";
  execList_.push_back(root_);
  // With runFirstFrame false, frame 0 waits for the first Tick, which runs the same sequence as
  // below.
  firstFramePending_ = !runFirstFrame;
  if (firstFramePending_) return;
  rt_->ResetBudget();
  RunFrame(root_, 0, true, false);
  // The root's load event follows its first frame's code, so an onLoad
  // that code defines is called.
  QueueEvent(root_, swf::kEvLoad, "onLoad");
  // Drain the queue, deliver finished loads (which may queue handlers), drain again, then advance
  // sound and maybe collect.
  RunQueue();
  avm1::DeliverLoads(*rt_);
  RunQueue();
  sound_->Advance();
  MaybeCollect();
}

// ---------------------------------------------------------------------------
// The frame loop.

void Player::Tick() {
  if (!rt_) return;
  // The deferred first frame uses up this whole tick: no clip advances past it.
  if (firstFramePending_) {
    firstFramePending_ = false;
    rt_->ResetBudget();
    RunFrame(root_, 0, true, false);
    QueueEvent(root_, swf::kEvLoad, "onLoad");
    RunQueue();
    avm1::DeliverLoads(*rt_);
    RunQueue();
    sound_->Advance();
    MaybeCollect();
    return;
  }
  rt_->ResetBudget();
  // Clips parked for their unload handlers during the last frame leave the stage now.
  FinishPendingRemovals();
  // A reversed copy: clips that this loop creates (pushed onto execList_) do not advance until the
  // next tick, and the newest clips are visited first.
  std::vector<MovieClip*> list(execList_.rbegin(), execList_.rend());
  for (MovieClip* clip : list) {
    if (Gone(clip)) continue;
    // Enter-frame is queued for stopped and single-frame clips too; only advancing is skipped for
    // them.
    QueueEvent(clip, swf::kEvEnterFrame, "onEnterFrame");
    if (!clip->playing) continue;
    int total = clip->TotalFrames();
    if (total <= 1) continue;
    int next = clip->currentFrame + 1;
    // Past the last frame. Only the root can stop there, and only when loop is off; every other
    // clip wraps to frame 0.
    if (next >= total) {
      if (clip == root_ && !loop) {
        clip->playing = false;
        continue;
      }
      // Looping back rebuilds the display list as a backward goto does.
      Goto(clip, 0, true);
      continue;
    }
    RunFrame(clip, next, true, false);
  }
  // Frame code runs first, then interval timers at the host's time, then load delivery, each
  // followed by a drain of what it queued.
  RunQueue();
  rt_->RunIntervals(host_.NowMs());
  RunQueue();
  avm1::DeliverLoads(*rt_);
  RunQueue();
  // Removed clips are pruned only after all queues ran. Parked clips stay until UnloadTree marks
  // them removed.
  execList_.erase(std::remove_if(execList_.begin(), execList_.end(), [](MovieClip* c) { return c->removed; }),
                  execList_.end());
  UpdateButtons();
  sound_->Advance();
  MaybeCollect();
}

void Player::RunFrame(MovieClip* clip, int frame, bool runActions, bool rewinding) {
  // Out of range (or no timeline, as for an empty created clip): the frame does not change, and a
  // negative currentFrame is only raised to 0.
  if (!clip->timeline || frame < 0 || frame >= clip->timeline->FrameCount()) {
    clip->currentFrame = std::max(clip->currentFrame, 0);
    return;
  }
  clip->currentFrame = frame;
  const swf::Frame& fr = clip->timeline->frames[frame];
  // Initialisation code (#initclip) runs once per sprite, at once and before
  // anything else of its frame, so that classes it registers are in place
  // when the frame creates instances.
  for (const auto& tag : fr.tags) {
    // insert().second is true only the first time for a spriteId, so replayed frames (looping,
    // backward gotos) never repeat it; it runs at once instead of being queued.
    if (tag.kind == swf::ControlTag::Kind::InitAction && initActionsDone_.insert(tag.initAction.spriteId).second)
      rt_->RunTopLevel(tag.initAction.code, clip, "the initialisation code of sprite " +
                                                      std::to_string(tag.initAction.spriteId));
  }
  // Tags take effect in order: a clip placed here runs its first frame at
  // once, so its code is queued before frame code that follows the placing
  // tag (the original does the same).
  for (const auto& tag : fr.tags) {
    // Code run while placing (init code, a placed child's frame 0) may remove this clip; its
    // remaining tags are then skipped.
    if (clip->removed) break;
    switch (tag.kind) {
      case swf::ControlTag::Kind::Place:
        ApplyPlace(clip, tag.place, frame, rewinding);
        break;
      case swf::ControlTag::Kind::Remove: {
        // Tag depths are SWF depths; children are keyed by AS depth.
        DisplayObject* obj = clip->ChildAt(tag.remove.depth - kDepthOffset);
        if (!obj) break;
        if (rewinding && obj->placeFrame > frame) break;  // kept from a later frame
        Remove(obj);
        break;
      }
      case swf::ControlTag::Kind::Action:
        // runActions is false on frames a forward goto passes over, so their placements apply but
        // their code is dropped.
        if (runActions) QueueCode(clip, tag.action.code);
        break;
      case swf::ControlTag::Kind::Sound:
        // Sounds start on the frames that are shown, not on those a goto
        // passes over.
        if (runActions) sound_->StartTag(clip, tag.sound);
        break;
      default:
        break;
    }
  }
  // The stream is told whether this frame is reached inside a goto.
  if (runActions && !clip->removed) sound_->StreamFrame(clip, frame, gotoDepth_ > 0);
}

void Player::Goto(MovieClip* clip, int frame, bool play) {
  int total = clip->TotalFrames();
  // E.g. with 10 frames, 15 becomes 9 and -3 becomes 0; playing is set even when the frame stays
  // the same.
  frame = std::clamp(frame, 0, total - 1);
  clip->playing = play;
  if (!clip->timeline || frame == clip->currentFrame) return;
  // Objects that only exist in the frames passed over are never seen: the
  // original does not run their unload handlers.
  ++gotoDepth_;
  if (frame > clip->currentFrame) {
    // Only the target frame runs its code and sounds; earlier frames just apply their tags.
    for (int f = clip->currentFrame + 1; f <= frame && !clip->removed; ++f) RunFrame(clip, f, f == frame, false);
  } else {
    // Backward: objects placed after the target frame go; the rest stay and
    // the frames up to the target are replayed over them.
    std::vector<DisplayObject*> drop;
    // Collected first because Remove erases from children while the map is being walked.
    for (auto& [depth, child] : clip->children)
      if (child->placeFrame > frame) drop.push_back(child);
    for (DisplayObject* d : drop) Remove(d);
    // The replay passes rewinding=true so that ApplyPlace reuses matching objects instead of
    // creating them again.
    for (int f = 0; f <= frame && !clip->removed; ++f) RunFrame(clip, f, f == frame, true);
  }
  if (--gotoDepth_ == 0) gotoCreated_.clear();
}

void Player::NextFrame(MovieClip* clip) {
  // At the last frame it stops in place rather than wrapping.
  if (clip->currentFrame + 1 < clip->TotalFrames()) Goto(clip, clip->currentFrame + 1, false);
  else clip->playing = false;
}

void Player::PrevFrame(MovieClip* clip) {
  if (clip->currentFrame > 0) Goto(clip, clip->currentFrame - 1, false);
  else clip->playing = false;
}

// Runs only the frame's action tags, at once, without changing currentFrame or applying
// placements.
void Player::CallFrame(MovieClip* clip, int frame) {
  if (!clip->timeline || frame < 0 || frame >= clip->timeline->FrameCount()) return;
  for (const auto& tag : clip->timeline->frames[frame].tags)
    if (tag.kind == swf::ControlTag::Kind::Action) rt_->RunTopLevel(tag.action.code, clip, "a called frame");
}

// ---------------------------------------------------------------------------
// The display list.

void Player::ApplyAttributes(DisplayObject* obj, const swf::PlaceObject& po) {
  // A move tag does not override a matrix or colour that script has set; transformCached is
  // cleared so that derived values are recomputed.
  if (po.matrix && !(po.move && obj->scriptTransformed)) {
    obj->matrix = *po.matrix;
    obj->transformCached = false;
  }
  if (po.colorTransform && !(po.move && obj->scriptTransformed)) obj->cxform = *po.colorTransform;
  if (po.ratio) obj->ratio = *po.ratio;
  if (po.name) obj->name = *po.name;
  // Clip depths are stored as AS depths like the children keys.
  if (po.clipDepth) obj->clipDepth = *po.clipDepth - kDepthOffset;
  if (po.visible) obj->visible = *po.visible;
  if (po.blendMode) obj->blendMode = static_cast<uint8_t>(*po.blendMode);
  if (po.cacheAsBitmap) obj->cacheAsBitmap = *po.cacheAsBitmap;
  if (po.filters) obj->filters = *po.filters;
  if (po.opaqueBackground) obj->opaqueBackground = *po.opaqueBackground;
}

void Player::ApplyPlace(MovieClip* clip, const swf::PlaceObject& po, int frame, bool rewinding) {
  const int depth = po.depth - kDepthOffset;
  DisplayObject* existing = clip->ChildAt(depth);
  if (po.characterId && !po.move) {
    // A replayed frame meets the very object it placed earlier: it stays, with its state, and only
    // gets the tag's attributes again.
    if (rewinding && existing && existing->placeFrame == frame && existing->characterId == *po.characterId) {
      ApplyAttributes(existing, po);
      return;
    }
    if (existing) {
      // Playing forward, the original player ignores a placement onto a
      // depth that is taken; a replayed frame of a backward goto overwrites.
      if (!rewinding) return;
      Remove(existing);
    }
    std::string name = po.name ? *po.name : std::string();
    Instantiate(clip, *po.characterId, depth, name, frame);
    return;
  }
  if (po.characterId && po.move) {
    // Moving the same character only updates attributes.
    if (existing && existing->characterId == *po.characterId) {
      ApplyAttributes(existing, po);
      return;
    }
    // The character at this depth changes; the new one keeps the old
    // placement unless the tag gives its own.
    render::Matrix m;
    render::ColorTransform cx;
    std::string name;
    if (existing) {
      m = existing->matrix;
      cx = existing->cxform;
      name = existing->name;
      Remove(existing);
    }
    // copy.move is cleared so that scriptTransformed cannot block the inherited matrix and colour
    // on the new object.
    swf::PlaceObject copy = po;
    if (!copy.matrix) copy.matrix = m;
    if (!copy.colorTransform) copy.colorTransform = cx;
    if (!copy.name && !name.empty()) copy.name = name;
    copy.move = false;
    Instantiate(clip, *po.characterId, depth, copy.name.value_or(""), frame);
    // Instantiate has already applied the frame's own tag; this applies the merged placement over
    // it.
    if (DisplayObject* obj = clip->ChildAt(depth)) ApplyAttributes(obj, copy);
    return;
  }
  // A move onto an empty depth is ignored.
  if (po.move && existing) ApplyAttributes(existing, po);
}

// Null for unknown ids and non-shapes; a shape that failed to parse warns on every use and yields
// its null shape.
std::shared_ptr<const swf::Shape> Player::ShapeFor(int characterId) {
  auto c = movie_->characters.find(characterId);
  if (c == movie_->characters.end() || c->second.kind != swf::Character::Kind::Shape) return nullptr;
  if (!c->second.shape) {
    rt_->Warn("shape " + std::to_string(characterId) + " could not be read: " + c->second.shapeError);
  }
  return c->second.shape;
}

DisplayObject* Player::Instantiate(MovieClip* parent, int characterId, int depth, const std::string& name,
                                   int placeFrame) {
  // A sprite that places itself (directly or through others) would nest
  // without end: like the original player, stop at a fixed nesting depth.
  int nesting = 0;
  // Counts the parent and its ancestors: a child of the root gives 1, so at most 63 levels lie
  // below the root.
  for (const DisplayObject* o = parent; o; o = o->parent) ++nesting;
  if (nesting >= kMaxNesting) {
    rt_->Warn("clips nest deeper than " + std::to_string(kMaxNesting) + " levels; deeper ones are not created");
    return nullptr;
  }
  auto it = movie_->characters.find(characterId);
  if (it == movie_->characters.end()) {
    rt_->Warn("placing unknown character " + std::to_string(characterId));
    return nullptr;
  }
  const swf::Character& ch = it->second;
  auto& heap = rt_->heap();
  DisplayObject* obj = nullptr;
  MovieClip* clip = nullptr;
  switch (ch.kind) {
    case swf::Character::Kind::Sprite: {
      Object* proto = rt_->movieClipProto;
      // A class registered for the symbol (Object.registerClass) supplies the prototype.
      for (const auto& [linkage, id] : movie_->exports) {
        if (id != characterId) continue;
        auto rc = rt_->registeredClasses.find(linkage);
        if (rc != rt_->registeredClasses.end()) {
          if (Object* p = rt_->Get(rc->second.AsObject(), "prototype").AsObject()) proto = p;
        }
      }
      clip = heap.Make<MovieClip>(proto, *this);
      clip->sprite = ch.sprite;
      clip->timeline = &ch.sprite->timeline;
      obj = clip;
      break;
    }
    case swf::Character::Kind::Button: {
      auto* b = heap.Make<ButtonObject>(rt_->buttonProto, *this);
      b->def = ch.button;
      obj = b;
      break;
    }
    case swf::Character::Kind::EditText: {
      auto* t = heap.Make<TextObject>(rt_->textFieldProto, *this);
      t->def = ch.editText;
      t->text = ch.editText->initialText;
      t->variable = ch.editText->variableName;
      obj = t;
      break;
    }
    case swf::Character::Kind::StaticText: {
      auto* s = heap.Make<StaticTextObject>(*this);
      s->def = ch.staticText;
      obj = s;
      break;
    }
    case swf::Character::Kind::Shape: {
      auto* s = heap.Make<ShapeObject>(*this);
      s->shape = ShapeFor(characterId);
      s->morph = ch.morph;
      obj = s;
      break;
    }
    case swf::Character::Kind::Bitmap: {
      auto* b = heap.Make<BitmapObject>(*this);
      if (ch.bitmap) {
        b->bitmapId = characterId;
        b->width = ch.bitmap->width;
        b->height = ch.bitmap->height;
      }
      obj = b;
      break;
    }
    // Other character kinds still occupy the depth, as an empty shape.
    default: {
      obj = heap.Make<ShapeObject>(*this);
      break;
    }
  }
  obj->characterId = characterId;
  obj->depth = depth;
  obj->placeFrame = placeFrame;
  obj->name = name;
  // Objects of kind Other keep an empty name; the rest get instance1, instance2, … from a counter
  // shared by the whole player.
  if (obj->name.empty() && obj->kind() != Object::Kind::Other) obj->name = "instance" + std::to_string(++instanceCounter_);
  obj->parent = parent;
  // Overwrites whatever was at this depth; callers remove the old occupant first.
  parent->children[depth] = obj;
  // placeFrame -1 marks script-created objects. Timeline objects get the attributes and clip
  // actions of the frame's matching Place tag (same depth and character).
  if (placeFrame >= 0) {
    // Attributes of the placing tag apply before any code of the new object runs.
    const swf::Frame& fr = parent->timeline->frames[placeFrame];
    for (const auto& tag : fr.tags) {
      if (tag.kind == swf::ControlTag::Kind::Place && tag.place.depth - kDepthOffset == depth &&
          tag.place.characterId && *tag.place.characterId == characterId) {
        ApplyAttributes(obj, tag.place);
        if (clip) clip->clipActions = tag.place.clipActions;
      }
    }
  }
  // A duplicate takes the source's placement after the tag attributes, and only clips do.
  if (clip && pendingDuplicate_) {
    clip->matrix = pendingDuplicate_->matrix;
    clip->cxform = pendingDuplicate_->cxform;
    clip->visible = pendingDuplicate_->visible;
    clip->clipActions = pendingDuplicate_->clipActions;
  }
  // The init object's own enumerable properties are gathered before any Set runs. A property with
  // a getter is copied as undefined; its getter is not called.
  if (pendingInit_) {
    std::vector<std::pair<std::string, Value>> props;
    pendingInit_->ForEachOwn([&](avm1::Property& p) {
      if (!(p.flags & avm1::kDontEnum)) props.emplace_back(p.name, p.getter ? Value() : p.value);
    });
    for (auto& [n, v] : props) rt_->Set(obj, n, v);
  }
  if (auto* b = dynamic_cast<ButtonObject*>(obj)) RefreshButtonState(b);
  if (auto* t = dynamic_cast<TextObject*>(obj); t && !t->variable.empty() && !t->text.empty()) {
    // A field bound to a variable gives it the field's text when it has none
    // (an empty field leaves it undefined).
    const std::string& var = t->variable;
    if (avm1::GetVariableFrom(*rt_, parent, var).IsUndefined())
      avm1::SetVariableFrom(*rt_, parent, var, Value(t->text));
  }
  // Lets Remove drop it without unload events if the goto also takes it away.
  if (gotoDepth_ > 0) gotoCreated_.insert(obj);
  // Clips join execList_ and run frame 0 at once inside InitClip, which can place further children
  // recursively.
  if (clip) {
    execList_.push_back(clip);
    InitClip(clip, placeFrame >= 0);
  }
  return obj;
}

void Player::InitClip(MovieClip* clip, bool fromTimeline) {
  // Queue order per clip: the initialize event, the class constructor and the construct event,
  // then onLoad; frame 0 runs last.
  if (clip->HasClipEvent(swf::kEvInitialize)) QueueEvent(clip, swf::kEvInitialize, "", Priority::Init);
  // An AS2 class linked to the symbol: its constructor runs on the clip.
  Object* proto = clip->Proto();
  // A constructor runs only for a prototype other than movieClipProto, and only when it is a
  // function other than the MovieClip constructor.
  if (proto && proto != rt_->movieClipProto) {
    Value ctor = rt_->Get(proto, "constructor");
    if (Object* co = ctor.AsObject(); co && co->IsFunction() && co != rt_->movieClipCtor) {
      // Script-created clips are constructed before AttachMovie or Duplicate returns. Timeline
      // clips get a queued call with a target, so it is dropped if the clip is gone by then.
      if (!fromTimeline) {
        // attachMovie / duplicateMovieClip hand back a constructed clip.
        clip->DefineOwn("__constructor__", ctor, avm1::kDontEnum);
        rt_->Call(ctor, Value(static_cast<Object*>(clip)), {});
      } else {
        Queued q;
        q.kind = Queued::Kind::Function;
        q.target = clip;
        q.fn = ctor;
        q.thisv = Value(static_cast<Object*>(clip));
        queues_[static_cast<int>(Priority::Construct)].push_back(std::move(q));
      }
    }
  }
  if (clip->HasClipEvent(swf::kEvConstruct)) QueueEvent(clip, swf::kEvConstruct, "", Priority::Construct);
  QueueEvent(clip, swf::kEvLoad, "onLoad");
  // loaded is set before frame 0 runs.
  clip->loaded = true;
  RunFrame(clip, 0, true, false);
}

MovieClip* Player::AttachMovie(MovieClip* parent, const std::string& linkage, const std::string& name, int depth,
                               Object* init) {
  // Out-of-range depths fail before any lookup.
  if (depth < -kDepthOffset || depth > kMaxScriptDepth) return nullptr;
  int id = -1;
  for (const auto& [key, cid] : movie_->exports) {
    // Linkage names match byte by byte ignoring ASCII case, so "Ball" finds "ball"; the first
    // matching export wins.
    if (key.size() != linkage.size()) continue;
    bool same = true;
    for (size_t i = 0; i < key.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(key[i])) == std::tolower(static_cast<unsigned char>(linkage[i]));
    if (same) {
      id = cid;
      break;
    }
  }
  if (id < 0) return nullptr;
  auto it = movie_->characters.find(id);
  // Only sprites can be attached.
  if (it == movie_->characters.end() || it->second.kind != swf::Character::Kind::Sprite) return nullptr;
  // The old occupant may only be parked, which frees its depth since parking moves it.
  if (DisplayObject* old = parent->ChildAt(depth)) Remove(old);
  // pendingInit_ is read by Instantiate; placeFrame -1 skips tag attributes and makes any class
  // constructor run at once.
  pendingInit_ = init;
  DisplayObject* obj = Instantiate(parent, id, depth, name, -1);
  pendingInit_ = nullptr;
  return obj ? obj->AsClip() : nullptr;
}

// No depth check here. The clip has no timeline, so RunFrame never changes its frame, and it gets
// no automatic name.
MovieClip* Player::CreateEmptyClip(MovieClip* parent, const std::string& name, int depth) {
  if (DisplayObject* old = parent->ChildAt(depth)) Remove(old);
  auto* clip = rt_->heap().Make<MovieClip>(rt_->movieClipProto, *this);
  clip->depth = depth;
  clip->name = name;
  clip->parent = parent;
  clip->currentFrame = 0;
  parent->children[depth] = clip;
  execList_.push_back(clip);
  clip->loaded = true;
  QueueEvent(clip, swf::kEvLoad, "onLoad");
  return clip;
}

// The field gets a fresh definition holding only its bounds; it is not in execList_ and queues no
// events.
TextObject* Player::CreateTextField(MovieClip* parent, const std::string& name, int depth, const swf::Rect& bounds) {
  if (depth < -kDepthOffset || depth > kMaxScriptDepth) return nullptr;
  if (DisplayObject* old = parent->ChildAt(depth)) Remove(old);
  auto* t = rt_->heap().Make<TextObject>(rt_->textFieldProto, *this);
  auto def = std::make_shared<swf::EditTextDef>();
  def->bounds = bounds;
  t->def = def;
  t->depth = depth;
  t->name = name;
  t->parent = parent;
  parent->children[depth] = t;
  return t;
}

MovieClip* Player::Duplicate(MovieClip* source, const std::string& name, int depth, Object* init) {
  MovieClip* parent = source->parent;
  // The root (no parent) and removed clips cannot be duplicated.
  if (!parent || source->removed) return nullptr;
  if (depth < -kDepthOffset || depth > kMaxScriptDepth) return nullptr;
  if (DisplayObject* old = parent->ChildAt(depth)) Remove(old);
  MovieClip* copy = nullptr;
  // A sprite-based clip is created again from its character, taking the source's placement through
  // pendingDuplicate_. Otherwise an empty clip is created, and every own property of init is
  // copied.
  if (source->sprite) {
    pendingInit_ = init;
    pendingDuplicate_ = source;
    DisplayObject* obj = Instantiate(parent, source->characterId, depth, name, -1);
    pendingInit_ = nullptr;
    pendingDuplicate_ = nullptr;
    copy = obj ? obj->AsClip() : nullptr;
  } else {
    copy = CreateEmptyClip(parent, name, depth);
    copy->matrix = source->matrix;
    copy->cxform = source->cxform;
    copy->visible = source->visible;
    if (init) init->ForEachOwn([&](avm1::Property& p) { rt_->Set(copy, p.name, p.value); });
  }
  return copy;
}

// Marks the whole subtree removed, depth first: children's unload events are queued before their
// parent's. Button children are unloaded without events. References held by drag, hover and press
// are cleared.
void Player::UnloadTree(DisplayObject* obj, bool queueEvents) {
  obj->removed = true;
  if (auto* clip = obj->AsClip()) {
    for (auto& [d, child] : clip->children) UnloadTree(child, queueEvents);
    if (queueEvents) QueueEvent(clip, swf::kEvUnload, "onUnload");
  } else if (auto* b = dynamic_cast<ButtonObject*>(obj)) {
    for (auto& [d, child] : b->children) UnloadTree(child, queueEvents);
  }
  if (dragClip == obj) dragClip = nullptr;
  if (hover_ == obj) hover_ = nullptr;
  if (pressed_ == obj) pressed_ = nullptr;
}

// Only queues the events; nothing is marked removed, which suits a parked clip.
void Player::QueueUnloadEvents(DisplayObject* obj) {
  if (auto* clip = obj->AsClip()) {
    for (auto& [d, child] : clip->children) QueueUnloadEvents(child);
    QueueEvent(clip, swf::kEvUnload, "onUnload");
  }
}

// Either an onUnload clip event or an onUnload function property counts.
bool Player::HasUnloadHandler(MovieClip* clip) {
  if (clip->HasClipEvent(swf::kEvUnload)) return true;
  avm1::Value m = rt_->Get(clip, "onUnload");
  return m.AsObject() && m.AsObject()->IsFunction();
}

void Player::Remove(DisplayObject* obj) {
  // Already removed, already parked and the root are left alone.
  if (!obj || obj->removed || obj->pendingRemoval || obj == root_) return;
  MovieClip* p = obj->parent;
  if (p) {
    auto it = p->children.find(obj->depth);
    // The parent's entry is erased only if it still points at this object.
    if (it != p->children.end() && it->second == obj) p->children.erase(it);
  }
  if (gotoCreated_.count(obj)) {
    UnloadTree(obj, false);
    return;
  }
  // A clip with an unload handler stays on stage until the next frame, moved
  // below everything else (depth -32769 - depth), while its handlers run.
  MovieClip* clip = obj->AsClip();
  if (clip && p && HasUnloadHandler(clip)) {
    // E.g. depth 5 is parked at -32774 and depth -16383 at -16386. Parking needs a free slot;
    // otherwise the clip unloads at once. placeFrame -1 keeps a backward goto from dropping it.
    int parked = -32769 - obj->depth;
    if (!p->ChildAt(parked)) {
      obj->depth = parked;
      obj->placeFrame = -1;
      obj->pendingRemoval = true;
      p->children[parked] = obj;
      pendingRemovals_.push_back(obj);
      // Gone() is now true for the clip and its subtree, so only their unload events still run.
      QueueUnloadEvents(obj);
      return;
    }
  }
  UnloadTree(obj, true);
}

void Player::FinishPendingRemovals() {
  std::vector<DisplayObject*> pending;
  // Swapped out first, so the list is empty while the removals run.
  pending.swap(pendingRemovals_);
  for (DisplayObject* obj : pending) {
    if (MovieClip* p = obj->parent) {
      auto it = p->children.find(obj->depth);
      if (it != p->children.end() && it->second == obj) p->children.erase(it);
    }
    obj->pendingRemoval = false;
    // No events here: they were queued when the clip was parked.
    UnloadTree(obj, false);
  }
}

void Player::SwapDepths(DisplayObject* obj, int depth) {
  MovieClip* p = obj->parent;
  // Same depth, out of range, removed or parentless objects are left as they are.
  if (!p || obj->removed || depth == obj->depth) return;
  if (depth < -kDepthOffset || depth > kMaxScriptDepth) return;
  // The occupant of the target depth takes obj's old depth. Both get placeFrame -1, so backward
  // gotos neither drop nor reuse them as timeline objects.
  DisplayObject* other = p->ChildAt(depth);
  p->children.erase(obj->depth);
  if (other) {
    other->depth = obj->depth;
    p->children[other->depth] = other;
    other->placeFrame = -1;
  }
  obj->depth = depth;
  p->children[depth] = obj;
  obj->placeFrame = -1;
}

DisplayObject* Player::Reresolve(DisplayObject* removed) const {
  std::vector<const std::string*> names;
  const DisplayObject* top = removed;
  // Gathers the names from the object up to its topmost ancestor.
  for (; top->parent; top = top->parent) names.push_back(&top->name);
  // Only objects under the root, and not the root itself, can resolve again.
  if (top != root_ || names.empty()) return nullptr;
  DisplayObject* cur = root_;
  const bool cs = rt_->heap().caseSensitive();
  for (auto it = names.rbegin(); it != names.rend() && cur; ++it) {
    MovieClip* clip = cur->AsClip();
    // Walks down from the root by name, with the heap's case sensitivity.
    cur = clip ? clip->ChildByName(**it, cs) : nullptr;
  }
  // Only a different, live object at the same path counts: e.g. a new b under _root.a after the
  // old b was removed.
  return cur && !cur->removed && cur != removed ? cur : nullptr;
}

int Player::NextHighestDepth(MovieClip* clip) const {
  int next = 0;
  // Never below 0: children at -16383 and 4 give 5; no children or only negative depths give 0.
  for (auto& [d, c] : clip->children) next = std::max(next, d + 1);
  return next;
}

// ---------------------------------------------------------------------------
// The action queue.

void Player::QueueCode(MovieClip* clip, const swf::ActionCode& code, Priority p) {
  // Empty code is never queued.
  if (code.Empty()) return;
  Queued q;
  q.kind = Queued::Kind::Code;
  q.target = clip;
  q.code = code;
  queues_[static_cast<int>(p)].push_back(std::move(q));
}

void Player::QueueEvent(DisplayObject* obj, uint32_t bit, const std::string& method, Priority p) {
  Queued q;
  q.kind = Queued::Kind::Event;
  q.target = obj;
  q.bit = bit;
  q.method = method;
  queues_[static_cast<int>(p)].push_back(std::move(q));
}

// No target, so it runs even when the objects involved are gone.
void Player::QueueFunction(const Value& fn, const Value& thisv, std::vector<Value> args) {
  Queued q;
  q.kind = Queued::Kind::Function;
  q.fn = fn;
  q.thisv = thisv;
  q.args = std::move(args);
  queues_[static_cast<int>(Priority::Normal)].push_back(std::move(q));
}

void Player::RunQueue() {
  // A nested call returns at once; items it would run are drained by the outer loop.
  if (runningQueue_) return;
  runningQueue_ = true;
  for (;;) {
    // Each item restarts the scan at queue 0, so work queued into a lower index runs before the
    // rest of a higher one.
    int p = 0;
    while (p < 3 && queues_[p].empty()) ++p;
    if (p == 3) break;
    // Moved out and popped before running, since running may push onto the same deque.
    Queued q = std::move(queues_[p].front());
    queues_[p].pop_front();
    RunQueued(q);
  }
  runningQueue_ = false;
  // The shared stack is cleared once every queue is empty.
  rt_->sharedStack.clear();
}

void Player::RunQueued(Queued& q) {
  switch (q.kind) {
    case Queued::Kind::Code:
      // Frame code is dropped for gone clips; its description gives the frame number from 1.
      if (Gone(q.target)) return;
      rt_->RunTopLevel(q.code, q.target, "frame " + std::to_string(q.target->AsClip()->currentFrame + 1) + " of " +
                                             q.target->DotPath());
      return;
    case Queued::Kind::Event:
      // Unload events still run for gone targets; all other events do not.
      if (Gone(q.target) && q.bit != swf::kEvUnload) return;
      RunClipEvent(q.target, q.bit, q.method);
      return;
    case Queued::Kind::Function:
      // Calls with a target (queued constructors) are dropped when it is gone; calls without one
      // always run.
      if (q.target && Gone(q.target)) return;
      rt_->CallHandler(q.fn, q.thisv, q.args, "a queued call");
      return;
  }
}

void Player::RunClipEvent(DisplayObject* obj, uint32_t bit, const std::string& method) {
  if (auto* clip = obj->AsClip()) {
    for (const auto& a : clip->clipActions) {
      if (!(a.events & bit)) continue;
      // Key-press actions run only for the key in pendingKeyCode_.
      if (bit == swf::kEvKeyPress && a.keyCode != pendingKeyCode_) continue;
      rt_->RunTopLevel(a.code, clip, "a clip event of " + clip->DotPath());
    }
  }
  // Clip actions run before the method handler.
  if (!method.empty()) {
    Value fn = rt_->Get(obj, method);
    if (fn.AsObject() && fn.AsObject()->IsFunction())
      rt_->CallHandler(fn, Value(static_cast<Object*>(obj)), {}, method + " of " + obj->DotPath());
  }
}

// ---------------------------------------------------------------------------
// Collection.

void Player::AddRoots(std::vector<Object*>& roots) {
  // Everything the player points at outside the heap's own links, so that a collection does not
  // free it.
  if (root_) roots.push_back(root_);
  for (auto* c : execList_) roots.push_back(c);
  if (dragClip) roots.push_back(dragClip);
  for (auto* o : pendingRemovals_) roots.push_back(o);
  if (hover_) roots.push_back(hover_);
  if (pressed_) roots.push_back(pressed_);
  sound_->AddRoots(roots);
  for (auto& q : queues_) {
    for (auto& item : q) {
      if (item.target) roots.push_back(item.target);
      if (Object* o = item.fn.AsObject()) roots.push_back(o);
      if (Object* o = item.thisv.AsObject()) roots.push_back(o);
      for (auto& a : item.args)
        if (Object* o = a.AsObject()) roots.push_back(o);
    }
  }
}

// The collector runs once enough objects were made, and when the movie
// reached its memory budget. When that collection leaves the movie holding
// more than three quarters of the budget there is no room for it to go on:
// its scripts are stopped.
void Player::MaybeCollect() {
  // A memory hit or an exceeded budget forces a collection.
  const bool over = rt_->TakeMemoryHit() || rt_->OverMemoryBudget();
  // BitmapData pixels live outside the heap: dropped ones are found by a
  // collection too, once enough of them have been made.
  const bool bitmaps = *bitmapBytes > bitmapBytesAtCollect_ + kBitmapBytesPerCollect;
  if (!over && !bitmaps && rt_->heap().AllocatedSinceCollect() < collectThreshold) return;
  std::vector<Object*> roots = rt_->ExtraRoots();
  AddRoots(roots);
  rt_->heap().Collect(roots);
  bitmapBytesAtCollect_ = *bitmapBytes;
  // Checked only when memory forced the collection: e.g. a 100 MB budget stops scripts above 75 MB
  // (integer arithmetic, divided before multiplying).
  if (over && rt_->MemoryBytes() > rt_->budget.memoryBytes / 4 * 3) rt_->StopForMemory();
}

}  // namespace vlm::display

#pragma once
// The player: owns the decoded movie, the runtime and the display list, and
// runs the frame loop.
//
// Frame loop (one Tick), as the original player orders it:
//   1. Every clip on stage, newest first (the reverse of the order in which
//      clips were created), gets its enterFrame event queued and, when
//      playing, advances one frame: placements and removals of the new frame
//      take effect at once and its DoAction code is queued, in tag order. A
//      clip created during this step runs its first frame immediately (its
//      code is queued where its placing tag stands) and gets no enterFrame
//      this tick. Clips removed with an unload handler stay until the next
//      tick, moved below the others.
//      A frame's DoInitAction code runs once per sprite, before the frame's
//      other tags.
//   2. The action queue runs: the initialize clip event first, then
//      constructors, then everything else in the order queued. Code queued for a clip that has left the stage is
//      dropped, except unload handlers.
//   3. Intervals that are due run; the collector runs when enough was allocated.
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "avm1/runtime.h"
#include "display/display_object.h"
#include "engine.h"
#include "swf/movie.h"

namespace vlm::sound {
class SoundSystem;
}

namespace vlm::display {

class Player {
 public:
  explicit Player(engine::HostServices& host);
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Decodes the movie and runs its first frame. Throws swf::FormatError.
  // Parses the movie and makes its root. With runFirstFrame the first
  // frame's tags and actions run now; otherwise the first Tick runs them, so
  // that a host can hand over variables before the movie's first script.
  void Load(const std::string& bytes, bool runFirstFrame = true);
  void Tick();

  const swf::Movie& movie() const { return *movie_; }
  avm1::Runtime& rt() { return *rt_; }
  MovieClip* root() const { return root_; }
  engine::HostServices& host() { return host_; }
  int version() const { return movie_->header.version; }
  bool loop = true;
  // The script limits the runtime starts with (set before Load).
  avm1::Budget budget;
  // The collector runs at the end of a tick once this many objects were
  // made since the last collection.
  size_t collectThreshold = 50000;

  // --- Timeline.
  // Moves a clip to `frame` (0-based, clamped), queueing that frame's code.
  void Goto(MovieClip* clip, int frame, bool play);
  void NextFrame(MovieClip* clip);
  void PrevFrame(MovieClip* clip);
  // Runs a frame's DoAction code at once (the Call action).
  void CallFrame(MovieClip* clip, int frame);

  // --- Display list.
  // Creates the character as a child of parent at depth (AS depth), replacing
  // whatever is there. Returns null for an unknown character.
  DisplayObject* Instantiate(MovieClip* parent, int characterId, int depth, const std::string& name,
                             int placeFrame);
  // Creates an instance of the exported symbol; null when not found.
  MovieClip* AttachMovie(MovieClip* parent, const std::string& linkage, const std::string& name, int depth,
                         avm1::Object* init);
  MovieClip* CreateEmptyClip(MovieClip* parent, const std::string& name, int depth);
  TextObject* CreateTextField(MovieClip* parent, const std::string& name, int depth, const swf::Rect& bounds);
  MovieClip* Duplicate(MovieClip* source, const std::string& name, int depth, avm1::Object* init);
  // Takes an object off the stage, queueing unload events.
  void Remove(DisplayObject* obj);
  void SwapDepths(DisplayObject* obj, int depth);
  int NextHighestDepth(MovieClip* clip) const;
  // The decoded shape of a character; null (with a warning) for one that
  // could not be decoded.
  std::shared_ptr<const swf::Shape> ShapeFor(int characterId);
  // The movie's font by character id; null when there is none.
  const swf::FontDef* FontFor(int characterId) const;
  // The fonts text fields lay out with: the movie's embedded fonts by name,
  // the host's device fonts (display/text_draw.cpp).
  text::FontSource& Fonts();

  // Text input (display/text_input.cpp): the focused field, its caret and
  // selection (character positions, begin <= end).
  TextObject* focusText = nullptr;
  size_t caret = 0, selectionBegin = 0, selectionEnd = 0;
  // Gives a field the focus (null: none), with onKillFocus/onSetFocus.
  void FocusText(TextObject* t);
  // A click on a field focuses it and places the caret; elsewhere it ends
  // the focus. Runs before the clip and button handling of the press.
  void TextMouseDown(double x, double y);
  // Editing keys and Tab; false when the key is not for the focused field.
  bool TextKeyDown(int keyCode);
  // A typed character for the focused input field.
  void TextChar(char32_t ch);

  MovieClip* LevelClip(int level) const { return level == 0 ? root_ : nullptr; }
  // The object on stage at the path a removed object had; null when none.
  DisplayObject* Reresolve(DisplayObject* removed) const;

  // --- Actions.
  enum class Priority { Init = 0, Construct = 1, Normal = 2 };
  void QueueCode(MovieClip* clip, const swf::ActionCode& code, Priority p = Priority::Normal);
  // Queues a clip event: the clip's onClipEvent handlers for `bit` then its
  // `method` (e.g. "onEnterFrame"), looked up when the event runs.
  void QueueEvent(DisplayObject* obj, uint32_t bit, const std::string& method, Priority p = Priority::Normal);
  void QueueFunction(const avm1::Value& fn, const avm1::Value& thisv, std::vector<avm1::Value> args);
  void RunQueue();

  // --- Input (stage twips).
  void MouseMove(double x, double y);
  void MouseDown(double x, double y);
  void MouseUp(double x, double y);
  void KeyDown(int keyCode, int charCode);
  void KeyUp(int keyCode, int charCode);
  bool OverButton() const;
  double mouseX = 0, mouseY = 0;  // twips
  bool mouseDown = false;
  std::set<int> keysDown;
  int lastKeyCode = 0;
  int lastAscii = 0;
  MovieClip* dragClip = nullptr;
  bool dragLockCenter = false;
  std::optional<swf::Rect> dragBounds;  // parent twips
  double dragOffsetX = 0, dragOffsetY = 0;
  void UpdateDrag();
  std::string quality = "HIGH";
  bool focusRect = true;
  int soundBufTime = 5;
  // Sounds, streams and the mixer (sound/sound_system.h).
  sound::SoundSystem& sound() { return *sound_; }

  // --- Drawing.
  // What the draw list names by id: the movie's bitmap characters (added by
  // Load) and BitmapData pixels, under ids from NewBitmapId above any
  // character id. Point it at the renderer's library before Load.
  render::Library* library = &ownLibrary_;
  int NewBitmapId() { return nextBitmapId_++; }
  // Bytes of pixels the movie's BitmapData hold; they count against the
  // script memory budget.
  std::shared_ptr<uint64_t> bitmapBytes = std::make_shared<uint64_t>(0);
  // The stage as a draw list; `view` maps stage twips to device pixels.
  render::DrawList BuildDrawList(const render::Matrix& view);
  // The view of the draw list being built (stage twips -> device), for
  // objects drawn in another object's place (setMask masks).
  render::Matrix drawView;

  // Objects the collector must keep.
  void AddRoots(std::vector<avm1::Object*>& roots);

 private:
  struct Queued {
    enum class Kind { Code, Event, Function } kind = Kind::Code;
    DisplayObject* target = nullptr;
    swf::ActionCode code;
    uint32_t bit = 0;
    std::string method;
    avm1::Value fn, thisv;
    std::vector<avm1::Value> args;
  };

  void RunFrame(MovieClip* clip, int frame, bool runActions, bool rewinding);
  void ApplyPlace(MovieClip* clip, const swf::PlaceObject& po, int frame, bool rewinding);
  void ApplyAttributes(DisplayObject* obj, const swf::PlaceObject& po);
  void InitClip(MovieClip* clip, bool fromTimeline);
  void UnloadTree(DisplayObject* obj, bool queueEvents);
  void QueueUnloadEvents(DisplayObject* obj);
  bool HasUnloadHandler(MovieClip* clip);
  void FinishPendingRemovals();
  void RunQueued(Queued& q);
  void RunClipEvent(DisplayObject* obj, uint32_t bit, const std::string& method);
  void MaybeCollect();
  void DispatchMouseEvent(uint32_t bit, const std::string& method);
  void DispatchKeyEvent(uint32_t bit, const std::string& method, int keyCode);
  void UpdateButtons();
  void FindMouseTarget(DisplayObject* obj, double x, double y, DisplayObject*& hit);
  void RefreshButtonState(ButtonObject* b);

  engine::HostServices& host_;
  render::Library ownLibrary_;
  int nextBitmapId_ = 0x10000;
  static constexpr uint64_t kBitmapBytesPerCollect = 32u << 20;
  uint64_t bitmapBytesAtCollect_ = 0;
  std::unique_ptr<swf::Movie> movie_;
  std::unique_ptr<avm1::Runtime> rt_;
  MovieClip* root_ = nullptr;
  std::vector<MovieClip*> execList_;  // creation order
  std::deque<Queued> queues_[3];
  std::set<int> initActionsDone_;
  std::vector<DisplayObject*> pendingRemovals_;  // clips leaving at the next frame
  int gotoDepth_ = 0;                         // nesting of Goto calls
  std::set<DisplayObject*> gotoCreated_;      // objects made by the running goto
  bool runningQueue_ = false;
  int instanceCounter_ = 0;
  avm1::Object* pendingInit_ = nullptr;   // attachMovie / duplicateMovieClip init object
  MovieClip* pendingDuplicate_ = nullptr;  // duplicateMovieClip source
  int pendingKeyCode_ = 0;                 // key of the keyPress event being run
  DisplayObject* hover_ = nullptr;    // button or clip under the pointer
  DisplayObject* pressed_ = nullptr;  // pressed button or clip
  friend class PlayerAccess;
  bool firstFramePending_ = false;
  std::unique_ptr<sound::SoundSystem> sound_;
  std::shared_ptr<text::FontSource> fonts_;
};

}  // namespace vlm::display

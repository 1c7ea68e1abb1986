// The Stage object: the stage size, align, scaleMode, displayState and
// showMenu, and its listeners (onResize, onFullScreen).
#include <cctype>

#include "avm1/builtins_util.h"
#include "display/player.h"

namespace vlm::avm1 {

namespace {

// The Stage object keeps its settings in their canonical form.
class StageObject : public Object {
 public:
  StageObject(Heap& heap, Object* proto) : Object(heap, proto) {}
  std::string align;
  std::string scaleMode = "showAll";
  bool fullScreen = false;
};

StageObject* StageOf(Runtime& rt) { return dynamic_cast<StageObject*>(rt.stageObject); }

std::string Lower(std::string s) {
  for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

Value Width(Runtime& rt, CallArgs&) {
  const auto& r = rt.player()->movie().header.frameRect;
  return Value((r.xmax - r.xmin) / 20.0);
}

Value Height(Runtime& rt, CallArgs&) {
  const auto& r = rt.player()->movie().header.frameRect;
  return Value((r.ymax - r.ymin) / 20.0);
}

Value GetAlign(Runtime& rt, CallArgs&) { return Value(StageOf(rt)->align); }

// The letters L, T, R and B anywhere in the text, in either case, each once,
// in that order; everything else is ignored.
Value SetAlign(Runtime& rt, CallArgs& c) {
  const std::string text = Lower(rt.ToString(c[0]));
  std::string align;
  for (char side : {'l', 't', 'r', 'b'})
    if (text.find(side) != std::string::npos) align += static_cast<char>(std::toupper(side));
  StageOf(rt)->align = align;
  return Value();
}

Value GetScaleMode(Runtime& rt, CallArgs&) { return Value(StageOf(rt)->scaleMode); }

// One of the four modes in any case; anything else is showAll.
Value SetScaleMode(Runtime& rt, CallArgs& c) {
  const std::string text = Lower(rt.ToString(c[0]));
  std::string mode = "showAll";
  for (const char* m : {"exactFit", "noBorder", "noScale"})
    if (text == Lower(m)) mode = m;
  StageOf(rt)->scaleMode = mode;
  return Value();
}

Value GetDisplayState(Runtime& rt, CallArgs&) { return Value(StageOf(rt)->fullScreen ? "fullScreen" : "normal"); }

// "normal" or "fullScreen" in any case; a change tells the listeners
// through onFullScreen(isFullScreen) at once. Other text is ignored.
Value SetDisplayState(Runtime& rt, CallArgs& c) {
  const std::string text = Lower(rt.ToString(c[0]));
  StageObject* stage = StageOf(rt);
  bool full;
  if (text == "fullscreen") full = true;
  else if (text == "normal") full = false;
  else return Value();
  if (full == stage->fullScreen) return Value();
  stage->fullScreen = full;
  Value broadcast = rt.Get(stage, "broadcastMessage");
  if (IsCallable(broadcast)) rt.Call(broadcast, Value(stage), {Value("onFullScreen"), Value(full)});
  return Value();
}

}  // namespace

void InstallStageBuiltins(Runtime& rt) {
  auto* stage = rt.heap().Make<StageObject>(rt.objectProto);
  rt.stageObject = stage;
  rt.global->DefineOwn("Stage", Value(static_cast<Object*>(stage)), kDontEnum);
  InitBroadcaster(rt, stage);
  auto accessor = [&](const char* name, NativeFn get, NativeFn set) {
    stage->DefineAccessor(name, rt.NewNative(get, name), set ? rt.NewNative(set, name) : nullptr,
                          kDontEnum | kDontDelete);
  };
  accessor("width", Width, nullptr);
  accessor("height", Height, nullptr);
  accessor("align", GetAlign, SetAlign);
  accessor("scaleMode", GetScaleMode, SetScaleMode);
  accessor("displayState", GetDisplayState, SetDisplayState);
  stage->DefineOwn("showMenu", Value(true), kDontEnum);
}

}  // namespace vlm::avm1

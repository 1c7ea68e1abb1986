#pragma once
// The ActionScript 1/2 runtime: the heap, the global object and built-in
// prototypes, value conversions, property access along prototype chains,
// calls, and running action code on a timeline.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "avm1/object.h"
#include "avm1/value.h"
#include "avm1/version_rules.h"
#include "movie_limits.h"
#include "swf/movie.h"

namespace vlm::engine {
class HostServices;
}
namespace vlm::display {
class Player;
class DisplayObject;
class MovieClip;
}  // namespace vlm::display

namespace vlm::avm1 {

// An ActionScript `throw` travelling through C++ frames.
struct ScriptThrow {
  Value value;
};

// A script ran out of budget (too many actions) or recursed too deep; the
// whole action list is abandoned (after deep recursion, all later ones too).
struct ScriptAbort {
  std::string reason;
};

// Limits that keep a runaway script from freezing the host or exhausting
// its memory (see docs/engine.md, Limits).
// The player sets the depth, and the time where the host gave none, from the
// movie's ScriptLimits tag.
struct Budget {
  uint64_t actionsPerFrame = 0;         // actions over one frame's scripts; 0: not counted
  int maxCallDepth = engine::limits::kDefaultRecursionDepth;  // nested function calls
  double timeoutMs = 0;                 // wall clock of a frame's scripts; 0: the movie's own
  uint64_t memoryBytes = 256ull << 20;  // objects and strings of the movie
};

struct Activation;

// One method of a built-in class: its name, the native that runs it (null:
// not implemented yet) and the magic number that native sees.
struct MethodSpec {
  const char* name;
  NativeFn fn = nullptr;
  int magic = 0;
};

class Runtime {
 public:
  Runtime(int swfVersion, engine::HostServices& host, display::Player* player);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  int version() const { return rules_.version; }
  const VersionRules& rules() const { return rules_; }
  Heap& heap() { return heap_; }
  engine::HostServices& host() { return host_; }
  display::Player* player() { return player_; }

  // --- The global object and the built-in classes.
  Object* global = nullptr;
  Object* objectProto = nullptr;
  Object* functionProto = nullptr;
  Object* arrayProto = nullptr;
  Object* stringProto = nullptr;
  Object* numberProto = nullptr;
  Object* booleanProto = nullptr;
  Object* dateProto = nullptr;
  Object* errorProto = nullptr;
  Object* movieClipProto = nullptr;
  Object* buttonProto = nullptr;
  Object* textFieldProto = nullptr;
  FunctionObject* objectCtor = nullptr;
  FunctionObject* functionCtor = nullptr;
  FunctionObject* arrayCtor = nullptr;
  FunctionObject* movieClipCtor = nullptr;
  Object* keyObject = nullptr;
  Object* mouseObject = nullptr;
  Object* stageObject = nullptr;
  // A file chooser of FileReference/FileReferenceList is open (until its
  // answer has been delivered); another browse meanwhile is refused.
  bool fileChooserOpen = false;

  // --- Creating objects.
  Object* NewObject();
  Object* NewObject(Object* proto);
  Object* NewArray();
  Object* NewArray(const std::vector<Value>& items);
  FunctionObject* NewNative(NativeFn fn, const std::string& name, int magic = 0);
  // A native method stored on `target` as a hidden property.
  FunctionObject* Method(Object* target, const std::string& name, NativeFn fn, int magic = 0,
                         uint32_t flags = kDontEnum | kDontDelete);
  // Methods from a table, each a hidden property of `target`. A method with
  // no function is one the original has and this engine does not yet: a call
  // warns "<owner>.<name> is not implemented yet" (once) and gives undefined.
  void Methods(Object* target, std::initializer_list<MethodSpec> methods, const std::string& owner = "");
  // Makes the methods of a table now (Object::DeferMethods calls it).
  void MakeMethods(Object* target, const MethodSpec* methods, size_t count, const std::string& owner);
  // A new class: constructor function with a prototype object.
  FunctionObject* NewClass(const std::string& name, NativeFn ctor, Object* proto);
  Object* NewError(const std::string& message);

  // --- Conversions (convert.cpp), following the movie's version.
  double ToNumber(const Value& v);
  std::string ToString(const Value& v);
  bool ToBoolean(const Value& v);
  int32_t ToInt32(const Value& v);
  uint32_t ToUint32(const Value& v) { return static_cast<uint32_t>(ToInt32(v)); }
  // Integer for arguments such as indices: NaN -> 0, truncated, clamped.
  double ToInteger(const Value& v);
  // Calls valueOf (and toString for strings) on objects.
  Value ToPrimitive(const Value& v, bool preferString = false);
  // An object with neither valueOf nor toString to call.
  bool IsBare(Object* o);
  // Boxes primitives; nullptr for undefined and null.
  Object* ToObject(const Value& v);
  std::string TypeOf(const Value& v);
  // ==, version-aware (AVM1 Equals2).
  bool LooseEquals(const Value& a, const Value& b);
  bool StrictEquals(const Value& a, const Value& b);
  // a < b: true, false or undefined (NaN involved).
  Value LessThan(const Value& a, const Value& b);

  // A movie clip value whose clip has left the stage refers to whatever clip
  // now has its path, as in the original player; other objects are as they are.
  Object* Live(Object* o);
  Value Live(const Value& v) { return v.AsObject() ? Value(Live(v.AsObject())) : v; }

  // --- Properties.
  // Full lookup: own, display properties, prototype chain, getters, __resolve.
  Value Get(Object* o, const std::string& name);
  // The same without __resolve; false when the name exists nowhere.
  bool TryGet(Object* o, const std::string& name, Value& out);
  // A property's value: its getter's result, or its plain value.
  Value ReadProperty(Object* holder, Property* p, const std::string& name, const Value& thisv);
  void WriteAccessor(Object* holder, Property* p, const std::string& name, const Value& thisv, const Value& v);
  // `p` unless its flags hide it from this movie's version.
  Property* Visible(Property* p) const { return p && !(p->flags & rules_.hiddenFlags) ? p : nullptr; }
  // Lookup on any value; primitives use their class prototype.
  Value GetValue(const Value& v, const std::string& name);
  // Assignment: setters, watchers, read-only, display properties, array length.
  void Set(Object* o, const std::string& name, const Value& v);
  void SetValue(const Value& target, const std::string& name, const Value& v);
  // The property exists on o or its prototypes (getters count).
  bool Has(Object* o, const std::string& name);
  // Finds the object in o's chain that holds name (nullptr when none).
  Object* FindHolder(Object* o, const std::string& name);
  // The first visible property of that name on o's prototype chain.
  Property* FindInherited(Object* o, const std::string& name);
  bool Delete(Object* o, const std::string& name);
  // Names visible to for..in, own first then prototypes, in insertion order.
  std::vector<std::string> EnumerableNames(Object* o);
  bool InstanceOf(Object* o, Object* ctor);

  // Array helpers (length aware).
  double ArrayLength(Object* o);
  void SetArrayLength(Object* o, double len);

  // --- Calls.
  // superCall: a super() constructor call, which built-in constructors treat
  // like `new` on the existing object.
  Value Call(const Value& fn, const Value& thisv, std::vector<Value> args, Object* superHolder = nullptr,
             bool superCall = false);
  Value CallMethod(const Value& obj, const std::string& name, std::vector<Value> args);
  // new ctor(args)
  Value Construct(const Value& ctor, std::vector<Value> args);

  // --- Running code.
  // Runs an action list (a frame script, a clip event, a button action) with
  // `clip` as this, target and base timeline. Budget overruns and uncaught
  // throws end the list with a warning.
  void RunTopLevel(const swf::ActionCode& code, display::DisplayObject* clip, const std::string& what);
  // Calls a function as an event handler, catching what escapes.
  void CallHandler(const Value& fn, const Value& thisv, std::vector<Value> args, const std::string& what);

  // Resets the per-frame action and time budget.
  void ResetBudget();
  Budget budget;
  // What the movie's objects and strings hold now (an estimate).
  uint64_t MemoryBytes() const { return heap_.Bytes() + Value::TextBytes(); }
  bool OverMemoryBudget() const { return MemoryBytes() > budget.memoryBytes; }
  // True once after a script was stopped at the memory budget.
  bool TakeMemoryHit() { return std::exchange(memoryHit_, false); }
  // Called when a collection could not make room under the memory budget:
  // no more scripts run (the timeline plays on).
  void StopForMemory();
  // Ends ActionScript for the rest of the movie, telling the host why.
  void Halt(const std::string& reason);

  // --- Diagnostics.
  void Warn(const std::string& text);                // each distinct text once
  void NotImplemented(const std::string& name);     // "X is not implemented yet", once per name
  void Trace(const std::string& line);

  // Objects the collector must keep besides the global object.
  std::vector<Object*> ExtraRoots();
  // Values that hold objects while no script runs (intervals, listeners...).
  std::vector<Value> pinned;

  // setInterval / setTimeout.
  struct Interval {
    int id = 0;
    Value object;  // for the (object, "method") form
    Value function;
    std::string method;
    std::vector<Value> args;
    double periodMs = 0;
    double nextMs = 0;
    bool once = false;
  };
  std::vector<Interval> intervals;
  int nextIntervalId = 1;
  // Runs the intervals that are due at host time nowMs.
  void RunIntervals(double nowMs);

  // Strings and constant pools read from the movie's action code, by the
  // address of their bytes: the code never changes, so each is decoded once.
  std::unordered_map<const void*, Value> literals;
  std::unordered_map<const void*, std::shared_ptr<const ConstantPool>> pools;

  // Loads waiting to complete (loading.h); made by the first load.
  Object* loads = nullptr;

  // Registered AS2 classes for library symbols (Object.registerClass).
  std::unordered_map<std::string, Value> registeredClasses;

  // True once recursion ran too deep: no more scripts run in this movie.
  bool halted() const { return halted_; }

  // Internal: used by the interpreter. Counts one action against the frame's
  // budget; every few actions, and after any action that made or freed a
  // lot of text (such actions can take milliseconds each), it also checks
  // the clock, the host's stop request and the memory budget, and throws
  // ScriptAbort past any of them.
  bool ChargeAction() {
    if (actionsLeft_ == 0 || halted_) return false;
    --actionsLeft_;
    const uint64_t text = Value::TextBytes();
    if ((++actionsRun_ & (kCheckEvery - 1)) == 0 || text - textAtCheck_ > kCheckTextBytes ||
        heap_.Bytes() + text > budget.memoryBytes)
      CheckLimits();
    return true;
  }
  int callDepth = 0;
  // What a timeline action list leaves on the stack is there for the next
  // one run in the same pass of the action queue (the player clears it
  // after each pass).
  std::vector<Value> sharedStack;
  Activation* current = nullptr;  // the innermost running activation
  uint64_t actionsLeft() const { return actionsLeft_; }

 private:
  void InitBuiltins();
  Value GetDisplayOrChild(Object* o, const std::string& name, bool& found);

  VersionRules rules_;
  Heap heap_;
  engine::HostServices& host_;
  display::Player* player_;
  [[noreturn]] void RecursionOverflow();

  void CheckLimits();
  static constexpr uint64_t kCheckEvery = 256;  // actions between clock checks
  static constexpr uint64_t kCheckTextBytes = 1 << 20;  // text made or freed that brings a check forward
  static constexpr double kStopPollMs = 50;     // time between ShouldStop() calls

  uint64_t actionsLeft_ = 0;
  uint64_t actionsRun_ = 0;
  uint64_t textAtCheck_ = 0;
  double frameStartMs_ = 0, lastStopPollMs_ = 0;
  bool halted_ = false;
  bool memoryHit_ = false;
  std::set<std::string> warned_;
};

// A number as a 32-bit integer the way the original player converts twips,
// depths, frames and indexes (the processor's truncating conversion): NaN,
// the infinities and anything out of range become the smallest integer.
inline int32_t ToInt32Saturating(double d) {
  if (!(d >= -2147483648.0 && d < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(d);
}

// Number and string formatting as the original player does it.
std::string NumberToString(double d);
std::string NumberToStringRadix(double d, int radix);
// Text to number for Number(), arithmetic and comparisons (version 5+ rules;
// version 4 reads a numeric prefix).
double StringToNumber(const std::string& s, const VersionRules& rules);
inline double StringToNumber(const std::string& s, int version) { return StringToNumber(s, VersionRules(version)); }

// Built-in installation (builtins_*.cpp).
void InstallObjectBuiltins(Runtime& rt);
void InstallFunctionBuiltins(Runtime& rt);
void InstallArrayBuiltins(Runtime& rt);
void InstallStringBuiltins(Runtime& rt);
void InstallNumberBuiltins(Runtime& rt);
void InstallMathBuiltins(Runtime& rt);
void InstallGlobalFunctions(Runtime& rt);
void InstallDateBuiltins(Runtime& rt);
void InstallErrorBuiltins(Runtime& rt);
void InstallInputBuiltins(Runtime& rt);   // Key, Mouse, System
void InstallStageBuiltins(Runtime& rt);
void InstallMovieClipBuiltins(Runtime& rt);  // display/clip_builtins.cpp
void InstallGeomBuiltins(Runtime& rt);        // flash.geom
void InstallBitmapDataBuiltins(Runtime& rt);  // flash.display.BitmapData, MovieClip.attachBitmap
// A new flash.geom object (cls "Point", "Rectangle"...) made by its constructor.
Value NewGeom(Runtime& rt, const char* cls, std::vector<Value> args);
// The flash.<name> package object, made when missing.
Object* FlashPackage(Runtime& rt, const char* name);
void InstallXmlBuiltins(Runtime& rt);        // XML, XMLNode
void InstallLoadingBuiltins(Runtime& rt);    // LoadVars, loadVariables, SharedObject
void InstallSoundBuiltins(Runtime& rt);
void InstallFileReferenceBuiltins(Runtime& rt);  // flash.net.FileReference, FileReferenceList
void InstallExternalInterfaceBuiltins(Runtime& rt);  // flash.external.ExternalInterface
void InstallContextMenuBuiltins(Runtime& rt);
// ASnative(class, index) and the table it reads (builtins_asnative.cpp).
Value AsNative(Runtime& rt, CallArgs& c);
void InstallAsNativeTable(Runtime& rt);

// UTF-8 <-> UTF-16 for the string methods (which count UTF-16 units).
std::u16string ToUtf16(const std::string& s);
std::string ToUtf8(const std::u16string& s);
// Appends a code point as one UTF-16 unit or a surrogate pair.
void AppendUtf16(std::u16string& out, uint32_t cp);

}  // namespace vlm::avm1

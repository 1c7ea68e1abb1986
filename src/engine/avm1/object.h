#pragma once
// Objects of the ActionScript runtime and the heap that owns them.
//
// Every object lives in the Heap and is freed by a mark-and-sweep collection
// that the player runs only between frames, when no script is running; so
// C++ code may hold plain Object pointers while a script runs.
//
// An object holds its own properties in insertion order (the order for..in
// depends on it) with an index by key. Keys are case-insensitive for ASCII
// letters in movies of version 6 and below.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "avm1/value.h"
#include "swf/movie.h"

namespace vlm::avm1 {

class Heap;
class Runtime;
struct MethodSpec;
class FunctionObject;

// Property attributes, the bits ASSetPropFlags sets and clears. Higher bits
// are kept as given; some hide the property from movies of some versions
// (VersionRules::hiddenFlags).
enum PropFlags : uint32_t {
  kDontEnum = 1,
  kDontDelete = 2,
  kReadOnly = 4,
};

struct Property {
  std::string name;  // as first written
  std::string key;   // the case-folded name (movies of version 6 and below)
  Value value;
  FunctionObject* getter = nullptr;  // addProperty
  FunctionObject* setter = nullptr;
  uint32_t flags = 0;
  bool deleted = false;
  // How many calls of the getter and setter are running; at the version's
  // limit (VersionRules::accessorDepth) reads and writes of the name use
  // `value` instead of calling them again.
  uint8_t depth = 0;
  bool IsAccessor() const { return getter != nullptr; }
};

class Object {
 public:
  enum class Kind : uint8_t {
    Object,
    Function,
    Array,
    String,   // boxed string
    Number,   // boxed number
    Boolean,  // boxed boolean
    Date,
    Error,
    Super,
    Clip,     // a movie clip (display::MovieClip)
    Button,   // a button instance
    Text,     // a text field
    Other,    // a display object that scripts cannot address (shapes)
  };

  Object(Heap& heap, Object* proto, Kind kind = Kind::Object);
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  Kind kind() const { return kind_; }
  // Built-in constructors turn the object `new` made into their own kind.
  void SetKind(Kind k) { kind_ = k; }
  bool IsFunction() const { return kind_ == Kind::Function; }
  bool IsDisplayObject() const { return kind_ >= Kind::Clip; }
  bool IsClip() const { return kind_ == Kind::Clip; }

  // The key a name is stored under.
  std::string Key(const std::string& name) const;

  // Own properties.
  Property* FindOwn(const std::string& name);
  const Property* FindOwn(const std::string& name) const;
  // Creates or overwrites a plain own property (ignores read-only; used by
  // the runtime's own set-up and by define).
  Property& DefineOwn(const std::string& name, const Value& v, uint32_t flags = 0);
  void DefineAccessor(const std::string& name, FunctionObject* getter, FunctionObject* setter, uint32_t flags = 0);
  bool DeleteOwn(const std::string& name);  // false when absent or protected
  // Live own properties in insertion order.
  template <typename F>
  void ForEachOwn(F&& f) {
    if (pending_) MakePendingMethods();
    for (auto& p : props_)
      if (!p.deleted) f(p);
  }
  size_t OwnCount() const {
    if (pending_) const_cast<Object*>(this)->MakePendingMethods();
    return props_.size() - deleted_;
  }

  // Built-in methods from a table (Runtime::Methods), made only when first
  // needed: most movies use few of the built-in classes, and making every
  // method of every class is most of what starting a movie costs. A lookup
  // of one of their names, a listing of the own properties or a deletion
  // makes them all, in the place they would have had if made at once.
  void DeferMethods(Runtime& rt, const MethodSpec* specs, size_t count, const std::string& owner);

  // The __proto__ link (cached from the __proto__ property).
  Object* Proto() const { return proto_; }
  void SetProto(Object* p);
  // After the __proto__ property was assigned any value directly.
  void ProtoAssigned(const Value& v) { proto_ = v.AsObject(); }

  // Boxed primitive / Date time value / Error.
  Value primitive;
  // The native state of a built-in class's instance (an XML node, a
  // loader): a heap object the collector keeps with this one.
  Object* internal = nullptr;
  // Arrays: the length property; elements are ordinary properties "0", "1"...
  int length = 0;

  // watch(): callbacks by key.
  struct Watch {
    Value callback;
    Value userData;
    int depth = 0;  // calls of the callback running
  };
  std::unordered_map<std::string, Watch> watches;

  // Adds the objects this one references to `out` (for the collector).
  virtual void Trace(std::vector<Object*>& out);

  Heap& heap() const { return heap_; }
  bool marked_ = false;
  // Roughly the bytes this object holds (its record, properties and index),
  // for the memory budget.
  size_t Footprint() const;

 protected:
  void Reindex();
  struct PendingMethods;
  void MakePendingMethods();
  bool PendingHas(const std::string& key) const;

  Property* FindKey(const std::string& key);
  const std::string& KeyOf(const Property& p) const;

  Heap& heap_;
  Kind kind_;
  Object* proto_ = nullptr;
  std::vector<Property> props_;
  std::unordered_map<std::string, uint32_t> index_;
  size_t deleted_ = 0;
  std::unique_ptr<PendingMethods> pending_;
};

// Arguments of a call.
struct CallArgs {
  Value thisv;
  std::vector<Value> args;
  bool construct = false;  // called by new
  FunctionObject* callee = nullptr;
  const Value& operator[](size_t i) const {
    static const Value undef;
    return i < args.size() ? args[i] : undef;
  }
  size_t size() const { return args.size(); }
};

using NativeFn = Value (*)(Runtime& rt, CallArgs& call);

// The parsed header of DefineFunction / DefineFunction2.
struct FunctionCode {
  std::string name;
  bool isFunction2 = false;
  int registerCount = 0;
  uint16_t flags = 0;  // DefineFunction2 preload/suppress flags
  struct Param {
    int reg = 0;  // 0: not in a register
    std::string name;
  };
  std::vector<Param> params;
  swf::ActionCode body;
};

enum Function2Flags : uint16_t {
  kPreloadThis = 0x0001,
  kSuppressThis = 0x0002,
  kPreloadArguments = 0x0004,
  kSuppressArguments = 0x0008,
  kPreloadSuper = 0x0010,
  kSuppressSuper = 0x0020,
  kPreloadRoot = 0x0040,
  kPreloadParent = 0x0080,
  kPreloadGlobal = 0x0100,
};

// Constant pool entries, held as string values so that pushing one copies a
// reference.
using ConstantPool = std::vector<Value>;

class FunctionObject : public Object {
 public:
  FunctionObject(Heap& heap, Object* proto) : Object(heap, proto, Kind::Function) {}

  // Built-in functions.
  NativeFn native = nullptr;
  int magic = 0;  // lets one native serve several names
  std::string nativeName;

  // Script functions.
  std::shared_ptr<const FunctionCode> code;
  std::vector<Object*> scope;  // captured scope chain, outermost first
  Object* baseClip = nullptr;  // the timeline the function was defined on
  std::shared_ptr<const ConstantPool> pool;

  void Trace(std::vector<Object*>& out) override;
};

// The object `super` names inside a method: lookups start above `proto`,
// calls use `thisv`.
class SuperObject : public Object {
 public:
  SuperObject(Heap& heap, Value thisv, Object* holder)
      : Object(heap, nullptr, Kind::Super), thisv(std::move(thisv)), holder(holder) {}
  Value thisv;
  Object* holder;  // the prototype the running method belongs to
  void Trace(std::vector<Object*>& out) override;
};

class Heap {
 public:
  explicit Heap(bool caseSensitive) : caseSensitive_(caseSensitive) {}
  ~Heap();
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;

  template <typename T, typename... Args>
  T* Make(Args&&... args) {
    auto* o = new T(*this, std::forward<Args>(args)...);
    objects_.push_back(o);
    ++sinceCollect_;
    bytes_ += sizeof(T) + kObjectOverhead;
    return o;
  }
  bool caseSensitive() const { return caseSensitive_; }
  size_t Count() const { return objects_.size(); }
  size_t AllocatedSinceCollect() const { return sinceCollect_; }
  // Frees every object not reachable from roots.
  void Collect(const std::vector<Object*>& roots);

  // An estimate of the bytes the objects hold: counted up as objects and
  // properties are made, measured again by each collection. String text is
  // counted apart (Value::TextBytes).
  uint64_t Bytes() const { return bytes_; }
  void AddBytes(size_t n) { bytes_ += n; }
  static constexpr size_t kObjectOverhead = 32;  // allocator and the heap's list

 private:
  bool caseSensitive_;
  std::vector<Object*> objects_;
  size_t sinceCollect_ = 0;
  uint64_t bytes_ = 0;
};

// The name a case-insensitive lookup compares (lower case, Unicode aware).
std::string FoldCase(const std::string& name);

}  // namespace vlm::avm1

#include "avm1/object.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "avm1/case_table.h"
#include "avm1/runtime.h"

namespace vlm::avm1 {

namespace {
const char kProtoKey[] = "__proto__";
}

Object::Object(Heap& heap, Object* proto, Kind kind) : heap_(heap), kind_(kind) {
  if (proto) DefineOwn(kProtoKey, Value(proto), kDontEnum);
}

Object::~Object() = default;

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A bit for a name by its length and its first and last letters (either
// case): most names looked up on a prototype are none of its methods, and
// most of those are told apart by this alone.
unsigned NameBit(const char* name, size_t length) {
  if (length == 0) return 0;
  return (length * 31 + static_cast<unsigned char>(LowerAscii(name[0])) * 7 +
          static_cast<unsigned char>(LowerAscii(name[length - 1]))) & 255;
}

}  // namespace

struct Object::PendingMethods {
  Runtime& rt;
  // One table as given: its methods in `specs`, and where in props_ they go.
  struct Table {
    size_t first, count;
    std::string owner;
    size_t at;
  };
  std::vector<MethodSpec> specs;
  std::vector<Table> tables;
  uint64_t names[4] = {};  // NameBit of each method's name
};

void Object::DeferMethods(Runtime& rt, const MethodSpec* specs, size_t count, const std::string& owner) {
  // A table that replaces methods already made (a class adding its own
  // version of a listed method) is made at once: a pending method would be
  // found only after the old one.
  for (const MethodSpec& m : std::span(specs, count)) {
    if (FindKey(Key(m.name))) {
      if (pending_) MakePendingMethods();
      rt.MakeMethods(this, specs, count, owner);
      return;
    }
  }
  // The places below count live properties only: none may be removed while
  // tables wait (a deletion makes them first).
  if (deleted_) Reindex();
  if (!pending_) pending_.reset(new PendingMethods{rt, {}, {}});
  PendingMethods& p = *pending_;
  // A table right after another of the same owner, with nothing added in
  // between, joins it.
  if (!p.tables.empty() && p.tables.back().at == props_.size() && p.tables.back().owner == owner)
    p.tables.back().count += count;
  else
    p.tables.push_back({p.specs.size(), count, owner, props_.size()});
  p.specs.insert(p.specs.end(), specs, specs + count);
  for (const MethodSpec& m : std::span(specs, count)) {
    const unsigned bit = NameBit(m.name, std::strlen(m.name));
    p.names[bit >> 6] |= uint64_t{1} << (bit & 63);
  }
}

bool Object::PendingHas(const std::string& key) const {
  const unsigned bit = NameBit(key.data(), key.size());
  if (!(pending_->names[bit >> 6] >> (bit & 63) & 1)) return false;
  const bool fold = !heap_.caseSensitive();
  for (const MethodSpec& m : pending_->specs) {
    const char* n = m.name;
    size_t i = 0;
    for (; i < key.size() && n[i]; ++i) {
      if ((fold ? LowerAscii(n[i]) : n[i]) != key[i]) break;
    }
    if (i == key.size() && !n[i]) return true;
  }
  return false;
}

void Object::MakePendingMethods() {
  std::unique_ptr<PendingMethods> p = std::move(pending_);
  // Each table goes into its place: after what came before it and before
  // what was added after it, moved on by the methods of the earlier tables.
  size_t made = 0;
  for (const PendingMethods::Table& t : p->tables) {
    const size_t before = props_.size();
    p->rt.MakeMethods(this, p->specs.data() + t.first, t.count, t.owner);
    const size_t at = t.at + made;
    if (at < before) {
      std::rotate(props_.begin() + static_cast<std::ptrdiff_t>(at), props_.begin() + static_cast<std::ptrdiff_t>(before),
                  props_.end());
      Reindex();
    }
    made += props_.size() - before;
  }
}

std::string Object::Key(const std::string& name) const {
  if (heap_.caseSensitive()) return name;
  return FoldCase(name);
}

std::string FoldCase(const std::string& name) {
  std::string k = name;
  bool ascii = true;
  for (auto& c : k) {
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (ascii) return k;
  std::u16string u = ToUtf16(name);
  for (auto& ch : u) ch = ToLowerChar(ch);
  return ToUtf8(u);
}

// Small objects (most: locals, arguments, records) are searched linearly;
// an index by key is built once an object holds more than a few names.
constexpr size_t kLinearLimit = 8;
// What one entry of the index costs (node, key, bucket), roughly.
constexpr size_t kIndexEntryBytes = 64;

size_t Object::Footprint() const {
  return sizeof(Object) + Heap::kObjectOverhead + props_.capacity() * sizeof(Property) +
         index_.size() * kIndexEntryBytes + watches.size() * 96;
}

const std::string& Object::KeyOf(const Property& p) const { return heap_.caseSensitive() ? p.name : p.key; }

Property* Object::FindKey(const std::string& key) {
  if (!index_.empty()) {
    auto it = index_.find(key);
    if (it != index_.end()) return &props_[it->second];
    if (pending_ && PendingHas(key)) {
      MakePendingMethods();
      return FindKey(key);
    }
    return nullptr;
  }
  for (auto& p : props_)
    if (!p.deleted && KeyOf(p) == key) return &p;
  if (pending_ && PendingHas(key)) {
    MakePendingMethods();
    return FindKey(key);
  }
  return nullptr;
}

Property* Object::FindOwn(const std::string& name) {
  if (heap_.caseSensitive()) return FindKey(name);
  return FindKey(FoldCase(name));
}

const Property* Object::FindOwn(const std::string& name) const {
  return const_cast<Object*>(this)->FindOwn(name);
}

void Object::SetProto(Object* p) {
  Property* prop = FindOwn(kProtoKey);
  if (prop) {
    prop->value = Value(p);
    proto_ = p;
  } else {
    DefineOwn(kProtoKey, Value(p), kDontEnum);
  }
}

Property& Object::DefineOwn(const std::string& name, const Value& v, uint32_t flags) {
  std::string key = heap_.caseSensitive() ? std::string() : FoldCase(name);
  const std::string& k = heap_.caseSensitive() ? name : key;
  Property* p = FindKey(k);
  if (p) {
    p->value = v;
    p->getter = nullptr;
    p->setter = nullptr;
  } else {
    props_.push_back(Property{name, std::move(key), v, nullptr, nullptr, flags, false});
    p = &props_.back();
    heap_.AddBytes(sizeof(Property) + kIndexEntryBytes);
    if (!index_.empty()) {
      index_.emplace(KeyOf(*p), static_cast<uint32_t>(props_.size() - 1));
    } else if (props_.size() - deleted_ > kLinearLimit) {
      Reindex();
      p = &props_.back();
    }
  }
  if (KeyOf(*p) == kProtoKey) proto_ = v.AsObject();
  return *p;
}

void Object::DefineAccessor(const std::string& name, FunctionObject* getter, FunctionObject* setter, uint32_t flags) {
  // The plain value a getter or setter hides is kept (watchers see it).
  Property* old = FindOwn(name);
  Property& p = DefineOwn(name, old ? old->value : Value(), flags);
  p.getter = getter;
  p.setter = setter;
  p.flags = flags;
}

bool Object::DeleteOwn(const std::string& name) {
  if (pending_) MakePendingMethods();
  Property* p = FindOwn(name);
  if (!p || (p->flags & kDontDelete)) return false;
  if (!index_.empty()) index_.erase(KeyOf(*p));
  bool wasProto = KeyOf(*p) == kProtoKey;
  p->deleted = true;
  p->value = Value();
  p->getter = p->setter = nullptr;
  ++deleted_;
  if (wasProto) proto_ = nullptr;
  if (deleted_ > 16 && deleted_ * 2 > props_.size()) Reindex();
  return true;
}

void Object::Reindex() {
  props_.erase(std::remove_if(props_.begin(), props_.end(), [](const Property& p) { return p.deleted; }),
               props_.end());
  deleted_ = 0;
  index_.clear();
  if (props_.size() <= kLinearLimit) return;
  index_.reserve(props_.size() * 2);
  for (uint32_t i = 0; i < props_.size(); ++i) index_.emplace(KeyOf(props_[i]), i);
}

void Object::Trace(std::vector<Object*>& out) {
  for (auto& p : props_) {
    if (p.deleted) continue;
    if (Object* o = p.value.AsObject()) out.push_back(o);
    if (p.getter) out.push_back(p.getter);
    if (p.setter) out.push_back(p.setter);
  }
  if (proto_) out.push_back(proto_);
  if (Object* o = primitive.AsObject()) out.push_back(o);
  if (internal) out.push_back(internal);
  for (auto& [k, w] : watches) {
    if (Object* o = w.callback.AsObject()) out.push_back(o);
    if (Object* o = w.userData.AsObject()) out.push_back(o);
  }
}

void FunctionObject::Trace(std::vector<Object*>& out) {
  Object::Trace(out);
  for (Object* o : scope) out.push_back(o);
  if (baseClip) out.push_back(baseClip);
}

void SuperObject::Trace(std::vector<Object*>& out) {
  Object::Trace(out);
  if (Object* o = thisv.AsObject()) out.push_back(o);
  if (holder) out.push_back(holder);
}

Heap::~Heap() {
  for (Object* o : objects_) delete o;
}

void Heap::Collect(const std::vector<Object*>& roots) {
  std::vector<Object*> stack(roots.begin(), roots.end());
  while (!stack.empty()) {
    Object* o = stack.back();
    stack.pop_back();
    if (!o || o->marked_) continue;
    o->marked_ = true;
    o->Trace(stack);
  }
  size_t kept = 0;
  bytes_ = 0;
  for (Object* o : objects_) {
    if (o->marked_) {
      o->marked_ = false;
      bytes_ += o->Footprint();
      objects_[kept++] = o;
    } else {
      delete o;
    }
  }
  objects_.resize(kept);
  sinceCollect_ = 0;
}

}  // namespace vlm::avm1

/*
 * Converts script values to AMF0 bytes and back, and wraps them in the .sol shared-object file
 * layout. Writer appends big-endian fields to its public `out` string and remembers every object
 * it has begun, so an object met again becomes a reference index instead of a second copy. Reader
 * walks a borrowed byte string with the cursor `pos`; every getter returns false rather than read
 * past the end. Reader also records each object it builds in the order the Writer registered them,
 * so reference indices match up. EncodeSol writes the body before the header, and DecodeSol reads
 * the whole body before it changes the target.
 */
#include "avm1/amf0.h"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "avm1/builtins_util.h"

namespace vlm::avm1 {

namespace {

// Type bytes that open each value. Any marker without a case in Reader::Read makes the read fail,
// kObjectEnd among them. Writer never emits kStrictArray or kTypedObject, but Reader accepts both.
enum Marker : uint8_t {
  kNumber = 0x00,
  kBoolean = 0x01,
  kString = 0x02,
  kObject = 0x03,
  kNull = 0x05,
  kUndefined = 0x06,
  kReference = 0x07,
  kEcmaArray = 0x08,
  kObjectEnd = 0x09,
  kStrictArray = 0x0A,
  kDate = 0x0B,
  kLongString = 0x0C,
  kTypedObject = 0x10,
};

// Writer writes undefined for a new object reached at this depth; Reader fails once the depth
// passes it.
constexpr int kMaxDepth = 64;  // nesting of objects a store may hold

class Writer {
 public:
  explicit Writer(Runtime& rt) : rt_(rt) {}
  std::string out;

  void U8(uint8_t v) { out += static_cast<char>(v); }
  // High byte first, like every multi-byte field of the format.
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v >> 8));
    U8(static_cast<uint8_t>(v));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v >> 16));
    U16(static_cast<uint16_t>(v));
  }
  // The double's IEEE bits are written as a 64-bit integer, high word first, so 1.0 comes out as
  // 3F F0 00 00 00 00 00 00.
  void Double(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    U32(static_cast<uint32_t>(bits >> 32));
    U32(static_cast<uint32_t>(bits));
  }
  // A name: u16 length then the bytes (longer names are cut).
  void Name(const std::string& s) {
    // The length prefix has 16 bits, so a 70000-byte name keeps only its first 65535 bytes.
    const size_t n = std::min<size_t>(s.size(), 0xFFFF);
    U16(static_cast<uint16_t>(n));
    out.append(s, 0, n);
  }

  // False for values that are not stored (functions, display objects).
  static bool Storable(const Value& v) {
    // A primitive gives null from AsObject and so is always storable.
    Object* o = v.AsObject();
    return !o || (!o->IsFunction() && !o->IsDisplayObject());
  }

  // Primitives are written inline. Strings over 65535 bytes switch to the long-string marker with
  // a 32-bit length. An object already in refs_ is written as its 16-bit first-seen index.
  void Write(const Value& v, int depth) {
    if (v.IsUndefined()) return U8(kUndefined);
    if (v.IsNull()) return U8(kNull);
    if (v.IsBool()) {
      U8(kBoolean);
      return U8(v.AsBool() ? 1 : 0);
    }
    if (v.IsNumber()) {
      U8(kNumber);
      return Double(v.AsNumber());
    }
    if (v.IsString()) {
      const std::string s = rt_.ToString(v);
      if (s.size() > 0xFFFF) {
        U8(kLongString);
        U32(static_cast<uint32_t>(s.size()));
        out += s;
        return;
      }
      U8(kString);
      return Name(s);
    }
    Object* o = v.AsObject();
    auto seen = refs_.find(o);
    if (seen != refs_.end()) {
      U8(kReference);
      return U16(static_cast<uint16_t>(seen->second));
    }
    // This check comes after the reference lookup, so an object first written higher up is still
    // referenced at any depth. A new object this deep becomes undefined and is not registered.
    if (depth >= kMaxDepth) return U8(kUndefined);
    // The object is registered before its properties are written, so a property that points back
    // at it (a cycle) becomes a reference and the recursion ends. Indices follow first-write
    // order, the same order in which Reader pushes objects.
    refs_.emplace(o, static_cast<int>(refs_.size()));
    if (o->kind() == Object::Kind::Date) {
      U8(kDate);
      // A Date without a numeric primitive is written as NaN. The u16 that follows is the zone
      // field, always 0.
      Double(o->primitive.IsNumber() ? o->primitive.AsNumber() : std::nan(""));
      return U16(0);
    }
    if (o->kind() == Object::Kind::Array) {
      U8(kEcmaArray);
      // The array's length goes out as the ECMA count, with a negative length clamped to 0. The
      // elements then follow as named properties.
      U32(static_cast<uint32_t>(std::max(0.0, rt_.ArrayLength(o))));
    } else {
      U8(kObject);
    }
    Properties(o, depth + 1);
    // The empty name followed by kObjectEnd (00 00 09) is the terminator that Reader::Members
    // requires.
    U16(0);
    U8(kObjectEnd);
  }

  // The own enumerable properties in the order they were made, which
  // reading them back keeps.
  void Properties(Object* o, int depth) {
    for (const auto& name : rt_.EnumerableNames(o)) {
      Property* p = o->FindOwn(name);
      if (!p) continue;
      Value v = rt_.ReadProperty(o, p, name, Value(o));
      // A skipped property writes no name either, so names and values stay paired.
      if (!Storable(v)) continue;
      Name(name);
      Write(v, depth);
    }
  }

 private:
  Runtime& rt_;
  // Kept for the Writer's whole life, so EncodeSol's single body writer shares references across
  // different top-level properties.
  std::unordered_map<Object*, int> refs_;
};

class Reader {
 public:
  // s_ is held by reference, so the string must outlive the Reader.
  Reader(Runtime& rt, const std::string& s) : rt_(rt), s_(s) {}
  size_t pos = 0;

  // Every read checks Need first, so pos never passes s_.size() and this subtraction cannot wrap.
  bool Need(size_t n) const { return s_.size() - pos >= n; }
  bool U8(uint8_t& v) {
    if (!Need(1)) return false;
    v = static_cast<uint8_t>(s_[pos++]);
    return true;
  }
  bool U16(uint16_t& v) {
    uint8_t a, b;
    if (!U8(a) || !U8(b)) return false;
    v = static_cast<uint16_t>(a << 8 | b);
    return true;
  }
  bool U32(uint32_t& v) {
    uint16_t a, b;
    if (!U16(a) || !U16(b)) return false;
    v = static_cast<uint32_t>(a) << 16 | b;
    return true;
  }
  bool Double(double& d) {
    uint32_t hi, lo;
    if (!U32(hi) || !U32(lo)) return false;
    const uint64_t bits = static_cast<uint64_t>(hi) << 32 | lo;
    std::memcpy(&d, &bits, 8);
    return true;
  }
  bool Bytes(size_t n, std::string& out) {
    if (!Need(n)) return false;
    out = s_.substr(pos, n);
    pos += n;
    return true;
  }
  bool Name(std::string& out) {
    uint16_t n;
    return U16(n) && Bytes(n, out);
  }

  // Fails on truncated input, on a marker without a case here, or on nesting past kMaxDepth.
  bool Read(Value& out, int depth) {
    uint8_t marker;
    if (!U8(marker) || depth > kMaxDepth) return false;
    switch (marker) {
      case kNumber: {
        double d;
        if (!Double(d)) return false;
        out = Value(d);
        return true;
      }
      case kBoolean: {
        uint8_t b;
        if (!U8(b)) return false;
        out = Value(b != 0);
        return true;
      }
      case kString:
      case kLongString: {
        std::string text;
        uint32_t n = 0;
        if (marker == kString) {
          uint16_t n16;
          if (!U16(n16)) return false;
          n = n16;
        } else if (!U32(n)) {
          return false;
        }
        // Bytes checks the claimed length against the bytes that remain, so a huge long-string
        // length fails instead of allocating.
        if (!Bytes(n, text)) return false;
        out = Value(text);
        return true;
      }
      case kNull: out = Value::Null(); return true;
      case kUndefined: out = Value(); return true;
      case kReference: {
        uint16_t i;
        // The index points into the objects this Reader has built so far, in creation order. A
        // container is pushed before its contents are read, so a reference from inside it gives
        // back that same object and rebuilds the cycle.
        if (!U16(i) || i >= refs_.size()) return false;
        out = Value(refs_[i]);
        return true;
      }
      case kDate: {
        double t;
        uint16_t zone;
        // The zone field is read and ignored. Date is looked up on the global object at read time,
        // and a construct result that is not an object fails the read.
        if (!Double(t) || !U16(zone)) return false;
        Object* d = rt_.Construct(rt_.Get(rt_.global, "Date"), {Value(t)}).AsObject();
        if (!d) return false;
        refs_.push_back(d);
        out = Value(d);
        return true;
      }
      case kStrictArray: {
        uint32_t n;
        if (!U32(n) || !Need(n)) return false;  // each element takes a byte at least
        // The array is registered before its elements are read, so references inside it can point
        // back at it. The elements are collected first and set in one step.
        Object* a = rt_.NewArray();
        refs_.push_back(a);
        std::vector<Value> items;
        for (uint32_t i = 0; i < n; ++i) {
          Value v;
          if (!Read(v, depth + 1)) return false;
          items.push_back(v);
        }
        SetArrayElements(rt_, a, items);
        out = Value(a);
        return true;
      }
      case kObject:
      case kEcmaArray:
      case kTypedObject: {
        // The class name is read and dropped, so a typed object comes back as a plain object.
        if (marker == kTypedObject) {
          std::string className;
          if (!Name(className)) return false;
        }
        uint32_t count = 0;
        // The ECMA count is read but not used; only the members that follow fill the array.
        if (marker == kEcmaArray && !U32(count)) return false;
        Object* o = marker == kEcmaArray ? rt_.NewArray() : rt_.NewObject();
        refs_.push_back(o);
        if (!Members(o, depth + 1)) return false;
        out = Value(o);
        return true;
      }
    }
    return false;
  }

  // Named values up to the empty name and the end marker.
  bool Members(Object* o, int depth) {
    // Each pair is set on the object as soon as it is read. The loop stops only at an empty name,
    // and that name must be followed by kObjectEnd or the whole read fails.
    for (;;) {
      std::string name;
      if (!Name(name)) return false;
      if (name.empty()) {
        uint8_t end;
        return U8(end) && end == kObjectEnd;
      }
      Value v;
      if (!Read(v, depth)) return false;
      rt_.Set(o, name, v);
    }
  }

 private:
  Runtime& rt_;
  const std::string& s_;
  std::vector<Object*> refs_;
};

// The fixed ten bytes after the length field, which EncodeSol writes and DecodeSol compares byte
// for byte.
constexpr char kSolTag[] = {'T', 'C', 'S', 'O', 0, 4, 0, 0, 0, 0};

}  // namespace

// Every top-level entry is a name, a value and one 00 byte. The body is built first because the
// header holds its size. With null data only the tag, the name and the version are written; for an
// empty name that is 16 body bytes and a 22-byte file.
std::string EncodeSol(Runtime& rt, const std::string& name, Object* data) {
  Writer body(rt);
  body.out.append(kSolTag, sizeof kSolTag);
  body.Name(name);
  body.U32(0);  // AMF0
  if (data) {
    for (const auto& name : rt.EnumerableNames(data)) {
      Property* p = data->FindOwn(name);
      if (!p) continue;
      Value v = rt.ReadProperty(data, p, name, Value(data));
      if (!Writer::Storable(v)) continue;
      body.Name(name);
      body.Write(v, 0);
      body.U8(0);
    }
  }
  Writer file(rt);
  file.U8(0x00);
  file.U8(0xBF);
  // The six header bytes are not counted in the length, which is what DecodeSol's `bytes.size() -
  // 6` comparison expects.
  file.U32(static_cast<uint32_t>(body.out.size()));
  return file.out + body.out;
}

bool DecodeSol(Runtime& rt, const std::string& bytes, Object* data) {
  Reader r(rt, bytes);
  uint8_t m0, m1;
  uint32_t length, version;
  std::string tag, name;
  // The length is read before it is compared, so input shorter than six bytes fails on the read. A
  // file whose size disagrees with its length field, truncated or padded, fails here.
  if (!r.U8(m0) || !r.U8(m1) || m0 != 0x00 || m1 != 0xBF || !r.U32(length) || length != bytes.size() - 6) return false;
  if (!r.Bytes(sizeof kSolTag, tag) || tag != std::string(kSolTag, sizeof kSolTag)) return false;
  // The stored name is read and discarded. The version must be 0, meaning AMF0.
  if (!r.Name(name) || !r.U32(version) || version != 0) return false;
  // Read everything first, so that a damaged store changes nothing.
  std::vector<std::pair<std::string, Value>> props;
  // Each entry must hold a full name, a value and one trailing byte, whose value is not checked.
  while (r.Need(1)) {
    std::string key;
    Value v;
    uint8_t end;
    if (!r.Name(key) || !r.Read(v, 0) || !r.U8(end)) return false;
    props.emplace_back(std::move(key), v);
  }
  // Properties are set in file order, so a name that appears twice is set twice, with the later
  // value last.
  for (auto& [key, v] : props) rt.Set(data, key, v);
  return true;
}

}  // namespace vlm::avm1

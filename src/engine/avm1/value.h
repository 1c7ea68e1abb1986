#pragma once
// ActionScript 1/2 values.
//
// A Value is one tagged type:
//   Undefined, Null          - no payload;
//   Boolean                  - a bool;
//   Number                   - an IEEE double (AVM1 has no separate integers;
//                              Push of an integer stores a double);
//   String                   - UTF-8 text, shared and reference-counted, so
//                              copying a string value copies a pointer (movies
//                              of version 5 and below are converted from their
//                              code page when loaded);
//   Object                   - a garbage-collected object. Functions, arrays,
//                              boxed primitives and movie clips are objects of
//                              particular kinds (Object::Kind); a movie clip
//                              reference is an Object whose kind is Clip, and
//                              typeof reports "movieclip" for it.
// The object a value points to is kept alive by the collector as long as it
// is reachable from the runtime's roots. Values are used by one thread.
#include <cstdint>
#include <string>
#include <utility>

namespace vlm::avm1 {

class Object;

class Value {
 public:
  enum class Type : uint8_t { Undefined, Null, Boolean, Number, String, Object };

  Value() noexcept {}
  Value(bool b) noexcept : type_(Type::Boolean), b_(b) {}    // NOLINT
  Value(double n) noexcept : type_(Type::Number), n_(n) {}   // NOLINT
  Value(int n) noexcept : type_(Type::Number), n_(n) {}      // NOLINT
  Value(std::string s) : type_(Type::String), str_(NewText(std::move(s))) {}  // NOLINT
  Value(const char* s) : type_(Type::String), str_(NewText(std::string(s))) {}  // NOLINT
  Value(Object* o) noexcept : type_(o ? Type::Object : Type::Null), o_(o) {}      // NOLINT
  static Value Null() {
    Value v;
    v.type_ = Type::Null;
    return v;
  }

  Value(const Value& o) noexcept : type_(o.type_), b_(o.b_), bits_(o.bits_) {
    if (type_ == Type::String) ++str_->refs;
  }
  Value(Value&& o) noexcept : type_(o.type_), b_(o.b_), bits_(o.bits_) { o.type_ = Type::Undefined; }
  Value& operator=(const Value& o) noexcept {
    if (this != &o) {
      if (o.type_ == Type::String) ++o.str_->refs;
      Release();
      type_ = o.type_;
      b_ = o.b_;
      bits_ = o.bits_;
    }
    return *this;
  }
  Value& operator=(Value&& o) noexcept {
    if (this != &o) {
      Release();
      type_ = o.type_;
      b_ = o.b_;
      bits_ = o.bits_;
      o.type_ = Type::Undefined;
    }
    return *this;
  }
  ~Value() { Release(); }

  Type type() const { return type_; }
  bool IsUndefined() const { return type_ == Type::Undefined; }
  bool IsNull() const { return type_ == Type::Null; }
  bool IsNullish() const { return type_ == Type::Undefined || type_ == Type::Null; }
  bool IsBool() const { return type_ == Type::Boolean; }
  bool IsNumber() const { return type_ == Type::Number; }
  bool IsString() const { return type_ == Type::String; }
  bool IsObject() const { return type_ == Type::Object; }

  // Bytes held by the text of all string values alive on this thread (the
  // engine's memory budget counts them; an engine runs on one thread).
  static uint64_t& TextBytes() {
    static thread_local uint64_t bytes = 0;
    return bytes;
  }
  bool AsBool() const { return type_ == Type::Boolean && b_; }
  double AsNumber() const { return type_ == Type::Number ? n_ : 0.0; }
  const std::string& AsString() const { return type_ == Type::String ? str_->text : Empty(); }
  Object* AsObject() const { return type_ == Type::Object ? o_ : nullptr; }

 private:
  struct Text {
    uint32_t refs;
    std::string text;
  };
  static Text* NewText(std::string s) {
    auto* t = new Text{1, std::move(s)};
    TextBytes() += t->text.capacity();
    return t;
  }
  static const std::string& Empty() {
    static const std::string empty;
    return empty;
  }
  void Release() noexcept {
    if (type_ == Type::String && --str_->refs == 0) {
      TextBytes() -= str_->text.capacity();
      delete str_;
    }
  }

  Type type_ = Type::Undefined;
  bool b_ = false;
  union {
    double n_ = 0;
    Object* o_;
    Text* str_;
    uint64_t bits_;  // copies whichever member is in use
  };
};

}  // namespace vlm::avm1

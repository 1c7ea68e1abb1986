#pragma once
// ActionScript 1/2 values.
//
// A Value is one tagged type:
//   Undefined, Null          - no payload;
//   Boolean                  - b;
//   Number                   - n, an IEEE double (AVM1 has no separate integers;
//                              Push of an integer stores a double);
//   String                   - s, UTF-8 text (movies of version 5 and below are
//                              converted from their code page when loaded);
//   Object                   - o, a garbage-collected object. Functions, arrays,
//                              boxed primitives and movie clips are objects of
//                              particular kinds (Object::Kind); a movie clip
//                              reference is an Object whose kind is Clip, and
//                              typeof reports "movieclip" for it.
// Values are plain copies; the object they point to is kept alive by the
// collector as long as it is reachable from the runtime's roots.
#include <cstdint>
#include <string>
#include <utility>

namespace vlm::avm1 {

class Object;

class Value {
 public:
  enum class Type : uint8_t { Undefined, Null, Boolean, Number, String, Object };

  Value() = default;
  Value(bool b) : type_(Type::Boolean), b_(b) {}                 // NOLINT
  Value(double n) : type_(Type::Number), n_(n) {}                // NOLINT
  Value(int n) : type_(Type::Number), n_(n) {}                   // NOLINT
  Value(std::string s) : type_(Type::String), s_(std::move(s)) {}  // NOLINT
  Value(const char* s) : type_(Type::String), s_(s) {}           // NOLINT
  Value(Object* o) : type_(o ? Type::Object : Type::Null), o_(o) {}  // NOLINT
  static Value Null() {
    Value v;
    v.type_ = Type::Null;
    return v;
  }

  Type type() const { return type_; }
  bool IsUndefined() const { return type_ == Type::Undefined; }
  bool IsNull() const { return type_ == Type::Null; }
  bool IsNullish() const { return type_ == Type::Undefined || type_ == Type::Null; }
  bool IsBool() const { return type_ == Type::Boolean; }
  bool IsNumber() const { return type_ == Type::Number; }
  bool IsString() const { return type_ == Type::String; }
  bool IsObject() const { return type_ == Type::Object; }

  bool AsBool() const { return b_; }
  double AsNumber() const { return n_; }
  const std::string& AsString() const { return s_; }
  Object* AsObject() const { return type_ == Type::Object ? o_ : nullptr; }

 private:
  Type type_ = Type::Undefined;
  bool b_ = false;
  double n_ = 0;
  Object* o_ = nullptr;
  std::string s_;
};

}  // namespace vlm::avm1

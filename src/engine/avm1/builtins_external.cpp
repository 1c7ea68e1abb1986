// flash.external.ExternalInterface. A packed movie has no browser page to
// call, so `available` is false, addCallback refuses and call gives null;
// the helpers that turn values into the page's XML form and escape text
// work as in the original, since movies use them on their own.
#include <cstring>
#include <optional>

#include "avm1/builtins_util.h"
#include "avm1/xml_tree.h"

namespace vlm::avm1 {

namespace {

// The text of the first argument, or nullopt (a null result) when there is
// none or it is empty.
std::optional<std::string> TextArg(Runtime& rt, CallArgs& c) {
  if (c.size() == 0) return std::nullopt;
  std::string s = rt.ToString(c[0]);
  if (s.empty()) return std::nullopt;
  return s;
}

Value EscapeXmlFn(Runtime& rt, CallArgs& c) {
  auto s = TextArg(rt, c);
  return s ? Value(EscapeXml(*s)) : Value::Null();
}

// The five entities, spelt exactly so, each read once.
Value UnescapeXmlFn(Runtime& rt, CallArgs& c) {
  auto s = TextArg(rt, c);
  if (!s) return Value::Null();
  static const struct {
    const char* entity;
    char ch;
  } kEntities[] = {{"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}};
  std::string out;
  for (size_t i = 0; i < s->size();) {
    bool matched = false;
    for (const auto& e : kEntities) {
      if (s->compare(i, std::strlen(e.entity), e.entity) == 0) {
        out += e.ch;
        i += std::strlen(e.entity);
        matched = true;
        break;
      }
    }
    if (!matched) out += (*s)[i++];
  }
  return Value(out);
}

// Double quotes get a backslash; nothing else changes.
Value JsQuoteStringFn(Runtime& rt, CallArgs& c) {
  auto s = TextArg(rt, c);
  if (!s) return Value::Null();
  std::string out;
  for (char ch : *s) {
    if (ch == '"') out += '\\';
    out += ch;
  }
  return Value(out);
}

std::string ToXml(Runtime& rt, const Value& v, int depth);

// Elements 0..length-1 of any value with a length, from `first` on.
std::vector<Value> Elements(Runtime& rt, const Value& v, int first) {
  std::vector<Value> out;
  double len = rt.ToInteger(rt.GetValue(v, "length"));
  len = std::min<double>(len, kMaxArrayElements);
  for (int i = first; i < len; ++i) out.push_back(rt.GetValue(v, std::to_string(i)));
  return out;
}

std::string ArrayToXml(Runtime& rt, const Value& v, int depth) {
  std::string out = "<array>";
  int i = 0;
  for (const Value& e : Elements(rt, v, 0))
    out += "<property id=\"" + std::to_string(i++) + "\">" + ToXml(rt, e, depth + 1) + "</property>";
  return out + "</array>";
}

std::string ArgumentsToXml(Runtime& rt, const Value& v, int depth) {
  std::string out = "<arguments>";
  for (const Value& e : Elements(rt, v, 1)) out += ToXml(rt, e, depth + 1);
  return out + "</arguments>";
}

std::string ObjectToXml(Runtime& rt, const Value& v, int depth) {
  std::string out = "<object>";
  if (Object* o = v.AsObject()) {
    // In for-in order: the newest property first.
    std::vector<std::string> names = rt.EnumerableNames(o);
    std::reverse(names.begin(), names.end());
    for (const std::string& name : names)
      out += "<property id=\"" + name + "\">" + ToXml(rt, rt.Get(o, name), depth + 1) + "</property>";
  }
  return out + "</object>";
}

// Values nest at most this deep; deeper ones (a value that contains itself)
// are written as null.
constexpr int kMaxDepth = 64;

std::string ToXml(Runtime& rt, const Value& v, int depth) {
  switch (v.type()) {
    case Value::Type::Undefined: return "<undefined/>";
    case Value::Type::Null: return "<null/>";
    case Value::Type::Boolean: return v.AsBool() ? "<true/>" : "<false/>";
    case Value::Type::Number: return "<number>" + rt.ToString(v) + "</number>";
    case Value::Type::String: {
      const std::string s = v.AsString();
      return "<string>" + (s.empty() ? std::string("null") : EscapeXml(s)) + "</string>";
    }
    case Value::Type::Object: break;
  }
  Object* o = v.AsObject();
  if (o->IsFunction() || depth > kMaxDepth) return "<null/>";
  // Anything with a length is sent as an array.
  if (o->kind() == Object::Kind::Array || !rt.Get(o, "length").IsUndefined()) return ArrayToXml(rt, v, depth);
  return ObjectToXml(rt, v, depth);
}

Value ToXmlFn(Runtime& rt, CallArgs& c) { return Value(ToXml(rt, c[0], 0)); }
Value ArrayToXmlFn(Runtime& rt, CallArgs& c) { return Value(ArrayToXml(rt, c[0], 0)); }
Value ArgumentsToXmlFn(Runtime& rt, CallArgs& c) { return Value(ArgumentsToXml(rt, c[0], 0)); }
Value ObjectToXmlFn(Runtime& rt, CallArgs& c) { return Value(ObjectToXml(rt, c[0], 0)); }

Value Construct(Runtime&, CallArgs&) { return Value(); }
Value AddCallback(Runtime&, CallArgs&) { return Value(false); }
Value CallFn(Runtime&, CallArgs&) { return Value::Null(); }

}  // namespace

void InstallExternalInterfaceBuiltins(Runtime& rt) {
  Object* proto = rt.NewObject();
  FunctionObject* ei = rt.NewClass("", Construct, proto);
  Package(rt, "flash.external")->DefineOwn("ExternalInterface", Fn(ei), kDontEnum);
  ei->DefineOwn("available", Value(false), kDontEnum | kDontDelete | kReadOnly);
  rt.Methods(ei, {
      {"addCallback", AddCallback},
      {"call", CallFn},
      {"_escapeXML", EscapeXmlFn},
      {"_unescapeXML", UnescapeXmlFn},
      {"_jsQuoteString", JsQuoteStringFn},
      {"_toXML", ToXmlFn},
      {"_arrayToXML", ArrayToXmlFn},
      {"_argumentsToXML", ArgumentsToXmlFn},
      {"_objectToXML", ObjectToXmlFn},
      {"_toAS"},
      {"_arrayToAS"},
      {"_argumentsToAS"},
      {"_objectToAS"},
  }, "ExternalInterface");
}

}  // namespace vlm::avm1

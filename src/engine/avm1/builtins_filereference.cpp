// flash.net.FileReference and FileReferenceList: the scripted side of file
// choosers. The engine has no chooser of its own, so a browse or download
// that the movie may make is answered as if the user closed the chooser:
// the call returns true and the object's listeners get onCancel after the
// running script. Uploads need a chosen file and are refused.
#include "avm1/builtins_util.h"
#include "display/player.h"

namespace vlm::avm1 {

namespace {

// An own property of a filter as a string: nullopt when it is missing or its
// getter throws; a throw from converting the value reaches the script.
std::optional<std::string> FilterField(Runtime& rt, Object* filter, const char* name) {
  if (!filter->FindOwn(name)) return std::nullopt;
  Value v;
  try {
    v = rt.Get(filter, name);
  } catch (const ScriptThrow&) {
    return std::nullopt;
  }
  return rt.ToString(v);
}

// The optional type list of browse(): absent, or a non-empty array of
// objects each with a non-empty description and extension of its own.
bool ValidTypeList(Runtime& rt, CallArgs& c) {
  if (c.size() == 0) return true;
  Object* list = c[0].AsObject();
  if (!list || list->kind() != Object::Kind::Array) return false;
  std::vector<Value> filters = ArrayElements(rt, list);
  if (filters.empty()) return false;
  bool ok = true;
  for (const Value& f : filters) {
    Object* filter = f.AsObject();
    if (!filter) return false;
    auto description = FilterField(rt, filter, "description");
    auto extension = FilterField(rt, filter, "extension");
    if (filter->FindOwn("macType")) rt.ToString(rt.Get(filter, "macType"));
    if (!description || description->empty() || !extension || extension->empty()) ok = false;
  }
  return ok;
}

// Delivers the closed chooser: onCancel to the listeners of the object.
Value ChooserClosed(Runtime& rt, CallArgs& c) {
  rt.fileChooserOpen = false;
  Object* target = c[0].AsObject();
  Value broadcast = target ? rt.Get(target, "broadcastMessage") : Value();
  if (IsCallable(broadcast)) rt.Call(broadcast, c[0], {Value("onCancel"), c[0]});
  return Value();
}

// Opens the chooser for `target` unless one is open already.
bool OpenChooser(Runtime& rt, const Value& target) {
  if (rt.fileChooserOpen || !rt.player() || !target.AsObject()) return false;
  rt.fileChooserOpen = true;
  rt.player()->QueueFunction(Fn(rt.NewNative(ChooserClosed, "")), Value(), {target});
  return true;
}

Value Browse(Runtime& rt, CallArgs& c) {
  if (!ValidTypeList(rt, c)) return Value(false);
  return Value(OpenChooser(rt, c.thisv));
}

// download(url [, defaultName]): the url needs a scheme and something after it.
Value Download(Runtime& rt, CallArgs& c) {
  if (c.size() == 0 || c[0].IsUndefined() || c[0].IsNull()) return Value(false);
  const std::string url = rt.ToString(c[0]);
  const size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= url.size()) return Value(false);
  for (size_t i = 0; i < colon; ++i)
    if (!std::isalnum(static_cast<unsigned char>(url[i])) && url[i] != '+' && url[i] != '-' && url[i] != '.')
      return Value(false);
  return Value(OpenChooser(rt, c.thisv));
}

// No file was ever chosen, so there is nothing to upload.
Value Upload(Runtime&, CallArgs&) { return Value(false); }

Value Cancel(Runtime&, CallArgs&) { return Value(); }

Value Construct(Runtime& rt, CallArgs& c) {
  if (Object* o = ThisObject(c)) InitBroadcaster(rt, o);
  return Value();
}

}  // namespace

void InstallFileReferenceBuiltins(Runtime& rt) {
  Object* net = Package(rt, "flash.net");

  Object* proto = rt.NewObject();
  FunctionObject* fileRef = rt.NewClass("", Construct, proto);
  net->DefineOwn("FileReference", Fn(fileRef), kDontEnum);
  rt.Methods(proto, {
      {"browse", Browse},
      {"download", Download},
      {"upload", Upload},
      {"cancel", Cancel},
  });

  Object* listProto = rt.NewObject();
  FunctionObject* list = rt.NewClass("", Construct, listProto);
  net->DefineOwn("FileReferenceList", Fn(list), kDontEnum);
  rt.Methods(listProto, {{"browse", Browse}});
}

}  // namespace vlm::avm1

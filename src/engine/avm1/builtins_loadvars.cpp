// LoadVars, loadVariables, the loading side of XML, and getURL to a
// browser. Files come from the host's FileService; the host decides which
// paths a movie may read (docs/host-services.md). Every load completes
// after the scripts of the frame that asked for it.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "avm1/builtins_util.h"
#include "avm1/loading.h"
#include "avm1/xml_tree.h"
#include "display/player.h"
#include "host.h"
#include "swf/text.h"

namespace vlm::avm1 {

namespace {

// The queue of loads, kept on the runtime so the collector sees its targets.
class LoadQueue : public Object {
 public:
  explicit LoadQueue(Heap& heap, Object* proto) : Object(heap, proto) {}
  enum class Kind { Data, ClipVariables, Movie };
  struct Job {
    Kind kind;
    Object* target;  // Movie: the MovieClipLoader, or null
    std::string url;
    Value clip;      // Movie: the clip or level number loaded into
  };
  std::vector<Job> jobs;
  void Trace(std::vector<Object*>& out) override {
    Object::Trace(out);
    for (auto& j : jobs) {
      if (j.target) out.push_back(j.target);
      if (Object* o = j.clip.AsObject()) out.push_back(o);
    }
  }
};

LoadQueue& Queue(Runtime& rt) {
  if (!rt.loads) rt.loads = rt.heap().Make<LoadQueue>(nullptr);
  return *static_cast<LoadQueue*>(rt.loads);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Form decoding: %XX escapes and '+' for a space.
std::string FormUnescape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Until the data arrives nothing is loaded of a total not yet known.
void SetLoadedBytes(Runtime& rt, Object* o, double loaded, const Value& total) {
  o->DefineOwn("_bytesLoaded", Value(loaded), kDontEnum | kDontDelete);
  o->DefineOwn("_bytesTotal", total, kDontEnum | kDontDelete);
}

void DeliverData(Runtime& rt, Object* target, const std::optional<std::string>& text) {
  if (text) SetLoadedBytes(rt, target, static_cast<double>(text->size()), Value(static_cast<double>(text->size())));
  rt.CallHandler(rt.Get(target, "onData"), Value(target), {text ? Value(*text) : Value()}, "onData");
}

// A movie for a clip or a level: a file that cannot be read is reported to
// the loader's listeners (onLoadError); playing a second movie is not done
// yet.
void DeliverMovie(Runtime& rt, Object* loader, const Value& clip, const std::optional<std::string>& bytes,
                  const std::string& url) {
  if (bytes) {
    rt.Warn("loading a movie into a clip or level (" + url + ") is not implemented yet");
    return;
  }
  if (loader) rt.CallMethod(Value(loader), "broadcastMessage", {Value("onLoadError"), clip, Value("URLNotFound")});
}

void DeliverClipVariables(Runtime& rt, Object* clip, const std::optional<std::string>& text) {
  auto* d = static_cast<display::DisplayObject*>(clip);
  if (d->removed || !text) return;
  DecodeVariables(rt, clip, *text);
  if (rt.player()) rt.player()->QueueEvent(d, swf::kEvData, "onData");
}

// Loaded text is read like the movie's own strings: Windows-1252 for
// movies of version 5 and older, UTF-8 after.
std::optional<std::string> ReadFile(Runtime& rt, const std::string& url) {
  auto text = rt.host().Files().Read(url);
  if (text && rt.rules().ansiText) text = swf::MovieTextToUtf8(rt.version(), *text);
  return text;
}

// --- LoadVars.

Value LoadVarsCtor(Runtime& rt, CallArgs& c) { return Value(); }

// load(url): false without a URL; otherwise loaded is false until the data
// arrives.
Value LoadFn(Runtime& rt, CallArgs& c) {
  Object* o = c.thisv.AsObject();
  if (!o || c.size() == 0) return Value(false);
  rt.Set(o, "loaded", Value(false));
  SetLoadedBytes(rt, o, 0, Value());
  QueueDataLoad(rt, o, rt.ToString(c[0]));
  return Value(true);
}

// sendAndLoad(url, target, method): the reply goes to target. Local files
// take no request, so the variables sent are not used.
Value SendAndLoadFn(Runtime& rt, CallArgs& c) {
  Object* target = c[1].AsObject();
  if (!c.thisv.AsObject() || c.size() < 2 || !target) return Value(false);
  rt.Set(target, "loaded", Value(false));
  SetLoadedBytes(rt, target, 0, Value());
  QueueDataLoad(rt, target, rt.ToString(c[0]));
  return Value(true);
}

Value BytesFn(Runtime& rt, CallArgs& c) {
  Object* o = c.thisv.AsObject();
  if (!o) return Value();
  Property* p = o->FindOwn(c.callee && c.callee->magic ? "_bytesTotal" : "_bytesLoaded");
  return p ? p->value : Value();
}

Value DecodeFn(Runtime& rt, CallArgs& c) {
  if (Object* o = c.thisv.AsObject(); o && c.size() > 0) DecodeVariables(rt, o, rt.ToString(c[0]));
  return Value();
}

// name=value pairs of the enumerable properties, in for..in order.
Value LoadVarsToString(Runtime& rt, CallArgs& c) {
  Object* o = c.thisv.AsObject();
  if (!o) return Value();
  std::vector<std::string> names = rt.EnumerableNames(o);
  std::string out;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    Value v = rt.Get(o, *it);
    if (!out.empty()) out += '&';
    out += PercentEncode(*it) + "=" + PercentEncode(rt.ToString(v));
  }
  return Value(out);
}

// The default onData: parse what arrived (decode for variables, parseXML
// for a document) and report success to onLoad; undefined is a failure.
Value OnDataFn(Runtime& rt, CallArgs& c) {
  Object* o = c.thisv.AsObject();
  if (!o) return Value();
  if (c[0].IsUndefined()) {
    rt.CallMethod(Value(o), "onLoad", {Value(false)});
    return Value();
  }
  rt.CallMethod(Value(o), c.callee && c.callee->magic ? "parseXML" : "decode", {c[0]});
  rt.Set(o, "loaded", Value(true));
  rt.CallMethod(Value(o), "onLoad", {Value(true)});
  return Value();
}

Value Nothing(Runtime&, CallArgs&) { return Value(); }

// --- Global functions.

display::DisplayObject* ClipOf(const Value& v) {
  Object* o = v.AsObject();
  return o && o->IsDisplayObject() ? static_cast<display::DisplayObject*>(o) : nullptr;
}

Value LoadVariablesFn(Runtime& rt, CallArgs& c) {
  display::DisplayObject* clip = ClipOf(c[1]);
  if (!clip && rt.player() && c.size() > 1) {
    // A target named by path from the root.
    clip = ClipOf(rt.GetValue(Value(rt.player()->root()), rt.ToString(c[1])));
  }
  if (clip) QueueClipVariables(rt, clip, rt.ToString(c[0]));
  return Value();
}

Value LoadVariablesNumFn(Runtime& rt, CallArgs& c) {
  if (!rt.player()) return Value();
  display::MovieClip* level = rt.player()->LevelClip(static_cast<int>(rt.ToInteger(c[1])));
  if (level) QueueClipVariables(rt, level, rt.ToString(c[0]));
  return Value();
}

Value ClipLoadVariablesFn(Runtime& rt, CallArgs& c) {
  if (display::DisplayObject* clip = ClipOf(c.thisv); clip && c.size() > 0)
    QueueClipVariables(rt, clip, rt.ToString(c[0]));
  return Value();
}

// --- MovieClipLoader.

// A listener of itself, as the original sets it up.
Value MclCtor(Runtime& rt, CallArgs& c) {
  Object* o = c.thisv.AsObject();
  if (!o) return Value();
  InitBroadcaster(rt, o);
  rt.CallMethod(Value(o), "addListener", {Value(o)});
  return Value();
}

// loadClip(url, target): target is a clip, a path to one or a level number.
// Undefined without both arguments; false for a target that names nothing.
Value MclLoadClip(Runtime& rt, CallArgs& c) {
  Object* loader = c.thisv.AsObject();
  if (!loader || c.size() < 2) return Value();
  if (!c[0].IsString()) return Value(false);
  Value target = c[1];
  if (target.IsString() && rt.player()) {
    Value found = rt.GetValue(Value(rt.player()->root()), rt.ToString(target));
    if (!ClipOf(found)) return Value(false);
    target = found;
  } else if (target.IsNumber()) {
    if (!(target.AsNumber() >= 0)) return Value(false);
    target = Value(std::floor(target.AsNumber()));
  } else if (!ClipOf(target)) {
    return Value(false);
  }
  QueueMovieLoad(rt, loader, target, rt.ToString(c[0]));
  return Value(true);
}

}  // namespace

void QueueMovieLoad(Runtime& rt, Object* loader, const Value& clip, const std::string& url) {
  Queue(rt).jobs.push_back({LoadQueue::Kind::Movie, loader, url, clip});
}


void DecodeVariables(Runtime& rt, Object* target, const std::string& text) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t amp = text.find('&', start);
    if (amp == std::string::npos) amp = text.size();
    std::string pair = text.substr(start, amp - start);
    start = amp + 1;
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    std::string name = FormUnescape(pair.substr(0, eq));
    std::string value = eq == std::string::npos ? "" : FormUnescape(pair.substr(eq + 1));
    if (!name.empty()) rt.Set(target, name, Value(value));
  }
}

void QueueDataLoad(Runtime& rt, Object* target, const std::string& url) {
  Queue(rt).jobs.push_back({LoadQueue::Kind::Data, target, url, Value()});
}

void QueueClipVariables(Runtime& rt, Object* clip, const std::string& url) {
  Queue(rt).jobs.push_back({LoadQueue::Kind::ClipVariables, clip, url, Value()});
}

void DeliverLoads(Runtime& rt) {
  if (!rt.loads) return;
  std::vector<LoadQueue::Job> jobs = std::move(Queue(rt).jobs);
  Queue(rt).jobs.clear();
  for (auto& job : jobs) {
    if (rt.halted()) break;
    const std::optional<std::string> text = ReadFile(rt, job.url);
    if (!text) rt.Warn("could not load " + job.url);
    rt.ResetBudget();
    if (job.kind == LoadQueue::Kind::Data)
      DeliverData(rt, job.target, text);
    else if (job.kind == LoadQueue::Kind::Movie)
      DeliverMovie(rt, job.target, job.clip, text, job.url);
    else
      DeliverClipVariables(rt, job.target, text);
  }
}

bool IsOpenableUrl(const std::string& url) {
  std::string lower;
  for (char ch : url.substr(0, 8)) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0 || lower.rfind("mailto:", 0) == 0;
}

void OpenUrl(Runtime& rt, const std::string& url, const std::string& target) {
  if (!IsOpenableUrl(url)) return;
  if (!rt.host().Urls().Open(url, target)) rt.Warn("getURL(\"" + url + "\") could not be opened here");
}

// The loading methods XML and LoadVars share; the default onData parses
// with parseXML for a document, decode for variables.
static void InstallLoadMethods(Runtime& rt, Object* proto, bool xml) {
  rt.Methods(proto, {
      {"load", LoadFn},
      {"sendAndLoad", SendAndLoadFn},
      {"getBytesLoaded", BytesFn, 0},
      {"getBytesTotal", BytesFn, 1},
      {"onData", OnDataFn, xml ? 1 : 0},
      {"onLoad", Nothing},
  });
  proto->DefineOwn("contentType", Value("application/x-www-form-urlencoded"), kDontEnum);
}

void InstallXmlLoading(Runtime& rt, Object* xmlProto) { InstallLoadMethods(rt, xmlProto, true); }

void InstallLoadingBuiltins(Runtime& rt) {
  Object* proto = rt.NewObject();
  rt.NewClass("LoadVars", LoadVarsCtor, proto);
  InstallLoadMethods(rt, proto, false);
  rt.Methods(proto, {
      {"decode", DecodeFn},
      {"toString", LoadVarsToString},
      {"send"},
      {"addRequestHeader"},
  }, "LoadVars");
  rt.Methods(rt.global, {
      {"loadVariables", LoadVariablesFn},
      {"loadVariablesNum", LoadVariablesNumFn},
  });
  rt.Methods(rt.movieClipProto, {{"loadVariables", ClipLoadVariablesFn}});
  Object* mclProto = rt.NewObject();
  rt.NewClass("MovieClipLoader", MclCtor, mclProto);
  rt.Methods(mclProto, {{"loadClip", MclLoadClip}, {"unloadClip"}, {"getProgress"}}, "MovieClipLoader");
  InstallSharedObject(rt);
}

}  // namespace vlm::avm1

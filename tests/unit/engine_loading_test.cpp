// Loading and storage: which files a movie may read, the .sol store of
// shared objects, and loads, shared objects and getURL seen through the
// engine with a host whose files live in memory.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "assembler.h"
#include "avm1/amf0.h"
#include "avm1/runtime.h"
#include "engine.h"
#include "local_path.h"
#include "support/recording_host.h"

namespace {

using vlm::engine::ResolveUnderBase;

TEST(LocalPath, MovieReadsItsFolderAndBelowOnly) {
  const struct {
    const char* base;
    const char* url;
    const char* expected;  // nullptr: refused
  } cases[] = {
      {"/games/m", "vars.txt", "/games/m/vars.txt"},
      {"/games/m", "data/./level1.xml?v=2#top", "/games/m/data/level1.xml"},
      {"/games/m", "data/../vars.txt", "/games/m/vars.txt"},
      {"/games/m", "../secret.txt", nullptr},
      {"/games/m", "data/../../m/vars.txt", nullptr},
      {"/games/m", "file:///games/m/My%20Vars.txt", "/games/m/My Vars.txt"},
      {"/games/m", "file:///games/other/vars.txt", nullptr},
      {"/games/m", "/games/m/sub/a.txt", "/games/m/sub/a.txt"},
      {"/games/m", "/etc/passwd", nullptr},
      {"/games/m", "http://example.com/vars.txt", nullptr},
      {"/games/m", "HTTPS://example.com/vars.txt", nullptr},
      {"/games/m", "file://server/share/vars.txt", nullptr},
      {"/games/m", "", nullptr},
      {"/games/m", "?only=query", nullptr},
      {"C:\\Games\\M", "data/vars.txt", "C:\\Games\\M\\data\\vars.txt"},
      {"C:\\Games\\M", "file:///c:/games/m/vars.txt", "C:\\Games\\M\\vars.txt"},
      {"C:\\Games\\M", "D:\\Games\\M\\vars.txt", nullptr},
      {"C:\\Games\\M", "..\\vars.txt", nullptr},
  };
  for (const auto& c : cases) {
    auto got = ResolveUnderBase(c.base, c.url);
    // The message after `<<` is only evaluated when the check fails, so `*got` is read only when a
    // refused case wrongly returned a path; in the accepted branch `value_or` prints "<refused>"
    // instead of dereferencing an empty result.
    if (c.expected)
      EXPECT_EQ(got.value_or("<refused>"), c.expected) << c.base << " + " << c.url;
    else
      EXPECT_FALSE(got) << c.base << " + " << c.url << " gave " << *got;
  }
}

// --- The .sol store.

class Amf0Test : public ::testing::Test {
 protected:
  vlm::engine::NullHost host;
  // The runtime takes `host` by reference, and members are built in declaration order, so `host`
  // must stay declared above `rt`.
  vlm::avm1::Runtime rt{8, host, nullptr};

  vlm::avm1::Object* Fresh() { return rt.NewObject(); }
  // Renders each enumerable property, in EnumerableNames order, as "name:type value," and recurses
  // into objects; Dates show their primitive and strings over 100 characters show only their
  // length. For the data in ReadsAHandMadeStore this gives "{score:number 42,who:{n:string
  // ab,},}".
  std::string Json(vlm::avm1::Object* o, int depth = 0) {
    std::string out = "{";
    for (const auto& name : rt.EnumerableNames(o)) {
      vlm::avm1::Value v = rt.Get(o, name);
      out += name + ":";
      // The depth bound stops the walk on cycles such as inner.self pointing back at inner; an
      // object met at depth 4 falls through to the type-and-text form.
      if (v.AsObject() && depth < 4)
        out += (v.AsObject()->kind() == vlm::avm1::Object::Kind::Date ? "date " + rt.ToString(v.AsObject()->primitive)
                                                                      : Json(v.AsObject(), depth + 1));
      else if (v.IsString() && v.AsString().size() > 100)
        out += "string of " + std::to_string(v.AsString().size());
      else
        out += rt.TypeOf(v) + " " + rt.ToString(v);
      out += ",";
    }
    return out + "}";
  }
};

TEST_F(Amf0Test, DataSurvivesARoundTrip) {
  using vlm::avm1::Value;
  auto* data = Fresh();
  auto* inner = Fresh();
  rt.Set(inner, "name", Value("héllo"));
  rt.Set(inner, "self", Value(inner));  // a cycle is written as a reference
  auto* list = rt.NewArray({Value(1.5), Value("two"), Value::Null()});
  rt.Set(data, "n", Value(-0.25));
  rt.Set(data, "flag", Value(true));
  rt.Set(data, "none", Value::Null());
  rt.Set(data, "undef", Value());
  rt.Set(data, "inner", Value(inner));
  rt.Set(data, "list", Value(list));
  rt.Set(data, "long", Value(std::string(70000, 'x')));
  // A Date built through the global constructor, so the round trip must keep it a Date and not a
  // plain object.
  rt.Set(data, "when", rt.Construct(rt.Get(rt.global, "Date"), {Value(1.0e12)}));
  rt.Set(data, "fn", rt.Get(rt.global, "trace"));  // functions are not stored

  const std::string bytes = vlm::avm1::EncodeSol(rt, "prefs", data);
  auto* back = Fresh();
  ASSERT_TRUE(vlm::avm1::DecodeSol(rt, bytes, back));
  // The skipped function comes back as undefined, the type of a default Value.
  EXPECT_EQ(rt.Get(back, "fn").type(), Value().type());
  // The function is removed from the source only after encoding, so both renderings list the same
  // names.
  rt.Delete(data, "fn");
  EXPECT_EQ(Json(back), Json(data));
  auto* innerBack = rt.Get(back, "inner").AsObject();
  ASSERT_NE(innerBack, nullptr);
  // The reference must decode to the very object that holds it, not to a copy.
  EXPECT_EQ(rt.Get(innerBack, "self").AsObject(), innerBack);
}

TEST_F(Amf0Test, ReadsAHandMadeStore) {
  // 00 BF, length, TCSO header, name "hi", AMF0; then score = 42 and
  // who = {n: "ab"}, each followed by its 00 byte.
  const std::string body = std::string("TCSO\0\x04\0\0\0\0", 10) + std::string("\0\x02hi\0\0\0\0", 8) +
                           std::string("\0\x05score\0\x40\x45\0\0\0\0\0\0\0", 17) +
                           std::string("\0\x03who\x03\0\x01n\x02\0\x02" "ab\0\0\x09\0", 18);
  // The file is 00 BF, a four-byte length, then the body; the body is 10+8+17+18 = 53 bytes, so
  // only the last length byte is non-zero.
  std::string file = std::string("\0\xBF\0\0\0", 5) + static_cast<char>(body.size()) + body;
  auto* data = Fresh();
  ASSERT_TRUE(vlm::avm1::DecodeSol(rt, file, data));
  EXPECT_EQ(Json(data), "{score:number 42,who:{n:string ab,},}");
  // What the engine writes for that data is the same file.
  EXPECT_EQ(vlm::avm1::EncodeSol(rt, "hi", data), file);
}

TEST_F(Amf0Test, DamagedStoresAreRefusedAndChangeNothing) {
  using vlm::avm1::Value;
  auto* data = Fresh();
  rt.Set(data, "a", Value("text"));
  auto* nested = Fresh();
  rt.Set(nested, "b", rt.NewArray({Value(1.0), Value(nested)}));
  rt.Set(data, "nested", Value(nested));
  const std::string good = vlm::avm1::EncodeSol(rt, "s", data);
  // Every proper prefix, from empty up to one byte short, must be refused and must leave the
  // target with no properties, so a failed decode never half-fills its object.
  for (size_t n = 0; n < good.size(); ++n) {
    auto* target = Fresh();
    EXPECT_FALSE(vlm::avm1::DecodeSol(rt, good.substr(0, n), target)) << "cut at " << n;
    EXPECT_TRUE(rt.EnumerableNames(target).empty()) << "cut at " << n;
  }
  // The length goes into the last two of the four length bytes, high byte first; the first hostile
  // body is 17+7 = 24 bytes, giving 00 BF 00 00 00 18.
  auto header = [](const std::string& body) {
    return std::string("\0\xBF", 2) + std::string(1, '\0') + std::string(1, '\0') +
           static_cast<char>(body.size() >> 8) + static_cast<char>(body.size() & 0xFF) + body;
  };
  // The same TCSO header layout as the hand-made store, with the name "s".
  const std::string prefix = std::string("TCSO\0\x04\0\0\0\0\0\x01s\0\0\0\0", 17);
  const std::string hostile[] = {
      prefix + std::string("\0\x01x\x07\0\x05\0", 7),               // a reference to nothing
      prefix + std::string("\0\x01x\x0A\xFF\xFF\xFF\xFF\0", 9),     // a strict array of 4G elements
      prefix + std::string("\0\x01x\x0C\x7F\xFF\xFF\xFF", 8),       // a long string past the end
      prefix + std::string("\0\x01x", 3) + std::string(200, '\x03'),  // objects nested 200 deep
      prefix + std::string("\0\x01x\x11\0", 5),                     // an unknown marker
  };
  for (const auto& body : hostile) {
    auto* target = Fresh();
    EXPECT_FALSE(vlm::avm1::DecodeSol(rt, header(body), target));
  }
}

// --- Through the engine.

// Files and the store in memory; URLs recorded.
struct MemoryFiles : vlm::engine::FileService {
  // `files` is keyed by the path Read receives and `store` by the shared object's name; a missing
  // key makes Read or LoadLocal return nullopt.
  std::map<std::string, std::string> files, store;
  std::optional<std::string> Read(const std::string& path) override {
    auto it = files.find(path);
    return it == files.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  std::optional<std::string> LoadLocal(const std::string& name) override {
    auto it = store.find(name);
    return it == store.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  // Saving always succeeds and replaces any earlier data under that name.
  bool SaveLocal(const std::string& name, const std::string& data) override {
    store[name] = data;
    return true;
  }
};

struct UrlLog : vlm::engine::UrlService {
  std::vector<std::string> opened;
  // The URL and target are joined by one space, so an empty target leaves a trailing space in the
  // log.
  bool Open(const std::string& url, const std::string& target) override {
    opened.push_back(url + " " + target);
    return true;
  }
};

// Both services are members of the host, so they outlive every engine that uses this host, which
// lets one store serve several engines in turn.
struct Host : vlm::test::RecordingHost {
  MemoryFiles files;
  UrlLog urls;
  vlm::engine::FileService& Files() override { return files; }
  vlm::engine::UrlService& Urls() override { return urls; }
};

std::string Assemble(const std::string& source) {
  swfasm::Bytes b = swfasm::Assemble(source);
  return std::string(b.begin(), b.end());
}

using Lines = std::vector<std::string>;

TEST(EngineLoading, LoadsArriveAfterTheFramesScriptsAndMissingFilesFail) {
  // lv.onLoad traces success and a variable; the script traces "asked"
  // after both loads, which must come first.
  Host host;
  // URL-encoded pairs; "%20" must decode, so greeting reads "hello there".
  host.files.files["vars.txt"] = "greeting=hello%20there&n=2";
  vlm::engine::Engine engine(host);
  engine.Load(Assemble(R"(
version 8
actions {
  function report(ok) {
    push "loaded ", "ok"
    getvariable
    add2
    push " "
    add2
    push "this"
    getvariable
    push "greeting"
    getmember
    add2
    trace
  }
  push "good", 0, "LoadVars"
  newobject
  setvariable
  push "good"
  getvariable
  push "onLoad", "report"
  getvariable
  setmember
  push "bad", 0, "LoadVars"
  newobject
  setvariable
  push "bad"
  getvariable
  push "onLoad", "report"
  getvariable
  setmember
  push "vars.txt", 1, "good"
  getvariable
  push "load"
  callmethod
  trace
  push "missing.txt", 1, "bad"
  getvariable
  push "load"
  callmethod
  trace
  trace "asked"
}
showframe
)"));
  // The two "true" lines are the values load returned, traced at once; both onLoad calls come
  // after "asked", and the missing file reports false with greeting undefined.
  EXPECT_EQ(host.traces, (Lines{"true", "true", "asked", "loaded true hello there", "loaded false undefined"}));
}

TEST(EngineLoading, SharedObjectsOutliveTheEngineAndADamagedStoreIsEmpty) {
  const std::string movie = Assemble(R"(
version 8
actions {
  push "so", "prefs", 1, "SharedObject"
  getvariable
  push "getLocal"
  callmethod
  setvariable
  push "so"
  getvariable
  push "data"
  getmember
  push "runs"
  getmember
  trace
  push "so"
  getvariable
  push "data"
  getmember
  push "runs", "so"
  getvariable
  push "data"
  getmember
  push "runs"
  getmember
  push 0
  bitor
  push 1
  add2
  setmember
  push 0, "so"
  getvariable
  push "flush"
  callmethod
  trace
}
showframe
)");
  Host host;
  // Two engines in turn share one host and so one store: the second run reads what the first one
  // flushed.
  for (int run = 0; run < 2; ++run) {
    vlm::engine::Engine engine(host);
    engine.Load(movie);
  }
  // First run: runs is undefined, `| 0` turns it into 0, so 1 is stored and flush returns true;
  // second run traces that 1.
  EXPECT_EQ(host.traces, (Lines{"undefined", "true", "1", "true"}));
  ASSERT_TRUE(host.files.store.count("prefs"));
  // The stored file starts with the same 00 BF bytes as the hand-made store.
  EXPECT_EQ(host.files.store["prefs"].substr(0, 2), std::string("\0\xBF", 2));

  host.traces.clear();
  // A store that does not decode gives getLocal empty data, so the movie acts as on its first run.
  host.files.store["prefs"] = "not a store";
  vlm::engine::Engine engine(host);
  engine.Load(movie);
  EXPECT_EQ(host.traces, (Lines{"undefined", "true"}));
}

TEST(EngineLoading, SharedObjectsAreStoredWhenTheMovieEnds) {
  // so.data.note = "kept", never flushed.
  const std::string movie = Assemble(R"(
version 8
actions {
  push "prefs", 1, "SharedObject"
  getvariable
  push "getLocal"
  callmethod
  push "data"
  getmember
  push "note", "kept"
  setmember
}
showframe
)");
  Host host;
  { vlm::engine::Engine engine(host); engine.Load(movie); }
  ASSERT_TRUE(host.files.store.count("prefs"));
  vlm::engine::NullHost plain;
  // A separate runtime decodes the file, so the check depends only on the stored bytes and not on
  // the engine.
  vlm::avm1::Runtime rt(8, plain, nullptr);
  auto* data = rt.NewObject();
  ASSERT_TRUE(vlm::avm1::DecodeSol(rt, host.files.store["prefs"], data));
  EXPECT_EQ(rt.ToString(rt.Get(data, "note")), "kept");
}

TEST(EngineLoading, GetUrlOpensWebAndMailAddressesOnly) {
  Host host;
  vlm::engine::Engine engine(host);
  engine.Load(Assemble(R"swf(
actions {
  geturl "http://example.com/a", "_blank"
  geturl "HTTPS://example.com/b", ""
  geturl "mailto:someone@example.com", ""
  geturl "javascript:alert(1)", ""
  geturl "ftp://example.com/c", ""
  geturl "file:///c:/windows/notepad.exe", ""
}
showframe
)swf"));
  // Only the http and https addresses (in any letter case) and mailto reach Open; the javascript,
  // ftp and file addresses are dropped, and targets pass through unchanged.
  EXPECT_EQ(host.urls.opened,
            (Lines{"http://example.com/a _blank", "HTTPS://example.com/b ", "mailto:someone@example.com "}));
}

}  // namespace

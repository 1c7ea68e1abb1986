// Built-in methods given as a table are made when first needed; a script
// must not be able to tell: same names (in the version's case rules), same
// order among the object's properties, the same function each time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avm1/runtime.h"
#include "engine.h"
#include "support/recording_host.h"

namespace {

using vlm::avm1::CallArgs;
using vlm::avm1::Object;
using vlm::avm1::Runtime;
using vlm::avm1::Value;

Value Two(Runtime&, CallArgs&) { return Value(2.0); }

std::vector<std::string> Names(Object* o) {
  std::vector<std::string> out;
  o->ForEachOwn([&](vlm::avm1::Property& p) { out.push_back(p.name); });
  return out;
}

TEST(EngineBuiltinMethods, MadeLaterInTheirPlaceAndFoundByTheVersionsRules) {
  for (int version : {6, 7}) {
    SCOPED_TRACE(version);
    vlm::test::RecordingHost host;
    Runtime rt(version, host, nullptr);
    Object* o = rt.NewObject();
    o->DefineOwn("before", Value(1.0));
    rt.Methods(o, {{"twoOf", Two}, {"later", nullptr}}, "Thing");
    o->DefineOwn("after", Value(3.0));
    // A name that is none of the methods' leaves them unmade.
    EXPECT_EQ(o->FindOwn("missing"), nullptr);

    const std::string spelled = version == 6 ? "TWOOF" : "twoOf";
    const vlm::avm1::Property* m = o->FindOwn(spelled);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(rt.ToNumber(rt.Call(m->value, Value(o), {})), 2);
    EXPECT_EQ(o->FindOwn("twoOf")->value.AsObject(), m->value.AsObject());
    if (version == 7) EXPECT_EQ(o->FindOwn("TWOOF"), nullptr);
    EXPECT_EQ(Names(o), (std::vector<std::string>{"__proto__", "before", "twoOf", "later", "after"}));
    // A method the engine does not have yet warns under its owner's name.
    rt.Call(o->FindOwn("later")->value, Value(o), {});
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_NE(host.warnings[0].find("Thing.later"), std::string::npos) << host.warnings[0];
  }
}

TEST(EngineBuiltinMethods, ListingOrDeletingMakesThemFirst) {
  vlm::engine::NullHost host;
  Runtime rt(7, host, nullptr);
  Object* a = rt.NewObject();
  rt.Methods(a, {{"x", Two}, {"y", Two}});
  EXPECT_EQ(a->OwnCount(), 3u);  // __proto__, x, y
  Object* b = rt.NewObject();
  rt.Methods(b, {{"x", Two}});
  b->DefineOwn("z", Value(1.0));
  EXPECT_TRUE(b->DeleteOwn("z"));
  EXPECT_EQ(Names(b), (std::vector<std::string>{"__proto__", "x"}));
}

// A class that brings its own version of a listed method replaces it, whether
// the listed one is still to be made or already made, under either owner.
TEST(EngineBuiltinMethods, ALaterTableReplacesAListedMethod) {
  for (bool madeFirst : {false, true}) {
    SCOPED_TRACE(madeFirst);
    vlm::test::RecordingHost host;
    Runtime rt(7, host, nullptr);
    Object* o = rt.NewObject();
    rt.Methods(o, {{"attach", nullptr}, {"other", Two}}, "Thing");
    if (madeFirst) ASSERT_NE(o->FindOwn("other"), nullptr);
    rt.Methods(o, {{"attach", Two}});
    const vlm::avm1::Property* m = o->FindOwn("attach");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(rt.ToNumber(rt.Call(m->value, Value(o), {})), 2);
    EXPECT_TRUE(host.warnings.empty());
  }
}

}  // namespace

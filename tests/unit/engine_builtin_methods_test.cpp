// Built-in methods given as a table are made when first needed; a script
// must not be able to tell: same names (in the version's case rules), same
// order among the object's properties, the same function each time.
#include <gtest/gtest.h>

#include <algorithm>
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
    if (version == 7) {
      EXPECT_EQ(o->FindOwn("TWOOF"), nullptr);
    }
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
    if (madeFirst) {
      ASSERT_NE(o->FindOwn("other"), nullptr);
    }
    rt.Methods(o, {{"attach", Two}});
    const vlm::avm1::Property* m = o->FindOwn("attach");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(rt.ToNumber(rt.Call(m->value, Value(o), {})), 2);
    EXPECT_TRUE(host.warnings.empty());
  }
}

TEST(EngineBuiltinMethods, TablesWithPropertiesBetweenThemKeepTheirOwnPlaces) {
  vlm::engine::NullHost host;
  Runtime rt(7, host, nullptr);
  Object* o = rt.NewObject();
  rt.Methods(o, {{"a", Two}}, "One");
  o->DefineOwn("p", Value(1.0));
  rt.Methods(o, {{"b", Two}}, "One");
  rt.Methods(o, {{"c", Two}}, "Two");
  o->DefineOwn("q", Value(1.0));
  rt.Methods(o, {{"d", nullptr}}, "Three");
  ASSERT_NE(o->FindOwn("d"), nullptr);
  EXPECT_EQ(Names(o), (std::vector<std::string>{"__proto__", "a", "p", "b", "c", "q", "d"}));
  EXPECT_NE(o->FindOwn("p"), nullptr);
  rt.Call(o->FindOwn("d")->value, Value(o), {});
  EXPECT_EQ(rt.ToNumber(rt.Call(o->FindOwn("c")->value, Value(o), {})), 2);
}

// Classes made on first use of their global name: the global object lists
// the same names in the same order as when every class is made at once, and
// each name gives the same object every time.
TEST(EngineBuiltinMethods, ClassesMadeOnFirstUseKeepTheGlobalOrder) {
  for (int version : {6, 8}) {
    SCOPED_TRACE(version);
    vlm::engine::NullHost host;
    Runtime rt(version, host, nullptr);
    const std::vector<std::string> all = Names(rt.global);
    auto at = [&](const std::string& name) {
      return std::find(all.begin(), all.end(), name) - all.begin();
    };
    // The placeholders' order, the real classes replacing theirs in place.
    EXPECT_LT(at("XML"), at("XMLNode"));
    EXPECT_LT(at("XMLNode"), at("XMLSocket"));
    EXPECT_LT(at("XMLSocket"), at("LoadVars"));
    EXPECT_LT(at("ContextMenu"), at("ContextMenuItem"));
    EXPECT_LT(at("ContextMenuItem"), at("PrintJob"));
    EXPECT_LT(at("Video"), at("Sound"));
    EXPECT_LT(at("Math"), at("Sound"));
    for (const char* name : {"XML", "XMLNode", "ContextMenu", "Sound", "Camera"}) {
      SCOPED_TRACE(name);
      const vlm::avm1::Property* p = rt.global->FindOwn(name);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->flags, vlm::avm1::kDontEnum);
      ASSERT_NE(p->value.AsObject(), nullptr);
      EXPECT_EQ(rt.Get(rt.global, name).AsObject(), p->value.AsObject());
    }
    // The real classes, not the placeholders: XML inherits from XMLNode.
    Object* xmlProto = rt.GetValue(rt.Get(rt.global, "XML"), "prototype").AsObject();
    Object* nodeProto = rt.GetValue(rt.Get(rt.global, "XMLNode"), "prototype").AsObject();
    ASSERT_NE(xmlProto, nullptr);
    EXPECT_EQ(xmlProto->Proto(), nodeProto);
    EXPECT_TRUE(rt.GetValue(rt.GetValue(rt.Get(rt.global, "Sound"), "prototype"), "setVolume").AsObject());
  }
}

TEST(EngineBuiltinMethods, AClassNameLookedUpFirstMakesTheSameGlobalObject) {
  // One runtime looks a class up first, the other lists the global object
  // first: both end with the same names in the same order.
  vlm::engine::NullHost host;
  for (int version : {6, 8}) {
    Runtime listed(version, host, nullptr);
    const std::vector<std::string> expected = Names(listed.global);
    for (const char* first : {"XMLNode", version == 6 ? "contextmenuitem" : "ContextMenuItem", "Sound", "NetStream"}) {
      SCOPED_TRACE(first);
      Runtime rt(version, host, nullptr);
      EXPECT_NE(rt.Get(rt.global, first).AsObject(), nullptr);
      EXPECT_EQ(Names(rt.global), expected);
    }
  }
  Runtime deleting(8, host, nullptr);
  EXPECT_TRUE(deleting.Delete(deleting.global, "Camera"));
  EXPECT_TRUE(deleting.Get(deleting.global, "Camera").IsUndefined());
  EXPECT_NE(deleting.Get(deleting.global, "XML").AsObject(), nullptr);
}

}  // namespace

// Value conversions and comparisons of the ActionScript runtime, by movie
// version. Expected texts are the original player's.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "avm1/case_table.h"
#include "avm1/runtime.h"
#include "engine.h"

namespace {

using vlm::avm1::Runtime;
using vlm::avm1::Value;

using vlm::engine::NullHost;

// The table pins down the number-to-text rules: negative zero prints as "0"; results are rounded
// to 15 significant digits, so 0.1 + 0.2 gives "0.3"; 1234567890123456 becomes
// "1.23456789012346e+15". Exponent form starts at 1e15, while 123456789012345 and 4294967296 stay
// plain. At the small end, 0.00001 stays plain but 0.000001 becomes "1e-6".
TEST(Avm1Convert, NumberToText) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {1, "1"},
      {-42, "-42"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {123456789012345, "123456789012345"},
      {1234567890123456, "1.23456789012346e+15"},
      {1e15, "1e+15"},
      {1e21, "1e+21"},
      {-1.5e300, "-1.5e+300"},
      {4294967296, "4294967296"},
      {0.5, "0.5"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1.25e-10, "1.25e-10"},
      {std::nan(""), "NaN"},
      {INFINITY, "Infinity"},
      {-INFINITY, "-Infinity"},
  };
  // Streaming the input after the check puts the failing number into the failure message.
  for (const auto& c : cases) EXPECT_EQ(vlm::avm1::NumberToString(c.value), c.text) << c.value;
}

// The fraction is dropped before conversion, so 35.9 in base 36 is the digit for 35, "z". The sign
// is written before the digits, as in "-101".
TEST(Avm1Convert, NumberToTextInOtherRadixes) {
  EXPECT_EQ(vlm::avm1::NumberToStringRadix(255, 16), "ff");
  EXPECT_EQ(vlm::avm1::NumberToStringRadix(-5, 2), "-101");
  EXPECT_EQ(vlm::avm1::NumberToStringRadix(35.9, 36), "z");
  EXPECT_EQ(vlm::avm1::NumberToStringRadix(10, 10), "10");
  EXPECT_EQ(vlm::avm1::NumberToStringRadix(std::nan(""), 16), "NaN");
}

TEST(Avm1Convert, TextToNumberByVersion) {
  const double nan = std::nan("");
  const struct {
    const char* text;
    int version;
    double value;
  } cases[] = {
      // Version 4 reads a leading decimal number; nothing readable is 0.
      {"12abc", 4, 12},
      {"", 4, 0},
      {"abc", 4, 0},
      {"0x13", 4, 0},
      {" -2.5e1x", 4, -25},
      // Version 5: whole text, leading whitespace allowed, no hex or octal.
      {"", 5, nan},
      {" \t 12", 5, 12},
      {"12 ", 5, nan},
      {"0x10", 5, nan},
      {"010", 5, 10},
      {"-010", 5, -10},
      {"123e-1", 5, 12.3},
      {".5", 5, 0.5},
      {"Infinity", 5, nan},
      {"1e", 5, nan},
      // Version 6 and later add hex and octal.
      {"0x10", 6, 16},
      {"-0x10", 7, -16},
      {"010", 7, 8},
      {"019", 7, 19},
      {"0xg", 7, nan},
  };
  for (const auto& c : cases) {
    double v = vlm::avm1::StringToNumber(c.text, c.version);
    // NaN never compares equal to itself, so EXPECT_EQ cannot check those rows; they are checked
    // with isnan instead.
    if (std::isnan(c.value)) EXPECT_TRUE(std::isnan(v)) << '"' << c.text << "\" v" << c.version;
    else EXPECT_EQ(v, c.value) << '"' << c.text << "\" v" << c.version;
  }
}

// One NullHost is shared by all three runtimes, which differ only in the version they are built
// with.
TEST(Avm1Convert, ValueConversionsFollowTheVersion) {
  NullHost host;
  Runtime v4(4, host, nullptr), v6(6, host, nullptr), v7(7, host, nullptr);
  // undefined as text: empty before version 7.
  EXPECT_EQ(v6.ToString(Value()), "");
  EXPECT_EQ(v7.ToString(Value()), "undefined");
  // Booleans are 1/0 in version 4.
  EXPECT_EQ(v4.ToString(Value(true)), "1");
  EXPECT_EQ(v6.ToString(Value(true)), "true");
  // undefined and null as numbers: 0 before version 7, NaN from 7.
  EXPECT_EQ(v6.ToNumber(Value()), 0);
  EXPECT_EQ(v6.ToNumber(Value::Null()), 0);
  EXPECT_TRUE(std::isnan(v7.ToNumber(Value())));
  EXPECT_TRUE(std::isnan(v7.ToNumber(Value::Null())));
  // Strings as booleans: numeric before version 7, non-empty from 7.
  EXPECT_FALSE(v6.ToBoolean(Value("abc")));
  EXPECT_TRUE(v6.ToBoolean(Value("2")));
  EXPECT_FALSE(v6.ToBoolean(Value("0")));
  EXPECT_TRUE(v7.ToBoolean(Value("abc")));
  EXPECT_TRUE(v7.ToBoolean(Value("0")));
  EXPECT_FALSE(v7.ToBoolean(Value("")));
  // ToInt32 wraps.
  EXPECT_EQ(v7.ToInt32(Value(4294967297.0)), 1);
  // The fraction is cut toward zero, so -1.5 gives -1, not -2.
  EXPECT_EQ(v7.ToInt32(Value(-1.5)), -1);
  // 2^31 is one past INT32_MAX and wraps round to the lowest 32-bit value.
  EXPECT_EQ(v7.ToInt32(Value(2147483648.0)), INT32_MIN);
  EXPECT_EQ(v7.ToInt32(Value(std::nan(""))), 0);
  EXPECT_EQ(v7.TypeOf(Value(v7.NewObject())), "object");
  // functionCtor is cast to Object* so that it can be wrapped in a Value; TypeOf still tells it
  // apart from the plain object above.
  EXPECT_EQ(v7.TypeOf(Value(static_cast<vlm::avm1::Object*>(v7.functionCtor))), "function");
}

TEST(Avm1Convert, EqualityByVersion) {
  NullHost host;
  Runtime v6(6, host, nullptr), v7(7, host, nullptr);
  const double nan = std::nan("");
  const struct {
    Value a, b;
    bool loose6, loose7, strict6, strict7;
  } cases[] = {
      {Value(), Value::Null(), true, true, false, false},
      {Value(), Value(0.0), false, false, false, false},
      {Value("1"), Value(1.0), true, true, false, false},
      {Value(true), Value("1"), true, true, false, false},
      {Value(false), Value(""), false, false, false, false},  // "" is NaN as a number
      {Value(nan), Value(nan), true, false, true, false},     // version 6 sees NaN equal to NaN
      {Value("abc"), Value("abc"), true, true, true, true},
      {Value(0.0), Value(-0.0), true, true, true, true},
  };
  // Each row is checked four times: loose and strict equality, each under versions 6 and 7. The
  // two operands are printed in the failure message using that version's ToString.
  for (const auto& c : cases) {
    EXPECT_EQ(v6.LooseEquals(c.a, c.b), c.loose6) << v6.ToString(c.a) << " == " << v6.ToString(c.b);
    EXPECT_EQ(v7.LooseEquals(c.a, c.b), c.loose7) << v7.ToString(c.a) << " == " << v7.ToString(c.b);
    EXPECT_EQ(v6.StrictEquals(c.a, c.b), c.strict6) << v6.ToString(c.a) << " === " << v6.ToString(c.b);
    EXPECT_EQ(v7.StrictEquals(c.a, c.b), c.strict7) << v7.ToString(c.a) << " === " << v7.ToString(c.b);
  }
}

// LessThan returns a Value rather than a bool, so that a NaN operand can give undefined. For
// example, "x" turns into NaN.
TEST(Avm1Convert, LessThanGivesUndefinedForNaNAndFalseForObjects) {
  NullHost host;
  Runtime rt(7, host, nullptr);
  EXPECT_TRUE(rt.LessThan(Value(1.0), Value(2.0)).AsBool());
  EXPECT_TRUE(rt.LessThan(Value("a"), Value("b")).AsBool());
  EXPECT_FALSE(rt.LessThan(Value("b"), Value("a")).AsBool());
  // The same operands compared as strings would give "10" < "9" true. The false result shows that
  // a string and a number are compared as numbers.
  EXPECT_TRUE(rt.LessThan(Value("10"), Value(9.0)).IsBool());  // mixed: numeric
  EXPECT_FALSE(rt.LessThan(Value("10"), Value(9.0)).AsBool());
  EXPECT_TRUE(rt.LessThan(Value(1.0), Value("x")).IsUndefined());
  // A plain object's valueOf gives the object: the comparison is false.
  EXPECT_TRUE(rt.LessThan(Value(rt.NewObject()), Value(0.0)).IsBool());
  EXPECT_FALSE(rt.LessThan(Value(rt.NewObject()), Value(0.0)).AsBool());
}

TEST(Avm1Convert, Utf16RoundTripAndLoneSurrogates) {
  const std::string text = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x8B";  // a, ä, €, one astral character
  std::u16string u = vlm::avm1::ToUtf16(text);
  // The four UTF-8 sequences are 1, 2, 3 and 4 bytes long. The 4-byte one needs a surrogate pair,
  // so the five units are 1 + 1 + 1 + 2.
  ASSERT_EQ(u.size(), 5u);  // the astral character takes two units
  EXPECT_EQ(vlm::avm1::ToUtf8(u), text);
  // A lone high surrogate has no UTF-8 form, so ToUtf8 writes the three-byte replacement character
  // in its place.
  EXPECT_EQ(vlm::avm1::ToUtf8(std::u16string(1, char16_t(0xD801))), "\xEF\xBF\xBD");
}

TEST(Avm1Convert, CaseMappingKeepsTheOriginalsTables) {
  using vlm::avm1::ToLowerChar;
  using vlm::avm1::ToUpperChar;
  EXPECT_EQ(ToLowerChar(u'A'), u'a');
  EXPECT_EQ(ToLowerChar(u'\u00C4'), u'\u00E4');
  EXPECT_EQ(ToUpperChar(u'\u0451'), u'\u0401');
  // Some mappings are not one-to-one in both directions: U+0130 lowers to plain ASCII 'i', and
  // U+03C2 uppercases to U+03A2.
  EXPECT_EQ(ToLowerChar(u'\u0130'), u'i');
  EXPECT_EQ(ToUpperChar(u'\u03C2'), u'\u03A2');
  EXPECT_EQ(ToLowerChar(u'\u10A0'), u'\u10D0');
  EXPECT_EQ(ToUpperChar(u'\u10D0'), u'\u10D0');  // no capital in the original's tables
  EXPECT_EQ(ToUpperChar(u'1'), u'1');
  // FoldCase works on whole UTF-8 strings and lowers both the two-byte capital and the ASCII "B".
  EXPECT_EQ(vlm::avm1::FoldCase("\xC3\x84" "Bc"), "\xC3\xA4" "bc");
}

}  // namespace

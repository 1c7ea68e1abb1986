/*
 * Checks how a settings record is read and applied. A record is a list of text lines, and each
 * index holds one option. RecordingTarget turns every effect on the window into one readable
 * string. Walk runs WalkSettings for a 550 by 400 movie from given starting values and catches a
 * conversion error, so a test sees how far the walk got, which calls it made and the final values.
 * Other tests pin down line splitting, integer and colour conversion, the state reset, and the
 * separate readers for popup style and closing rule.
 */
#include "shell/settings_record.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "framework/errors.h"

namespace {

using Lines = std::vector<std::string>;
using Calls = std::vector<std::string>;

// Records every effect as one readable entry, in call order.
class RecordingTarget : public SettingsTarget {
 public:
  // Effects in call order; tests compare whole vectors, so both the order and the exact text of
  // each entry matter.
  Calls calls;

  void SwitchToSixteenBitsIfThirtyTwo() override { calls.push_back("SwitchToSixteenBitsIfThirtyTwo"); }
  void SetTransparentColorOn() override { calls.push_back("SetTransparentColorOn"); }
  void SetPlayerWMode(const std::string& m) override { calls.push_back("WMode=" + m); }
  void SetBorderStyle(FrameStyle s) override {
    // Indexed by the enum's integer value, so its order has to match FrameStyle; the FrameTokens
    // test maps BT1 to BT6 onto it in sequence.
    static const char* names[] = {"Single", "Sizeable", "Dialog", "ToolWindow", "SizeToolWindow", "None"};
    calls.push_back(std::string("BorderStyle=") + names[static_cast<int>(s)]);
  }
  void SetCaption(const std::string& t) override { calls.push_back("Caption=" + t); }
  void SetExitCaption(const std::string& t) override { calls.push_back("ExitCaption=" + t); }
  void SetApplicationTitle(const std::string& t) override { calls.push_back("Title=" + t); }
  void SetStayOnTop() override { calls.push_back("StayOnTop"); }
  void SetClientWidth(int32_t w) override { calls.push_back("ClientWidth=" + std::to_string(w)); }
  void SetClientHeight(int32_t h) override { calls.push_back("ClientHeight=" + std::to_string(h)); }
  void SetLeft(int32_t l) override { calls.push_back("Left=" + std::to_string(l)); }
  void EnableTimer2() override { calls.push_back("EnableTimer2"); }
  void SetHeight(int32_t h) override { calls.push_back("Height=" + std::to_string(h)); }
  void SetWidth(int32_t w) override { calls.push_back("Width=" + std::to_string(w)); }
  void SetPositionScreenCenter() override { calls.push_back("ScreenCenter"); }
  void SetPlayerQuality(const std::string& q) override { calls.push_back("Quality2=" + q); }
  void SetPlayerMenu(bool on) override { calls.push_back(std::string("Menu=") + (on ? "true" : "false")); }
  void SetAlphaBlend(bool on, int32_t v) override {
    calls.push_back(std::string("AlphaBlend=") + (on ? "true," : "false,") + std::to_string(v));
  }
  void SetPlayerBase(const std::string& b) override { calls.push_back("Base=" + b); }
  void SetPlayerScaleMode(int32_t m) override { calls.push_back("ScaleMode=" + std::to_string(m)); }
  void SetPanelColor(uint32_t c) override { calls.push_back("PanelColor=" + Hex(c)); }
  void SetPlayerBGColor(const std::string& c) override { calls.push_back("BGColor=" + c); }
  void SetTransparentColorValue(uint32_t c) override { calls.push_back("KeyColor=" + Hex(c)); }
  void SetTrayIcon(bool on) override { calls.push_back(std::string("TrayIcon=") + (on ? "true" : "false")); }
  void RemoveTaskbarButton() override { calls.push_back("RemoveTaskbarButton"); }
  void SetPlayerLoop(bool on) override { calls.push_back(std::string("Loop=") + (on ? "true" : "false")); }

 private:
  // Eight uppercase hex digits with zero padding, so 0x80FF reads 000080FF and black reads
  // 00000000.
  static std::string Hex(uint32_t c) {
    char b[16];
    std::snprintf(b, sizeof b, "%08X", c);
    return b;
  }
};

struct WalkResult {
  Calls calls;
  SettingsValues values;
  // Holds the exception text of the conversion that stopped the walk.
  std::string error;  // empty when the walk completed
};

// Walks `lines` for a 550 x 400 movie, starting from `start`.
WalkResult Walk(const Lines& lines, SettingsValues start = {}) {
  // Starts from the given values, because many record lines set a flag only when their token
  // matches and otherwise leave it as it was.
  WalkResult r;
  r.values = start;
  RecordingTarget target;
  try {
    // The two numbers are the movie's size; with FLA at index 4 they reappear as ClientWidth=550
    // and ClientHeight=400.
    WalkSettings(lines, r.values, target, 550, 400);
  } catch (const vcl::EConvertError& e) {
    r.error = e.what();
  }
  r.calls = target.calls;
  return r;
}

// A record as the packer writes it by default.
Lines SampleRecord() {
  // Thirty-four entries, indexes 0 to 33; With and resize work by index, so every index a test
  // names is a position in this list.
  return {"NO",  "BT1", "Show", "SOT0", "FLA", "600", "650",  "CEN",  "0",    "0",   "HI", "SM0",
          "LC2", "RC1", "ESC",  "TR0",  "125", "FI0", "10",   "FO0",  "10",   "NO",  "KAR0", "SCA0",
          "",    "",    "TRC0", "SIT0", "SIT0", "SC1", "",    "",     "LM0",  "No"};
}

// The sample record with some lines replaced.
Lines With(std::initializer_list<std::pair<int, std::string>> changes) {
  Lines l = SampleRecord();
  // Indexes must be below 34, because operator[] does no bounds check.
  for (const auto& [i, text] : changes) l[i] = text;
  return l;
}

bool Has(const Calls& calls, const std::string& call) {
  // Matches whole entries only, so "Menu" would not match "Menu=false".
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// CR, LF and CRLF each end a line, while LF followed by CR counts as two breaks. A final line end
// adds no empty entry, spaces are kept, and a NUL byte ends the text, dropping everything after
// it.
TEST(SettingsLines, SplitsOnEveryLineEnd) {
  const struct {
    std::string text;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\nc", {"a", "b", "c"}},
      {"a\n\rb", {"a", "", "b"}},  // LF then a lone CR: two breaks
      {"\r\n\r\n", {"", ""}},
      {"a\r\r\nb", {"a", "", "b"}},
      {" SOT1 \r\n", {" SOT1 "}},  // no trimming
      {std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}},
      {std::string("\0a", 2), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitSettingsLines(c.text), c.lines) << '"' << c.text << '"';
}

// Accepts an optional sign, leading spaces, decimal digits, or hex after $, x or 0x. Hex up to
// eight significant digits wraps into the signed 32-bit range, so $FFFFFFFF gives -1 and
// -$FFFFFFFF gives 1.
TEST(SettingsNumbers, StrToIntAcceptsThePlatformForms) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"0", 0},
      {"125", 125},
      {"007", 7},
      {"+5", 5},
      {"-3000", -3000},
      {"   42", 42},  // leading spaces are skipped
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"$FF", 255},
      {"$ff", 255},
      {"x1A", 26},
      {"X1a", 26},
      {"0x10", 16},
      {"0X10", 16},
      {"-$10", -16},
      {"+0x10", 16},
      {"$7FFFFFFF", INT32_MAX},
      {"$80000000", INT32_MIN},
      {"$FFFFFFFF", -1},
      {"-$FFFFFFFF", 1},
      {"$000000000FF", 255},  // leading zeros do not count towards the 8 digits
  };
  for (const auto& c : cases) EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
}

TEST(SettingsNumbers, StrToIntRejectsWithTheOriginalText) {
  // Every rejection raises EConvertError with the input quoted unchanged. Trailing spaces, tabs,
  // fractions, exponents, doubled signs, nine significant hex digits and decimal values outside
  // the 32-bit range are all rejected.
  for (const char* text : {"", " ", "-", "+", "$", "0x", "x", "-$", "12 ", "1 2", "\t5", "- 5", "+-5", "5-",
                           "1.5", "1e3", "abc", "12abc", "$G", "$-5", "0x-5", "$100000000", "2147483648",
                           "-2147483649", "4294967296", "99999999999", "--5"}) {
    try {
      StrToInt(text);
      ADD_FAILURE() << "no error for '" << text << "'";
    } catch (const vcl::EConvertError& e) {
      EXPECT_EQ(e.Message(), std::string("'") + text + "' is not a valid integer value");
    }
  }
}

// Characters 1-2, 3-4 and 5-6 are taken as pairs and joined in reverse order after $00, and the
// result is converted: #FF8000 gives $000080FF. Short lines give shorter or empty pieces, so an
// empty or one-character line converts $00 to 0.
TEST(SettingsColors, SlicesBlueGreenRedBehindDollarZeroZero) {
  const struct {
    const char* line;
    uint32_t color;
  } cases[] = {
      {"#FF8000", 0x000080FF},
      {"#102030", 0x00302010},
      {"x0a0B0c", 0x000C0B0A},  // the lead character is never read
      {"", 0},
      {"#", 0},
      {"#ABCDEF99", 0x00EFCDAB},  // characters after the seventh are ignored
      {"#12345", 0x00053412},     // $00 + "5" + "34" + "12"
      {"#1234", 0x00003412},      // $00 + "" + "34" + "12"
  };
  for (const auto& c : cases) EXPECT_EQ(SettingsColor(c.line), c.color) << c.line;
}

// Messages quote the joined text, not the line: "NO" supplies only "O" from characters 1-2, giving
// $00O, and a space inside the line stays in the joined text.
TEST(SettingsColors, ErrorShowsTheJoinedText) {
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"NO", "'$00O' is not a valid integer value"},
      {"#GG0000", "'$000000GG' is not a valid integer value"},
      {"#FF 000", "'$0000 0FF' is not a valid integer value"},
  };
  for (const auto& c : cases) {
    try {
      SettingsColor(c.line);
      ADD_FAILURE() << c.line;
    } catch (const vcl::EConvertError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

// The default record yields exactly these calls in this order. Tokens that are off add no call,
// while player properties such as base, scale mode and the colours are still set from their lines.
// Index 16 fills AlphaLevel even though TR0 leaves translucency off.
TEST(SettingsWalk, SampleRecordInTableOrder) {
  const WalkResult r = Walk(SampleRecord());
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.calls, (Calls{"BorderStyle=Single", "Caption=Show", "ExitCaption=Exit Show", "Title=Show",
                            "ClientWidth=550", "ClientHeight=400", "ScreenCenter", "Quality2=High", "Menu=false",
                            "Base=", "ScaleMode=0", "PanelColor=00000000", "BGColor=", "KeyColor=00000000",
                            "TrayIcon=false", "Loop=false"}));
  EXPECT_TRUE(r.values.DragByRightButton);
  EXPECT_FALSE(r.values.DragByLeftButton);
  EXPECT_EQ(r.values.AlphaLevel, 125);
  EXPECT_EQ(r.values.FadeInStep, 10);
  EXPECT_EQ(r.values.FadeOutStep, 10);
  EXPECT_FALSE(r.values.AlphaBlendOn || r.values.FadeInOn || r.values.FadeOutOn || r.values.StartMinimized ||
               r.values.MovieAtNativeSize || r.values.UseCustomPosition || r.values.PopupStyle);
}

// TBG at index 0 puts the colour-depth switch, transparency and transparent mode first. With MIN
// at index 4, Left=-3000 and EnableTimer2 follow the client size. SCA1 yields ScaleMode=2. The
// AlphaBlend call carries level 0, while AlphaLevel ends at 200 from $C8.
TEST(SettingsWalk, EveryOptionOn) {
  const WalkResult r = Walk({"TBG", "BT6", "Demo", "SOT1", "MIN", "1", "2", "CUS", "10", "20", "LO", "SM1",
                             "LC1", "RC3", "AF4", "TR1", "$C8", "FI1", "5", "FO1", "7", "C:\\Base", "KAR1",
                             "SCA1", "#102030", "#FF8000", "TRC0", "SIT1", "SIT1", "SC1", "", "", "LM1", "No"});
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.calls,
            (Calls{"SwitchToSixteenBitsIfThirtyTwo", "SetTransparentColorOn", "WMode=transparent",
                   "BorderStyle=None", "Caption=Demo", "ExitCaption=Exit Demo", "Title=Demo", "StayOnTop",
                   "ClientWidth=550", "ClientHeight=400", "Left=-3000", "EnableTimer2", "Quality2=Low",
                   "Menu=true", "AlphaBlend=true,0", "Base=C:\\Base", "ScaleMode=2", "PanelColor=00302010",
                   "BGColor=#FF8000", "KeyColor=000080FF", "TrayIcon=true", "RemoveTaskbarButton", "Loop=true"}));
  const SettingsValues& v = r.values;
  EXPECT_TRUE(v.StartMinimized && !v.StartMaximized && !v.CustomSize && v.UseCustomPosition);
  EXPECT_EQ(v.CustomTop, 10);
  EXPECT_EQ(v.CustomLeft, 20);
  EXPECT_TRUE(v.DragByLeftButton && !v.PlayerInputOff && !v.DragByRightButton && v.RightPressBlocked);
  EXPECT_TRUE(v.AlphaBlendOn && v.FadeInOn && v.FadeOutOn && v.MovieAtNativeSize);
  EXPECT_EQ(v.AlphaLevel, 200);
  EXPECT_EQ(v.FadeInStep, 5);
  EXPECT_EQ(v.FadeOutStep, 7);
  EXPECT_FALSE(v.PopupStyle) << "line 29 belongs to the creation parameters";
}

TEST(SettingsWalk, FrameTokens) {
  const std::pair<const char*, const char*> cases[] = {{"BT1", "BorderStyle=Single"},
                                                       {"BT2", "BorderStyle=Sizeable"},
                                                       {"BT3", "BorderStyle=Dialog"},
                                                       {"BT4", "BorderStyle=ToolWindow"},
                                                       {"BT5", "BorderStyle=SizeToolWindow"},
                                                       {"BT6", "BorderStyle=None"}};
  // Two-line records end the walk after the frame line, so at most the frame call can appear;
  // lowercase or out-of-range tokens produce none.
  for (const auto& [token, call] : cases) EXPECT_EQ(Walk({"NO", token}).calls, Calls{call}) << token;
  EXPECT_EQ(Walk({"NO", "bt1"}).calls, Calls{});
  EXPECT_EQ(Walk({"NO", "BT7"}).calls, Calls{});
}

TEST(SettingsWalk, TokensAreWholeLineAndCaseSensitive) {
  // "sit1" leaves the tray icon hidden and disabled; "SIT1 " is not "SIT1".
  EXPECT_TRUE(Has(Walk(With({{27, "sit1"}})).calls, "TrayIcon=false"));
  EXPECT_TRUE(Has(Walk(With({{27, "SIT1 "}})).calls, "TrayIcon=false"));
  EXPECT_FALSE(Has(Walk(With({{3, "sot1"}})).calls, "StayOnTop"));
  EXPECT_TRUE(Has(Walk(With({{10, "lo"}})).calls, "Quality2=High"));
  // "TBG" acts only in line 0.
  const WalkResult tbg = Walk(With({{1, "TBG"}, {15, "TBG"}, {25, "#000000"}}));
  EXPECT_FALSE(Has(tbg.calls, "SetTransparentColorOn"));
  EXPECT_FALSE(Has(tbg.calls, "SwitchToSixteenBitsIfThirtyTwo"));
}

TEST(SettingsWalk, MissingLinesChangeNothing) {
  // A record that ends after line 9 leaves the player's properties alone.
  Lines upTo9 = SampleRecord();
  // Keeps indexes 0 to 9; rfind(prefix, 0) returns 0 only when the call starts with that prefix.
  upTo9.resize(10);
  const WalkResult r = Walk(upTo9);
  EXPECT_EQ(r.error, "");
  for (const char* prefix : {"Quality2", "Menu", "Base", "ScaleMode", "Loop", "TrayIcon", "BGColor"})
    for (const auto& call : r.calls) EXPECT_NE(call.rfind(prefix, 0), 0u) << call;
  Lines upTo11 = SampleRecord();
  upTo11.resize(12);
  // Quality and menu come from indexes 10 and 11, so keeping index 11 is enough for both calls.
  EXPECT_TRUE(Has(Walk(upTo11).calls, "Quality2=High"));
  EXPECT_TRUE(Has(Walk(upTo11).calls, "Menu=false"));

  SettingsValues start;
  start.StartMaximized = start.DragByRightButton = start.MovieAtNativeSize = true;
  start.AlphaLevel = 77;
  // Three lines reach only index 2, so every value that later indexes set or clear keeps its
  // starting value.
  const WalkResult three = Walk({"NO", "BT1", "T"}, start);
  EXPECT_TRUE(three.values.StartMaximized) << "no line 4: StartMaximized keeps its value";
  EXPECT_TRUE(three.values.DragByRightButton);
  EXPECT_TRUE(three.values.MovieAtNativeSize);
  EXPECT_EQ(three.values.AlphaLevel, 77);
  EXPECT_TRUE(Walk({}).calls.empty());

  // Lines from 33 on are never acted on, whatever they hold.
  Lines longer = SampleRecord();
  // Extra entries that would act or fail at lower indexes are ignored at 34 and beyond.
  longer.insert(longer.end(), {"TBG", "SIT1", "not a number"});
  EXPECT_EQ(Walk(longer).calls, Walk(SampleRecord()).calls);
  EXPECT_EQ(Walk(longer).error, "");
}

TEST(SettingsWalk, WindowSizeLine) {
  SettingsValues maximized;
  maximized.StartMaximized = true;
  // Index 4 clears StartMaximized before it checks for MAX.
  EXPECT_FALSE(Walk(With({{4, "XYZ"}}), maximized).values.StartMaximized) << "line 4 clears it first";
  EXPECT_TRUE(Walk(With({{4, "MAX"}})).values.StartMaximized);

  // The design size: no size calls at all.
  const WalkResult design = Walk(With({{4, "NO"}}));
  for (const auto& call : design.calls) EXPECT_EQ(call.find("Width"), std::string::npos) << call;

  // FLA (and every value but CUS) never converts lines 5 and 6.
  for (const char* token : {"FLA", "MAX", "MIN", "NO"}) {
    const WalkResult r = Walk(With({{4, token}, {5, "tall"}, {6, ""}}));
    EXPECT_EQ(r.error, "") << token;
    EXPECT_FALSE(r.values.CustomSize);
  }

  // Index 5 feeds Height and index 6 feeds Width, with Height set first: $190 converts to 400, so
  // Width=400 directly follows Height=300.
  const WalkResult custom = Walk(With({{4, "CUS"}, {5, "300"}, {6, "$190"}}));
  EXPECT_TRUE(custom.values.CustomSize);
  EXPECT_EQ(custom.error, "");
  const auto at = std::find(custom.calls.begin(), custom.calls.end(), "Height=300");
  ASSERT_NE(at, custom.calls.end());
  EXPECT_EQ(*(at + 1), "Width=400");

  const WalkResult bad = Walk(With({{4, "CUS"}, {5, "300"}, {6, "wide"}}));
  EXPECT_EQ(bad.error, "'wide' is not a valid integer value");
  // Height was already set from index 5 when index 6 failed.
  EXPECT_EQ(bad.calls.back(), "Height=300") << "the walk ends at line 6";
}

TEST(SettingsWalk, NumberLinesAlwaysConvert) {
  // Lines 8, 9, 16, 18 and 20 convert whatever line 7 says.
  for (int line : {8, 9, 16, 18, 20}) {
    const WalkResult r = Walk(With({{line, ""}}));
    // Each of these indexes is converted even when its option is off, so an empty entry stops the
    // walk there.
    EXPECT_EQ(r.error, "'' is not a valid integer value") << line;
  }
  // An empty line 8 with "CEN": the centring happened, nothing after it did.
  const WalkResult r = Walk(With({{8, ""}}));
  EXPECT_EQ(r.calls.back(), "ScreenCenter");
  EXPECT_FALSE(Has(r.calls, "Quality2=High"));

  // CUS at index 7 stores both numbers ($20 gives 32) and skips the centring call.
  const WalkResult custom = Walk(With({{7, "CUS"}, {8, "-10"}, {9, "$20"}}));
  EXPECT_TRUE(custom.values.UseCustomPosition);
  EXPECT_EQ(custom.values.CustomTop, -10);
  EXPECT_EQ(custom.values.CustomLeft, 32);
  EXPECT_FALSE(Has(custom.calls, "ScreenCenter"));
}

TEST(SettingsWalk, MouseButtonLines) {
  SettingsValues allTrue;
  allTrue.DragByLeftButton = allTrue.PlayerInputOff = allTrue.DragByRightButton = allTrue.RightPressBlocked = true;
  const struct {
    const char* left;
    const char* right;
    SettingsValues start;
    bool dragLeft, inputOff, dragRight, blocked;
  } cases[] = {
      {"LC1", "RC1", {}, true, false, true, false},
      {"ALLOFF", "RC3", {}, false, true, false, true},
      {"ALLOFF", "RC2", allTrue, false, true, false, false},
      {"LC2", "rc1", allTrue, false, true, false, false},  // PlayerInputOff is never cleared here
      {"LC1 ", "", {}, false, false, false, false},
  };
  for (const auto& c : cases) {
    // Both lines are matched whole, so "LC1 " and an empty line leave every flag cleared.
    const SettingsValues v = Walk(With({{12, c.left}, {13, c.right}}), c.start).values;
    EXPECT_EQ(v.DragByLeftButton, c.dragLeft) << c.left;
    EXPECT_EQ(v.PlayerInputOff, c.inputOff) << c.left;
    EXPECT_EQ(v.DragByRightButton, c.dragRight) << c.right;
    EXPECT_EQ(v.RightPressBlocked, c.blocked) << c.right;
  }
}

TEST(SettingsWalk, NativeSizeOnlyForItsTwoTokens) {
  SettingsValues on;
  on.MovieAtNativeSize = true;
  EXPECT_TRUE(Walk(With({{23, "SCA1"}})).values.MovieAtNativeSize);
  EXPECT_FALSE(Walk(With({{23, "SCA0"}}), on).values.MovieAtNativeSize);
  // Only SCA0 and SCA1 change MovieAtNativeSize; any other token keeps its previous value.
  EXPECT_TRUE(Walk(With({{23, "SCA2"}}), on).values.MovieAtNativeSize) << "SCA2 leaves it as it was";
  EXPECT_FALSE(Walk(With({{23, "SCA2"}})).values.MovieAtNativeSize);
}

TEST(SettingsWalk, ColourLines) {
  // Line 24: "NO" keeps the design colour, empty gives black.
  for (const auto& call : Walk(With({{24, "NO"}})).calls) EXPECT_NE(call.rfind("PanelColor", 0), 0u);
  EXPECT_TRUE(Has(Walk(With({{24, ""}})).calls, "PanelColor=00000000"));
  const WalkResult badPanel = Walk(With({{24, "blue"}}));
  // "blue" splits into "lu", "e" and an empty piece, joined as $00elu. The failure ends the walk
  // before index 25.
  EXPECT_EQ(badPanel.error, "'$00elu' is not a valid integer value");
  EXPECT_FALSE(Has(badPanel.calls, "BGColor="));

  const WalkResult orange = Walk(With({{25, "#FF8000"}}));
  EXPECT_TRUE(Has(orange.calls, "BGColor=#FF8000"));
  EXPECT_TRUE(Has(orange.calls, "KeyColor=000080FF"));

  // Line 25 has no "NO": BGColor is set, then the conversion fails.
  const WalkResult no = Walk(With({{25, "NO"}}));
  EXPECT_EQ(no.error, "'$00O' is not a valid integer value");
  EXPECT_EQ(no.calls.back(), "BGColor=NO");
  EXPECT_FALSE(Has(no.calls, "TrayIcon=false"));
}

TEST(SettingsWalk, TranslucencyAndFades) {
  SettingsValues start;
  start.AlphaBlendOn = start.FadeInOn = start.FadeOutOn = true;
  // The starting flags are all true, so the result shows whether the off tokens clear them.
  const WalkResult off = Walk(SampleRecord(), start);
  EXPECT_TRUE(off.values.AlphaBlendOn && off.values.FadeInOn && off.values.FadeOutOn)
      << "TR0, FI0, FO0 do nothing, they do not clear";
  for (const auto& call : off.calls) EXPECT_NE(call.rfind("AlphaBlend", 0), 0u);
}

TEST(SettingsReset, OnlyTheCreationHandlersVariables) {
  SettingsValues v;
  v.StartMaximized = v.StartMinimized = v.CustomSize = v.UseCustomPosition = true;
  v.DragByLeftButton = v.PlayerInputOff = v.DragByRightButton = v.RightPressBlocked = true;
  v.AlphaBlendOn = v.FadeInOn = v.FadeOutOn = v.MovieAtNativeSize = v.PopupStyle = true;
  v.CustomTop = v.CustomLeft = v.AlphaLevel = v.FadeInStep = v.FadeOutStep = 9;
  ResetSettingsState(v);
  EXPECT_FALSE(v.CustomSize || v.UseCustomPosition || v.DragByLeftButton || v.DragByRightButton ||
               v.RightPressBlocked || v.MovieAtNativeSize || v.PlayerInputOff);
  EXPECT_TRUE(v.StartMaximized && v.StartMinimized && v.AlphaBlendOn && v.FadeInOn && v.FadeOutOn &&
              v.PopupStyle);
  // Each of the five numbers was 9, so a sum of 45 means the reset changed none of them.
  EXPECT_EQ(v.CustomTop + v.CustomLeft + v.AlphaLevel + v.FadeInStep + v.FadeOutStep, 45);
}

// Only an exact SC1 at index 29 gives true. A missing index 29 gives std::nullopt, so the caller
// keeps its current value.
TEST(SettingsReaders, PopupStyleFromLine29) {
  Lines l = SampleRecord();
  EXPECT_EQ(PopupStyleFromLines(l), true);
  l[29] = "SC0";
  EXPECT_EQ(PopupStyleFromLines(l), false);
  l[29] = "sc1";
  EXPECT_EQ(PopupStyleFromLines(l), false);
  l.resize(30);
  l[29] = "SC1";
  EXPECT_EQ(PopupStyleFromLines(l), true);
  l.resize(29);  // indexes 0 to 28: PopupStyle keeps its value
  EXPECT_EQ(PopupStyleFromLines(l), std::nullopt);
}

// Index 14 picks the rule: ESC, NOKE and AF4 map exactly, and any other text, or a missing line,
// gives Allow. For a close with the flag false, only ExitCommandOnly refuses. With the flag true,
// only Allow and Escape accept.
TEST(SettingsReaders, ClosingRuleAndItsVerdicts) {
  const struct {
    const char* line14;  // nullptr: a record with no line 14
    CloseRule rule;
    bool otherClose, escOrCommand;
  } cases[] = {
      {"ESC", CloseRule::Escape, true, true},
      {"NOKE", CloseRule::NoEscape, true, false},
      {"AF4", CloseRule::ExitCommandOnly, false, false},
      {"esc", CloseRule::Allow, true, true},
      {"", CloseRule::Allow, true, true},
      {nullptr, CloseRule::Allow, true, true},
  };
  for (const auto& c : cases) {
    Lines l = SampleRecord();
    if (c.line14) l[14] = c.line14;
    else l.resize(14);
    const CloseRule rule = ClosingRuleFromLines(l);
    EXPECT_EQ(rule, c.rule) << (c.line14 ? c.line14 : "(none)");
    EXPECT_EQ(CloseAllowedByRule(rule, false), c.otherClose) << (c.line14 ? c.line14 : "(none)");
    EXPECT_EQ(CloseAllowedByRule(rule, true), c.escOrCommand) << (c.line14 ? c.line14 : "(none)");
  }
}

}  // namespace

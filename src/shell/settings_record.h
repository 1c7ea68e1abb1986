#pragma once
// The settings record: 34 positional text lines stored in the executable as
// the resource INIRES. A line's index, not a key, says what it sets, and a
// line matches a token only when it equals the token whole and with the same
// letter case ("sot1" and "SOT1 " are not "SOT1").
//
// Three readers use the record, each loading it afresh: the creation
// parameters (line 29, PopupStyleFromLines), the creation handler (lines 0 to
// 25, 27, 28 and 32, WalkSettings) and the close query (line 14,
// ClosingRuleFromLines). This file holds what they decide; the window, player
// and tray effects are carried out by a SettingsTarget, which the Win32 side
// implements on the real components and the tests implement as a recorder.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The record's lines. A CR LF pair, a lone CR or a lone LF ends a line; a
// break at the very end adds no empty line; a NUL byte ends the text. Lines
// are kept as they are (no trimming), and an empty line is a line.
std::vector<std::string> SplitSettingsLines(const std::string& text);

// The platform's string-to-integer conversion, with its rules:
//   - leading spaces (' ' only, not tabs) are skipped;
//   - then an optional '+' or '-';
//   - then decimal digits, or hexadecimal digits (either case) after one of
//     the prefixes "$", "x", "X", "0x" or "0X";
//   - nothing may follow the digits, trailing spaces included;
//   - decimal must lie in -2147483648..2147483647;
//   - hexadecimal takes up to 8 significant digits (leading zeros are free)
//     as a 32-bit pattern, so "$FFFFFFFF" is -1; a '-' negates the pattern
//     ("-$10" is -16, "-$FFFFFFFF" is 1);
//   - a NUL byte ends the text, as in the zero-terminated scan it mirrors.
// Anything else, the empty text and a lone sign or prefix included, throws
// vcl::EConvertError "'<s>' is not a valid integer value" with s unchanged.
int32_t StrToInt(const std::string& s);

// A colour line (24, 25): a lead character, then RRGGBB. The two-character
// slices at the 1-based positions 6, 4 and 2 (blue, green, red; shorter or
// empty past the end of the line) are joined behind "$00" and converted with
// StrToInt, giving the Windows colour 0x00BBGGRR. "#FF8000" gives 0x000080FF,
// "" gives 0; "NO" fails with the joined text: "'$00O' is not a valid
// integer value".
uint32_t SettingsColor(const std::string& line);

// The settings-derived state: the one definition of the values the settings
// record gives the program, all false or 0 at program start. The main
// window's unit holds the program's single instance (`Settings`, see
// shell/globals.h); the walk below is the one place that writes it from the
// record, and the handlers read and clear the fields by these names.
struct SettingsValues {
  bool StartMaximized = false;     // line 4 "MAX"; cleared by the first activation
  bool StartMinimized = false;     // line 4 "MIN"; cleared by the application's activation
  bool CustomSize = false;         // line 4 "CUS": lines 5 and 6 apply
  bool UseCustomPosition = false;  // line 7 "CUS"
  int32_t CustomTop = 0;           // line 8
  int32_t CustomLeft = 0;          // line 9
  bool DragByLeftButton = false;   // line 12 "LC1"
  bool PlayerInputOff = false;     // line 12 "ALLOFF"
  bool DragByRightButton = false;  // line 13 "RC1"
  bool RightPressBlocked = false;  // line 13 "RC3"
  bool AlphaBlendOn = false;       // line 15 "TR1"
  int32_t AlphaLevel = 0;          // line 16
  bool FadeInOn = false;           // line 17 "FI1"
  int32_t FadeInStep = 0;          // line 18
  bool FadeOutOn = false;          // line 19 "FO1"
  int32_t FadeOutStep = 0;         // line 20
  bool MovieAtNativeSize = false;  // line 23 "SCA1" / "SCA0"
  bool PopupStyle = false;         // line 29 "SC1" (creation parameters only, from PopupStyleFromLines)
};

// The window frame of line 1, named after the window framework's border styles.
enum class FrameStyle { Single, Sizeable, Dialog, ToolWindow, SizeToolWindow, None };

// What the creation handler's walk does to the window, the player and the
// tray, one call per effect, in the order the lines ask for them.
class SettingsTarget {
 public:
  virtual ~SettingsTarget() = default;
  // Line 0 "TBG": at exactly 32 bits per pixel, switch the display to 16 bits
  // at the current screen size (never switched back); other depths untouched.
  virtual void SwitchToSixteenBitsIfThirtyTwo() = 0;
  // Line 0 "TBG": the window's colour key on (TransparentColor true).
  virtual void SetTransparentColorOn() = 0;
  // Line 0 "TBG": the player's WMode ("transparent").
  virtual void SetPlayerWMode(const std::string& mode) = 0;
  // Line 1: the window's BorderStyle.
  virtual void SetBorderStyle(FrameStyle style) = 0;
  // Line 2, first: the window's caption.
  virtual void SetCaption(const std::string& text) = 0;
  // Line 2, second: the caption of the tray menu item Exit1 ("Exit " + title).
  virtual void SetExitCaption(const std::string& text) = 0;
  // Line 2, third: the application title (the taskbar button's text).
  virtual void SetApplicationTitle(const std::string& text) = 0;
  // Line 3 "SOT1": FormStyle becomes stay-on-top.
  virtual void SetStayOnTop() = 0;
  // Line 4 "FLA"/"MIN": ClientWidth (called before SetClientHeight).
  virtual void SetClientWidth(int32_t width) = 0;
  // Line 4 "FLA"/"MIN": ClientHeight.
  virtual void SetClientHeight(int32_t height) = 0;
  // Line 4 "MIN": the window's Left (-3000, out of sight).
  virtual void SetLeft(int32_t left) = 0;
  // Line 4 "MIN": Timer2 (100 ms) enabled.
  virtual void EnableTimer2() = 0;
  // Line 5 with "CUS": the window's outer Height.
  virtual void SetHeight(int32_t height) = 0;
  // Line 6 with "CUS": the window's outer Width.
  virtual void SetWidth(int32_t width) = 0;
  // Line 7 "CEN": Position becomes screen-centre.
  virtual void SetPositionScreenCenter() = 0;
  // Line 10: the player's Quality2, "Low" or "High".
  virtual void SetPlayerQuality(const std::string& quality) = 0;
  // Line 11: the player's Menu.
  virtual void SetPlayerMenu(bool on) = 0;
  // Line 15 "TR1": the window's AlphaBlend and AlphaBlendValue (true, 0).
  virtual void SetAlphaBlend(bool on, int32_t value) = 0;
  // Line 21: the player's Base ("" for "NO").
  virtual void SetPlayerBase(const std::string& base) = 0;
  // Line 22: the player's ScaleMode, 2 (exact fit) or 0 (show all).
  virtual void SetPlayerScaleMode(int32_t mode) = 0;
  // Line 24 unless "NO": Panel2's Color, 0x00BBGGRR.
  virtual void SetPanelColor(uint32_t color) = 0;
  // Line 25, first: the player's BGColor, the line unchanged.
  virtual void SetPlayerBGColor(const std::string& color) = 0;
  // Line 25, second: the window's TransparentColorValue, 0x00BBGGRR.
  virtual void SetTransparentColorValue(uint32_t color) = 0;
  // Line 27: true takes the window's icon, IconVisible and Enabled true;
  // false makes IconVisible and Enabled false.
  virtual void SetTrayIcon(bool visibleAndEnabled) = 0;
  // Line 28 "SIT1": hide the application window, add WS_EX_TOOLWINDOW to its
  // extended style, show it again, which takes its taskbar button away.
  virtual void RemoveTaskbarButton() = 0;
  // Line 32: the player's Loop.
  virtual void SetPlayerLoop(bool on) = 0;
};

// A target that does nothing, for callers that want only the values (the
// fuzz target) or only a few of the effects (override those).
class NullSettingsTarget : public SettingsTarget {
 public:
  void SwitchToSixteenBitsIfThirtyTwo() override {}
  void SetTransparentColorOn() override {}
  void SetPlayerWMode(const std::string&) override {}
  void SetBorderStyle(FrameStyle) override {}
  void SetCaption(const std::string&) override {}
  void SetExitCaption(const std::string&) override {}
  void SetApplicationTitle(const std::string&) override {}
  void SetStayOnTop() override {}
  void SetClientWidth(int32_t) override {}
  void SetClientHeight(int32_t) override {}
  void SetLeft(int32_t) override {}
  void EnableTimer2() override {}
  void SetHeight(int32_t) override {}
  void SetWidth(int32_t) override {}
  void SetPositionScreenCenter() override {}
  void SetPlayerQuality(const std::string&) override {}
  void SetPlayerMenu(bool) override {}
  void SetAlphaBlend(bool, int32_t) override {}
  void SetPlayerBase(const std::string&) override {}
  void SetPlayerScaleMode(int32_t) override {}
  void SetPanelColor(uint32_t) override {}
  void SetPlayerBGColor(const std::string&) override {}
  void SetTransparentColorValue(uint32_t) override {}
  void SetTrayIcon(bool) override {}
  void RemoveTaskbarButton() override {}
  void SetPlayerLoop(bool) override {}
};

// The creation handler's resets before the walk: CustomSize,
// UseCustomPosition, DragByLeftButton, DragByRightButton, RightPressBlocked,
// MovieAtNativeSize and PlayerInputOff become false. Nothing else is touched.
void ResetSettingsState(SettingsValues& st);

// The effect of line `index` of the creation handler's walk. Indexes 14, 26,
// 29, 30, 31 and anything outside 0..32 do nothing. Conversions throw
// vcl::EConvertError: lines 8, 9, 16, 18 and 20 always, 5 and 6 only with
// CustomSize, 24 unless "NO", 25 always (after BGColor has been set). What a
// line sets before its conversion fails stays set.
void ApplySettingsLine(int index, const std::string& line, SettingsValues& st, SettingsTarget& target,
                       int32_t movieWidth, int32_t movieHeight);

// The walk: lines 0 to 32 in index order, each in full before the next. A line
// the record lacks is never visited; lines from 33 on are ignored. A
// conversion error ends the walk at its line and propagates.
void WalkSettings(const std::vector<std::string>& lines, SettingsValues& st, SettingsTarget& target,
                  int32_t movieWidth, int32_t movieHeight);

// Line 29 for the creation parameters: true for "SC1", false for any other
// text, nothing when the record has no line 29 (PopupStyle keeps its value).
std::optional<bool> PopupStyleFromLines(const std::vector<std::string>& lines);

// Line 14, the closing rule of the close query.
enum class CloseRule {
  Escape,           // "ESC": every close allowed, the Escape key's included
  NoEscape,         // "NOKE": a close from the Escape key (or exit command) refused here
  ExitCommandOnly,  // "AF4": every close refused here; only the exit command overrides
  Allow,            // any other text, or no line 14: every close allowed
};
CloseRule ClosingRuleFromLines(const std::vector<std::string>& lines);

// The close query's four tests on line 14, starting from CanClose true:
// ESC with closeByEscOrCommand allows, NOKE allows, NOKE with
// closeByEscOrCommand refuses, AF4 refuses. The exit command's forced allow
// comes after this, in the close query itself.
bool CloseAllowedByRule(CloseRule rule, bool closeByEscOrCommand);

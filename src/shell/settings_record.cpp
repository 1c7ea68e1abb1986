#include "shell/settings_record.h"

#include <algorithm>

#include "framework/errors.h"

std::vector<std::string> SplitSettingsLines(const std::string& text) {
  std::vector<std::string> lines;
  const size_t end = std::min(text.find('\0'), text.size());
  size_t start = 0;
  size_t i = 0;
  while (i < end) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(text.substr(start, i - start));
      i += (c == '\r' && i + 1 < end && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < end) lines.push_back(text.substr(start, end - start));
  return lines;
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int32_t StrToInt(const std::string& s) {
  const auto fail = [&]() -> int32_t { throw vcl::EConvertError::NotInteger(s); };
  // The scan stops at a NUL byte the way the zero-terminated original does.
  const size_t n = std::min(s.find('\0'), s.size());
  size_t i = 0;
  while (i < n && s[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (s[i] == '-' || s[i] == '+')) {
    negative = s[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < n && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i >= n) return fail();  // empty, or a sign or prefix with no digits

  if (hex) {
    uint32_t value = 0;
    for (; i < n; ++i) {
      const int d = HexDigit(s[i]);
      if (d < 0) return fail();
      if (value > 0x0FFFFFFFu) return fail();  // a ninth significant digit
      value = value << 4 | static_cast<uint32_t>(d);
    }
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
  }

  // Decimal: the magnitude may reach 2^31 only when negative.
  const uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
  uint32_t value = 0;
  for (; i < n; ++i) {
    if (s[i] < '0' || s[i] > '9') return fail();
    const uint32_t d = static_cast<uint32_t>(s[i] - '0');
    if (value > (limit - d) / 10) return fail();
    value = value * 10 + d;
  }
  return static_cast<int32_t>(negative ? 0u - value : value);
}

uint32_t SettingsColor(const std::string& line) {
  // Copy(line, pos, 2) with 1-based pos: empty past the end, shorter at it.
  const auto slice = [&](size_t pos) { return pos - 1 < line.size() ? line.substr(pos - 1, 2) : std::string(); };
  return static_cast<uint32_t>(StrToInt("$00" + slice(6) + slice(4) + slice(2)));
}

void ResetSettingsState(SettingsValues& st) {
  st.CustomSize = false;
  st.UseCustomPosition = false;
  st.DragByLeftButton = false;
  st.DragByRightButton = false;
  st.RightPressBlocked = false;
  st.MovieAtNativeSize = false;
  st.PlayerInputOff = false;
}

void ApplySettingsLine(int index, const std::string& line, SettingsValues& st, SettingsTarget& target,
                       int32_t movieWidth, int32_t movieHeight) {
  switch (index) {
    case 0:
      if (line == "TBG") {
        target.SwitchToSixteenBitsIfThirtyTwo();
        target.SetTransparentColorOn();
        target.SetPlayerWMode("transparent");
      }
      break;
    case 1: {
      static const struct {
        const char* token;
        FrameStyle style;
      } frames[] = {{"BT1", FrameStyle::Single},     {"BT2", FrameStyle::Sizeable},
                    {"BT3", FrameStyle::Dialog},     {"BT4", FrameStyle::ToolWindow},
                    {"BT5", FrameStyle::SizeToolWindow}, {"BT6", FrameStyle::None}};
      for (const auto& f : frames)
        if (line == f.token) target.SetBorderStyle(f.style);
      break;
    }
    case 2:
      target.SetCaption(line);
      target.SetExitCaption("Exit " + line);
      target.SetApplicationTitle(line);
      break;
    case 3:
      if (line == "SOT1") target.SetStayOnTop();
      break;
    case 4:
      st.StartMaximized = false;
      if (line == "MAX") {
        st.StartMaximized = true;
      } else if (line == "MIN") {
        target.SetClientWidth(movieWidth);
        target.SetClientHeight(movieHeight);
        target.SetLeft(-3000);
        st.StartMinimized = true;
        target.EnableTimer2();
      } else if (line == "FLA") {
        target.SetClientWidth(movieWidth);
        target.SetClientHeight(movieHeight);
      } else if (line == "CUS") {
        st.CustomSize = true;
      }
      break;
    case 5:
      if (st.CustomSize) target.SetHeight(StrToInt(line));
      break;
    case 6:
      if (st.CustomSize) target.SetWidth(StrToInt(line));
      break;
    case 7:
      if (line == "CEN") target.SetPositionScreenCenter();
      else if (line == "CUS") st.UseCustomPosition = true;
      break;
    case 8:
      st.CustomTop = StrToInt(line);
      break;
    case 9:
      st.CustomLeft = StrToInt(line);
      break;
    case 10:
      target.SetPlayerQuality(line == "LO" ? "Low" : "High");
      break;
    case 11:
      target.SetPlayerMenu(line == "SM1");
      break;
    case 12:
      // PlayerInputOff is only ever raised here; the reset clears it.
      if (line == "ALLOFF") st.PlayerInputOff = true;
      st.DragByLeftButton = line == "LC1";
      break;
    case 13:
      st.DragByRightButton = line == "RC1";
      st.RightPressBlocked = line == "RC3";
      break;
    case 15:
      if (line == "TR1") {
        st.AlphaBlendOn = true;
        // Fully transparent until the first activation fades it in.
        target.SetAlphaBlend(true, 0);
      }
      break;
    case 16:
      st.AlphaLevel = StrToInt(line);
      break;
    case 17:
      if (line == "FI1") st.FadeInOn = true;
      break;
    case 18:
      st.FadeInStep = StrToInt(line);
      break;
    case 19:
      if (line == "FO1") st.FadeOutOn = true;
      break;
    case 20:
      st.FadeOutStep = StrToInt(line);
      break;
    case 21:
      target.SetPlayerBase(line == "NO" ? std::string() : line);
      break;
    case 22:
      target.SetPlayerScaleMode(line == "KAR1" ? 2 : 0);
      break;
    case 23:
      if (line == "SCA1") st.MovieAtNativeSize = true;
      else if (line == "SCA0") st.MovieAtNativeSize = false;
      break;
    case 24:
      if (line != "NO") target.SetPanelColor(SettingsColor(line));
      break;
    case 25:
      target.SetPlayerBGColor(line);
      target.SetTransparentColorValue(SettingsColor(line));
      break;
    case 27:
      target.SetTrayIcon(line == "SIT1");
      break;
    case 28:
      if (line == "SIT1") target.RemoveTaskbarButton();
      break;
    case 32:
      target.SetPlayerLoop(line == "LM1");
      break;
    default:
      break;  // 14 (close query), 26, 29 (creation parameters), 30, 31, 33+
  }
}

void WalkSettings(const std::vector<std::string>& lines, SettingsValues& st, SettingsTarget& target,
                  int32_t movieWidth, int32_t movieHeight) {
  const size_t count = std::min<size_t>(lines.size(), 33);
  for (size_t i = 0; i < count; ++i)
    ApplySettingsLine(static_cast<int>(i), lines[i], st, target, movieWidth, movieHeight);
}

std::optional<bool> PopupStyleFromLines(const std::vector<std::string>& lines) {
  if (lines.size() <= 29) return std::nullopt;
  return lines[29] == "SC1";
}

CloseRule ClosingRuleFromLines(const std::vector<std::string>& lines) {
  if (lines.size() <= 14) return CloseRule::Allow;
  const std::string& line = lines[14];
  if (line == "ESC") return CloseRule::Escape;
  if (line == "NOKE") return CloseRule::NoEscape;
  if (line == "AF4") return CloseRule::ExitCommandOnly;
  return CloseRule::Allow;
}

bool CloseAllowedByRule(CloseRule rule, bool closeByEscOrCommand) {
  // Of the four tests only the refusals change the starting value: "ESC" and
  // "NOKE" allow what is already allowed.
  switch (rule) {
    case CloseRule::NoEscape:
      return !closeByEscOrCommand;
    case CloseRule::ExitCommandOnly:
      return false;
    case CloseRule::Escape:
    case CloseRule::Allow:
      break;
  }
  return true;
}

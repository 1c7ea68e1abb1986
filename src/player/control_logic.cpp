/*
 * Window-free arithmetic for the player control: background colour text, frame timer period and
 * frames due per tick.
 */
#include "player/control_logic.h"

#include <cmath>

namespace {

int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

}  // namespace

std::optional<uint32_t> ParseBackgroundColor(const std::wstring& text) {
  // One leading '#' is dropped, so "#12ab9F" gives 0x12AB9F.
  const std::wstring hex = !text.empty() && text[0] == L'#' ? text.substr(1) : text;
  if (hex.size() != 6) return std::nullopt;
  uint32_t v = 0;
  for (wchar_t c : hex) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  return v;
}

double PlaybackRate(double movieRate) { return movieRate > 0 ? movieRate : 12.0; }

unsigned FrameTimerMs(double rate) {
  // 12 fps gives 1000 / 12 = 83.3, rounded to 83. Rates above 2000 round to 0 and are clamped to
  // 1.
  const long ms = std::lround(1000.0 / rate);
  return ms < 1 ? 1u : static_cast<unsigned>(ms);
}

FramesDue DueFrames(double elapsedSeconds, double rate, long long framesDone) {
  FramesDue d;
  // 0.5 s at 12 fps with 3 done gives 6 + 1 - 3 = 4 to run. 1 s with 3 done gives 10, so 9 are
  // skipped and 1 runs.
  const long long due = static_cast<long long>(elapsedSeconds * rate) + 1 - framesDone;
  if (due <= 0) return d;
  if (due > kMaxCatchUpFrames) {
    d.skipped = due - 1;
    d.run = 1;
  } else {
    d.run = due;
  }
  return d;
}

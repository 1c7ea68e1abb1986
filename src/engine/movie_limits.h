#pragma once
// Limits the original player puts on what a movie may ask for, kept in one
// place so that every part of the engine applies the same numbers (see
// docs/engine.md, Limits).
#include <cstdint>

namespace vlm::engine::limits {

// --- Scripts. A movie's ScriptLimits tag may set both; 0 keeps the default.
constexpr int kDefaultRecursionDepth = 256;       // nested function calls
constexpr int kDefaultScriptTimeoutSeconds = 15;  // wall clock of one frame's scripts
// The deepest recursion a movie may ask for: every level of script calls
// takes a few kilobytes of the machine's stack (several times that in a
// sanitizer build), and 512 levels stay well inside the 8 MB of a Linux
// thread and the Win32 program's 16 MB.
constexpr int kMaxRecursionDepth = 512;

// --- Bitmaps (BitmapData and decoded images). Movies of version 10 and
// later may make bitmaps of up to 8191 pixels a side and 16,777,215 pixels
// in all; earlier ones up to 2880 pixels a side.
constexpr int kMaxBitmapSideV10 = 8191;
constexpr int64_t kMaxBitmapPixelsV10 = 16'777'215;
constexpr int kMaxBitmapSideBeforeV10 = 2880;

// True when a bitmap of width x height pixels may exist in a movie of the
// given version (both sides at least 1).
constexpr bool BitmapSizeAllowed(int swfVersion, int64_t width, int64_t height) {
  if (width < 1 || height < 1) return false;
  if (swfVersion >= 10)
    return width <= kMaxBitmapSideV10 && height <= kMaxBitmapSideV10 && width * height <= kMaxBitmapPixelsV10;
  return width <= kMaxBitmapSideBeforeV10 && height <= kMaxBitmapSideBeforeV10;
}

}  // namespace vlm::engine::limits

#pragma once
// Decisions the player control makes that need no window: which background
// colour a BGColor text asks for, how many frames a timer tick must run, and
// the words of the question about a slow script.
#include <cstdint>
#include <optional>
#include <string>

// "RRGGBB" or "#RRGGBB" (hex digits of either case) as 0xRRGGBB; nullopt for
// any other text, which keeps the movie's own colour.
std::optional<uint32_t> ParseBackgroundColor(const std::wstring& text);

// The rate a movie plays at: its own, or 12 frames a second when the header
// gives none.
double PlaybackRate(double movieRate);

// The frame timer's period in milliseconds for a rate, at least 1.
unsigned FrameTimerMs(double rate);

// At most this many frames run for one timer tick; a larger backlog is
// dropped.
constexpr long long kMaxCatchUpFrames = 4;

struct FramesDue {
  long long run = 0;      // frames to run now
  long long skipped = 0;  // frames given up: count them as done without running
};

// The frames due `elapsedSeconds` after the clock started at `rate` frames a
// second, when `framesDone` have run: frame n is due from n / rate seconds
// (the first at once). When the thread was blocked and more than
// kMaxCatchUpFrames are due, only one runs and the rest are skipped, instead
// of racing through them.
FramesDue DueFrames(double elapsedSeconds, double rate, long long framesDone);

// Asked when a movie's scripts have run past their time limit: Yes stops
// them (the movie plays on from the next frame), No lets them run for
// another period of the same length.
constexpr const char kSlowScriptQuestion[] =
    "This movie's scripts have been running for a long time, and the program does not respond while they "
    "run.\n\nStop the scripts now? Choose No to let them run on for a while.";

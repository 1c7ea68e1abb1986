#pragma once
// Reading typed values out of a directive's arguments.
//
// Args hands out a directive's positional arguments and key=value options one
// by one and remembers which were used, so Finish() can reject anything left
// over: a misspelt option is an error, never silently ignored.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "source.h"
#include "swf_writer.h"

namespace swfasm {

// Throws SourceError for the given line; every value parser reports through it.
[[noreturn]] void Fail(int line, const std::string& message);

// Integer: decimal or 0x hex, optional leading '-'; must lie in [lo, hi].
int64_t ParseInteger(const std::string& text, int64_t lo, int64_t hi, int line,
                     const std::string& what);
// A length in pixels ("12", "12.5", "12px") or twips ("250tw"), returned in
// twips. Pixel values must come to a whole number of twips (steps of 0.05).
int64_t ParseLength(const std::string& text, int line, const std::string& what);
// A decimal number scaled by `unit` and rounded to the nearest integer:
// ParseFixed("12.5", 256) == 3200 (8.8 fixed), ParseFixed("0.5", 65536) ==
// 32768 (16.16 fixed).
int64_t ParseFixed(const std::string& text, int64_t unit, int line, const std::string& what);
// A decimal number times numerator / denominator, rounded half away from
// zero: a percentage as 8.8 fixed point is ParseScaled("50", 256, 100) == 128.
int64_t ParseScaled(const std::string& text, int64_t numerator, int64_t denominator, int line,
                    const std::string& what);
// true or 1, false or 0.
bool ParseBool(const Token& t, int line, const std::string& what);
// #RRGGBB, or #RRGGBBAA when alpha is allowed. Alpha defaults to 255.
Rgba ParseColour(const std::string& text, bool allowAlpha, int line);
// Byte list: hex words with an even number of digits ("0a", "00ff10") and
// strings (their bytes, no terminator), in order.
void AppendByteTokens(const std::vector<Token>& tokens, size_t from, Bytes& out, int line);

class Args {
 public:
  explicit Args(const Directive& d);

  int Line() const { return d_.line; }
  const std::string& Keyword() const { return d_.keyword; }
  size_t PositionalCount() const { return positional_.size(); }
  // The i-th positional argument (a token without key=); fails if missing.
  const Token& Positional(size_t i, const std::string& what);
  bool HasPositional(size_t i) const { return i < positional_.size(); }
  // The positional tokens from i on that are not yet used; marks them used.
  std::vector<Token> RestPositional(size_t i);
  // True when a not-yet-used positional bare word equals `word` (a flag such
  // as "long" or "move"); marks it used. Take a name argument before asking
  // for flags, so a name that happens to equal a flag stays a name.
  bool Flag(const std::string& word);
  // The value of key=value, if given.
  std::optional<Token> Option(const std::string& key);
  // Fails on any argument not taken, and on a block if none is allowed.
  void Finish(bool blockAllowed = false);

 private:
  const Directive& d_;
  std::vector<Token> positional_;
  std::vector<bool> positionalUsed_;
  std::vector<Token> options_;
  std::vector<bool> optionUsed_;
};

}  // namespace swfasm

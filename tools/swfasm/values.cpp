#include "values.h"

#include <cctype>

namespace swfasm {

void Fail(int line, const std::string& message) { throw SourceError(line, message); }

namespace {

bool AllDigits(const std::string& s, size_t from, size_t to, bool hex) {
  if (from >= to) return false;
  for (size_t i = from; i < to; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (hex ? !std::isxdigit(c) : !std::isdigit(c)) return false;
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

// A decimal written as digits with an optional fraction, held exactly as
// numerator / 10^decimals.
struct Decimal {
  __int128 numerator = 0;
  int decimals = 0;
};

bool ParseDecimal(const std::string& text, Decimal& out) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  size_t dot = text.find('.', i);
  size_t intEnd = dot == std::string::npos ? text.size() : dot;
  bool hasInt = intEnd > i;
  if (hasInt && !AllDigits(text, i, intEnd, false)) return false;
  bool hasFrac = dot != std::string::npos && dot + 1 < text.size();
  if (dot != std::string::npos && hasFrac && !AllDigits(text, dot + 1, text.size(), false))
    return false;
  if (!hasInt && !hasFrac) return false;
  if (text.size() - i > 30) return false;  // keeps the numerator far from overflow
  __int128 n = 0;
  for (size_t k = i; k < intEnd; ++k) n = n * 10 + (text[k] - '0');
  int decimals = 0;
  if (hasFrac) {
    for (size_t k = dot + 1; k < text.size(); ++k, ++decimals) n = n * 10 + (text[k] - '0');
  }
  out.numerator = negative ? -n : n;
  out.decimals = decimals;
  return true;
}

__int128 Pow10(int n) {
  __int128 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

bool EndsWith(const std::string& s, const char* suffix) {
  std::string_view v(suffix);
  return s.size() >= v.size() && s.compare(s.size() - v.size(), v.size(), v) == 0;
}

}  // namespace

int64_t ParseInteger(const std::string& text, int64_t lo, int64_t hi, int line,
                     const std::string& what) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  bool hex = text.size() > i + 1 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X');
  if (hex) i += 2;
  if (!AllDigits(text, i, text.size(), hex) || text.size() - i > (hex ? 15u : 18u))
    Fail(line, what + " must be an integer, not '" + text + "'");
  int64_t v = 0;
  for (size_t k = i; k < text.size(); ++k) v = v * (hex ? 16 : 10) + HexDigit(text[k]);
  if (negative) v = -v;
  if (v < lo || v > hi)
    Fail(line, what + " " + text + " is out of range " + std::to_string(lo) + ".." +
                   std::to_string(hi));
  return v;
}

int64_t ParseLength(const std::string& text, int line, const std::string& what) {
  constexpr int64_t kLimit = (int64_t{1} << 30) - 1;  // fits every twips field we write
  if (EndsWith(text, "tw")) {
    return ParseInteger(text.substr(0, text.size() - 2), -kLimit, kLimit, line, what + " in twips");
  }
  std::string number = EndsWith(text, "px") ? text.substr(0, text.size() - 2) : text;
  Decimal d;
  if (!ParseDecimal(number, d))
    Fail(line, what + " must be a length like 12, 12.5, 12px or 240tw, not '" + text + "'");
  __int128 scaled = d.numerator * 20;
  __int128 div = Pow10(d.decimals);
  if (scaled % div != 0)
    Fail(line, what + " " + text + " is not a whole number of twips (1/20 pixel); write it in tw");
  __int128 twips = scaled / div;
  if (twips < -kLimit || twips > kLimit) Fail(line, what + " " + text + " is too large");
  return static_cast<int64_t>(twips);
}

int64_t ParseFixed(const std::string& text, int64_t unit, int line, const std::string& what) {
  return ParseScaled(text, unit, 1, line, what);
}

int64_t ParseScaled(const std::string& text, int64_t numerator, int64_t denominator, int line,
                    const std::string& what) {
  Decimal d;
  if (!ParseDecimal(text, d)) Fail(line, what + " must be a number, not '" + text + "'");
  __int128 div = Pow10(d.decimals) * denominator;
  __int128 scaled = d.numerator * numerator;
  // Round half away from zero.
  __int128 half = div / 2;
  __int128 q = scaled >= 0 ? (scaled + half) / div : (scaled - half) / div;
  if (q > (int64_t{1} << 40) || q < -(int64_t{1} << 40)) Fail(line, what + " " + text + " is too large");
  return static_cast<int64_t>(q);
}

bool ParseBool(const Token& t, int line, const std::string& what) {
  if (!t.IsString() && (t.text == "true" || t.text == "1")) return true;
  if (!t.IsString() && (t.text == "false" || t.text == "0")) return false;
  Fail(line, what + " must be true or false, not '" + t.text + "'");
}

Rgba ParseColour(const std::string& text, bool allowAlpha, int line) {
  size_t digits = text.size() - 1;
  bool shapeOk = !text.empty() && text[0] == '#' && AllDigits(text, 1, text.size(), true) &&
                 (digits == 6 || digits == 8);
  if (!shapeOk)
    Fail(line, std::string("colour must be #RRGGBB") + (allowAlpha ? " or #RRGGBBAA" : "") +
                   ", not '" + text + "'");
  if (digits == 8 && !allowAlpha)
    Fail(line, "colour " + text + " has alpha, but this tag stores RGB only; use #RRGGBB");
  auto byte = [&](size_t at) {
    return static_cast<uint8_t>(HexDigit(text[at]) * 16 + HexDigit(text[at + 1]));
  };
  Rgba c;
  c.r = byte(1);
  c.g = byte(3);
  c.b = byte(5);
  if (digits == 8) c.a = byte(7);
  return c;
}

void AppendByteTokens(const std::vector<Token>& tokens, size_t from, Bytes& out, int line) {
  for (size_t i = from; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.hasKey) Fail(line, "unexpected option '" + t.key + "=' in a byte list");
    if (t.IsString()) {
      out.insert(out.end(), t.text.begin(), t.text.end());
      continue;
    }
    if (t.text.size() % 2 != 0 || !AllDigits(t.text, 0, t.text.size(), true))
      Fail(line, "'" + t.text + "' is not hex bytes (use pairs of hex digits, e.g. 0a ff)");
    for (size_t k = 0; k < t.text.size(); k += 2)
      out.push_back(static_cast<uint8_t>(HexDigit(t.text[k]) * 16 + HexDigit(t.text[k + 1])));
  }
}

Args::Args(const Directive& d) : d_(d) {
  for (const Token& t : d.args) {
    if (t.hasKey) {
      for (const Token& o : options_)
        if (o.key == t.key) Fail(d.line, "option '" + t.key + "' given twice");
      options_.push_back(t);
    } else {
      positional_.push_back(t);
    }
  }
  positionalUsed_.assign(positional_.size(), false);
  optionUsed_.assign(options_.size(), false);
}

const Token& Args::Positional(size_t i, const std::string& what) {
  if (i >= positional_.size()) Fail(d_.line, d_.keyword + ": missing " + what);
  positionalUsed_[i] = true;
  return positional_[i];
}

std::vector<Token> Args::RestPositional(size_t i) {
  std::vector<Token> out;
  for (size_t k = i; k < positional_.size(); ++k) {
    if (positionalUsed_[k]) continue;
    positionalUsed_[k] = true;
    out.push_back(positional_[k]);
  }
  return out;
}

bool Args::Flag(const std::string& word) {
  for (size_t k = 0; k < positional_.size(); ++k) {
    if (!positionalUsed_[k] && !positional_[k].IsString() && positional_[k].text == word) {
      positionalUsed_[k] = true;
      return true;
    }
  }
  return false;
}

std::optional<Token> Args::Option(const std::string& key) {
  for (size_t k = 0; k < options_.size(); ++k) {
    if (options_[k].key == key) {
      optionUsed_[k] = true;
      return options_[k];
    }
  }
  return std::nullopt;
}

void Args::Finish(bool blockAllowed) {
  for (size_t k = 0; k < options_.size(); ++k)
    if (!optionUsed_[k]) Fail(d_.line, d_.keyword + ": unknown option '" + options_[k].key + "'");
  for (size_t k = 0; k < positional_.size(); ++k)
    if (!positionalUsed_[k])
      Fail(d_.line, d_.keyword + ": unexpected argument '" + positional_[k].text + "'");
  if (d_.hasBlock && !blockAllowed) Fail(d_.line, d_.keyword + " does not take a block");
}

}  // namespace swfasm

/*
 * Converts Windows-1252 bytes to UTF-8 one byte at a time, using a 32-entry table for 0x80 to 0x9F
 * and the byte's own value for 0xA0 to 0xFF; MovieTextToUtf8 only uses the version to choose
 * whether to convert.
 */
#include "swf/text.h"

namespace vlm::swf {

// Strings from version 6 and later are returned byte for byte and are not checked as UTF-8.
std::string MovieTextToUtf8(int version, const std::string& raw) { return version <= 5 ? Cp1252ToUtf8(raw) : raw; }

std::string Cp1252ToUtf8(const std::string& s) {
  static const char16_t k80[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
      continue;
    }
    const char16_t u = b < 0xA0 ? k80[b - 0x80] : static_cast<char16_t>(b);
    // Every code point here fits in 16 bits, so it takes two bytes below 0x800 and three above:
    // byte 0xE9 becomes 0xC3 0xA9.
    if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
    } else {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
  return out;
}

}  // namespace vlm::swf

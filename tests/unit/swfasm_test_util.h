#pragma once
// Helpers shared by the swfasm tests: bytes as hex text, and the tags a
// source assembles to.
#include <cstddef>
#include <cstdint>
#include <string>

#include "assembler.h"

namespace swfasm_test {

inline std::string ToHex(const swfasm::Bytes& bytes) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Bytes of a movie after the fixed part of the header (signature, version,
// length, the default 9-byte frame rectangle, rate and frame count), with no
// End tag appended: exactly the tags the source produced.
constexpr size_t kDefaultHeaderSize = 21;
inline std::string TagsOf(const std::string& source) {
  swfasm::Bytes movie = swfasm::Assemble(source + "\nno-end\n");
  return ToHex(swfasm::Bytes(movie.begin() + kDefaultHeaderSize, movie.end()));
}

}  // namespace swfasm_test

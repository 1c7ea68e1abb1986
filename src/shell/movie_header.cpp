#include "shell/movie_header.h"

#include <zlib.h>

int RectFieldBits(const std::string& header) {
  if (header.empty()) return 0;
  return static_cast<unsigned char>(header[0]) >> 3;
}

bool HeaderBit(const std::string& header, int p) {
  const size_t byte = static_cast<size_t>(p) / 8;
  if (p < 0 || byte >= header.size()) return false;
  return (static_cast<unsigned char>(header[byte]) >> (7 - p % 8)) & 1;
}

namespace {
// Gathers n bits starting at bit `first` into an unsigned number, first bit
// most significant, and converts twips to pixels.
int32_t FieldPixels(const std::string& header, int first, int n) {
  uint32_t value = 0;
  for (int p = first; p < first + n; ++p) value = (value << 1) | (HeaderBit(header, p) ? 1u : 0u);
  return static_cast<int32_t>(value / 20);
}
}  // namespace

int32_t MovieFrameWidth(const std::string& header) {
  const int n = RectFieldBits(header);
  return FieldPixels(header, n + 5, n);
}

int32_t MovieFrameHeight(const std::string& header) {
  const int n = RectFieldBits(header);
  return FieldPixels(header, 3 * n + 5, n);
}

bool InflateMoviePrefix(const std::string& compressed, size_t want, std::string& out) {
  out.assign(want, '\0');
  if (want == 0) return true;
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return false;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  zs.avail_in = static_cast<uInt>(compressed.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(want);
  int rc = Z_OK;
  while (zs.avail_out > 0 && rc == Z_OK) rc = inflate(&zs, Z_NO_FLUSH);
  const bool ok = zs.avail_out == 0;
  inflateEnd(&zs);
  if (!ok) out.clear();
  return ok;
}

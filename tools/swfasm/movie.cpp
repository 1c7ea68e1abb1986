#include "movie.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "source.h"

namespace swfasm {
namespace {

Bytes Deflate(const Bytes& in) {
  uLongf size = compressBound(static_cast<uLong>(in.size()));
  Bytes out(size);
  int rc = compress2(out.data(), &size, in.data(), static_cast<uLong>(in.size()), Z_BEST_COMPRESSION);
  if (rc != Z_OK) throw std::runtime_error("zlib compression failed (" + std::to_string(rc) + ")");
  out.resize(size);
  return out;
}

}  // namespace

uint16_t CountFrames(const std::vector<Tag>& tags) {
  size_t n = 0;
  for (const Tag& t : tags)
    if (t.code == kTagShowFrame) ++n;
  if (n > 0xFFFF) throw std::out_of_range("more than 65535 frames");
  return static_cast<uint16_t>(n);
}

void WriteTag(ByteWriter& w, const Tag& tag) {
  w.TagHeader(tag.code, tag.body.size(), tag.forceLong);
  w.Append(tag.body);
}

Bytes BuildBody(const Movie& movie) {
  ByteWriter w;
  w.RectRecord(movie.frame);
  w.U16(movie.frameRate);
  w.U16(movie.frameCount ? *movie.frameCount : CountFrames(movie.tags));
  for (const Tag& t : movie.tags) WriteTag(w, t);
  if (movie.appendEnd) w.TagHeader(kTagEnd, 0);
  return w.Take();
}

Bytes BuildMovie(const Movie& movie) {
  Bytes body = BuildBody(movie);
  ByteWriter w;
  std::string signature = movie.signature ? *movie.signature : (movie.compress ? "CWS" : "FWS");
  for (char c : signature) w.U8(static_cast<uint8_t>(c));
  w.U8(static_cast<uint8_t>(movie.version));
  uint64_t length = 8 + body.size();
  if (!movie.fileLength && length > 0xFFFFFFFFu) throw std::runtime_error("movie longer than 4 GiB");
  w.U32(movie.fileLength ? *movie.fileLength : static_cast<uint32_t>(length));
  w.Append(movie.compress ? Deflate(body) : body);
  w.Append(movie.trailer);
  Bytes out = w.Take();
  for (const Patch& p : movie.patches) {
    if (p.offset > out.size() || p.bytes.size() > out.size() - p.offset)
      throw SourceError(p.line, "patch at offset " + std::to_string(p.offset) + " of " +
                                    std::to_string(p.bytes.size()) + " byte(s) runs past the " +
                                    std::to_string(out.size()) + "-byte file");
    std::copy(p.bytes.begin(), p.bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(p.offset));
  }
  if (movie.truncateTo) {
    if (*movie.truncateTo > out.size())
      throw SourceError(movie.truncateLine, "cannot truncate to " + std::to_string(*movie.truncateTo) +
                                                " bytes: the file has only " +
                                                std::to_string(out.size()));
    out.resize(*movie.truncateTo);
  }
  return out;
}

}  // namespace swfasm

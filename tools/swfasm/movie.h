#pragma once
// A movie as the assembler builds it: header fields, the tag stream, and the
// deliberate damage a test may ask for (overridden header fields, missing End
// tag, trailing bytes, patched or truncated output). BuildMovie turns it into
// the bytes of a .swf file.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "swf_writer.h"

namespace swfasm {

struct Tag {
  uint16_t code = 0;
  Bytes body;
  bool forceLong = false;  // long header even for a body under 63 bytes
};

struct Patch {
  size_t offset = 0;
  Bytes bytes;
  int line = 0;  // source line, for errors
};

struct Movie {
  int version = 8;
  Rect frame{0, 550 * 20, 0, 400 * 20};
  uint16_t frameRate = 24 << 8;  // 8.8 fixed point
  bool compress = false;         // CWS: everything after byte 8 is one zlib stream
  std::vector<Tag> tags;
  bool appendEnd = true;  // add an End tag after the last tag

  // Overrides; unset means "the correct value".
  std::optional<uint16_t> frameCount;   // else the number of ShowFrame tags
  std::optional<std::string> signature; // 3 bytes; else FWS or CWS
  std::optional<uint32_t> fileLength;   // else the uncompressed file length

  Bytes trailer;                  // appended after the (compressed) movie
  std::vector<Patch> patches;     // applied after the trailer, in order
  std::optional<size_t> truncateTo;
  int truncateLine = 0;
};

constexpr uint16_t kTagEnd = 0;
constexpr uint16_t kTagShowFrame = 1;
constexpr uint16_t kTagSetBackgroundColor = 9;
constexpr uint16_t kTagPlaceObject2 = 26;
constexpr uint16_t kTagRemoveObject2 = 28;
constexpr uint16_t kTagFrameLabel = 43;
constexpr uint16_t kTagDefineButton = 7;
constexpr uint16_t kTagDoAction = 12;
constexpr uint16_t kTagProtect = 24;
constexpr uint16_t kTagDefineButton2 = 34;
constexpr uint16_t kTagDefineSprite = 39;
constexpr uint16_t kTagExportAssets = 56;
constexpr uint16_t kTagDefineSound = 14;
constexpr uint16_t kTagStartSound = 15;
constexpr uint16_t kTagSoundStreamBlock = 19;
constexpr uint16_t kTagSoundStreamHead2 = 45;
constexpr uint16_t kTagDoInitAction = 59;
constexpr uint16_t kTagScriptLimits = 65;
constexpr uint16_t kTagFileAttributes = 69;

// Appends a tag, header and body.
void WriteTag(ByteWriter& w, const Tag& tag);

// The number of ShowFrame tags in the stream.
uint16_t CountFrames(const std::vector<Tag>& tags);

// The bytes that follow the 8-byte file header before any compression: frame
// rectangle, frame rate, frame count and the tag stream.
Bytes BuildBody(const Movie& movie);

// The complete file. Throws SourceError (with the directive's line) when a
// patch or truncation does not fit the file, and std::runtime_error when
// compression fails.
Bytes BuildMovie(const Movie& movie);

}  // namespace swfasm

#pragma once
// The movie's frame size, read from the frame rectangle of a SWF header.
//
// A SWF file starts with a 3-byte signature, a version byte and a 4-byte
// length; the frame rectangle starts at byte 8. The rectangle is a bit field
// read most significant bit first: a 5-bit field width n, then Xmin, Xmax,
// Ymin and Ymax of n bits each, in twips (1/20 pixel). 17 bytes hold the
// largest rectangle (5 + 4 * 31 = 129 bits), so the probe works on exactly 17
// bytes taken from offset 8.
#include <cstdint>
#include <string>

constexpr size_t kMovieHeaderOffset = 8;
constexpr size_t kMovieHeaderSize = 17;

// n, the width of each rectangle field (0..31).
int RectFieldBits(const std::string& header);
// Bit p of the header, counted from the most significant bit of byte 0.
// Bits past the end of the string read as 0.
bool HeaderBit(const std::string& header, int p);
// Xmax and Ymax in whole pixels, truncated toward zero. Xmin and Ymin are not
// used; n = 0 gives 0 x 0.
int32_t MovieFrameWidth(const std::string& header);
int32_t MovieFrameHeight(const std::string& header);

// A compressed movie (signature "CWS") keeps everything after byte 8 as one
// zlib stream, so its frame rectangle is not readable as stored. Given the
// compressed bytes that follow the 8-byte header, returns the first `want`
// inflated bytes in `out`. False when the stream is corrupt or ends early.
bool InflateMoviePrefix(const std::string& compressed, size_t want, std::string& out);

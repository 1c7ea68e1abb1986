#pragma once
// MP3 decoding for the native tools (vlmplay, tests, benchmarks) with
// libmpg123: the engine's AudioService::DecodeMp3 on this side.
#include <string>

#include "host.h"

namespace vlm::tools {

// Decodes every frame of data (ID3 tags and junk skipped) to 16-bit samples
// at the stream's own rate and channel count. False when no frame decoded.
bool DecodeMp3Mpg123(const std::string& data, engine::DecodedAudio& out);

}  // namespace vlm::tools

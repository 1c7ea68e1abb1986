#pragma once
// The sound tags: DefineSound with a generated tone or an MP3 file,
// StartSound with its sound info, and a streaming tone over several frames
// (docs/swfasm.md, Sound).
#include <vector>

#include "swf_writer.h"
#include "values.h"

namespace swfasm {

// sound ID [codec=pcm|pcm-native|pcm-be|adpcm|mp3] [rate=HZ] [bits=8|16] [stereo]
//          [tone=HZ] [ms=N] [level=PERCENT] [adpcm-bits=2..5] [file="x.mp3"]
Bytes DefineSoundBody(Args& a);

// startsound ID [loops=N] [in=N] [out=N] [stop] [nomultiple] [envelope="POS:L:R ..."]
Bytes StartSoundBody(Args& a);

// streamsound [codec=pcm|adpcm] [rate=HZ] [bits=8|16] [stereo] [tone=HZ]
//             [level=PERCENT] [adpcm-bits=2..5] frames=N
// The SoundStreamHead2 body and one SoundStreamBlock body per frame.
struct StreamTags {
  Bytes head;
  std::vector<Bytes> blocks;
};
StreamTags StreamSoundTags(Args& a, double frameRate);

}  // namespace swfasm

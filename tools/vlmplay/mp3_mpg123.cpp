#include "mp3_mpg123.h"

#include <mpg123.h>

#include <memory>
#include <mutex>

#include "sound/decode.h"

namespace vlm::tools {

bool DecodeMp3Mpg123(const std::string& data, engine::DecodedAudio& out) {
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
  out = {};
  int err = 0;
  std::unique_ptr<mpg123_handle, void (*)(mpg123_handle*)> h(mpg123_new(nullptr, &err), mpg123_delete);
  if (!h) return false;
  mpg123_param(h.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  // Every frame is played, encoder padding included, as the movie's own
  // sample counts assume.
  mpg123_param(h.get(), MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  // An encoder's Info frame plays as a frame of silence, as the movie's sample
  // counts assume.
  mpg123_param(h.get(), MPG123_ADD_FLAGS, MPG123_IGNORE_INFOFRAME, 0);
  mpg123_format_none(h.get());
  const long* rates = nullptr;
  size_t nrates = 0;
  mpg123_rates(&rates, &nrates);
  for (size_t i = 0; i < nrates; ++i) mpg123_format(h.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (mpg123_open_feed(h.get()) != MPG123_OK) return false;
  if (mpg123_feed(h.get(), reinterpret_cast<const unsigned char*>(data.data()), data.size()) != MPG123_OK) return false;
  std::vector<unsigned char> buf(1 << 16);
  for (;;) {
    size_t got = 0;
    const int r = mpg123_read(h.get(), buf.data(), buf.size(), &got);
    if (r == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, enc = 0;
      mpg123_getformat(h.get(), &rate, &channels, &enc);
      // A stream that changes its format midway keeps its first one.
      if (out.sampleRate == 0) out.sampleRate = static_cast<int>(rate), out.channels = channels;
    }
    if (got && out.channels) {
      const auto* s = reinterpret_cast<const int16_t*>(buf.data());
      out.samples.insert(out.samples.end(), s, s + got / 2);
      if (out.samples.size() / out.channels > sound::kMaxFrames) {
        out.samples.resize(sound::kMaxFrames * out.channels);
        break;
      }
    }
    if (r == MPG123_NEED_MORE || r == MPG123_DONE) break;
    if (r != MPG123_OK && r != MPG123_NEW_FORMAT) break;
  }
  return out.channels > 0 && !out.samples.empty();
}

}  // namespace vlm::tools

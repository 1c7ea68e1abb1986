/*
 * Plays 16-bit PCM through the system's wave output and decodes MP3 through the audio compression
 * manager. Write appends interleaved samples to a locked queue and signals one event. A
 * time-critical thread wakes on that event, on the device's buffer-done signal (the same event),
 * or after 40 ms, and refills every finished buffer from the queue, padding with silence.
 * DecodeMp3Acm takes the stream format from the first readable frame header and converts the file
 * in chunks.
 */
#include "player/audio_win.h"

#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <msacm.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "sound/decode.h"

namespace vlm::player {

namespace {

// Output in buffers of 40 ms, three queued at the device: at most 120 ms
// between the mixer and the speaker once the device has started, and a
// busy UI thread has that long before the sound runs dry.
constexpr int kBufferMs = 40;
constexpr int kBuffers = 3;
// Samples the UI thread got ahead by are kept up to this much; beyond it the
// oldest are dropped, so a burst of frames cannot build up delay.
constexpr int kMaxQueuedMs = 400;

class WaveOutStream : public engine::AudioStream {
 public:
  // The thread is stopped and joined first because it uses out_ and headers_. Only then is the
  // device reset, which hands back every queued buffer so each can be unprepared before the close.
  ~WaveOutStream() override {
    if (thread_) {
      InterlockedExchange(&stop_, 1);
      SetEvent(event_);
      WaitForSingleObject(thread_, INFINITE);
      CloseHandle(thread_);
    }
    if (out_) {
      waveOutReset(out_);
      for (auto& h : headers_) waveOutUnprepareHeader(out_, &h, sizeof h);
      waveOutClose(out_);
    }
    if (event_) CloseHandle(event_);
    DeleteCriticalSection(&lock_);
  }

  // Any failure returns nullptr, and the unique_ptr's destructor releases what was already made. A
  // null out_ or thread_ skips its part of the teardown.
  static std::unique_ptr<WaveOutStream> Open(int rate, int channels) {
    auto s = std::unique_ptr<WaveOutStream>(new WaveOutStream(rate, channels));
    WAVEFORMATEX fmt{};
    fmt.wFormatTag = WAVE_FORMAT_PCM;
    fmt.nChannels = static_cast<WORD>(channels);
    fmt.nSamplesPerSec = static_cast<DWORD>(rate);
    fmt.wBitsPerSample = 16;
    fmt.nBlockAlign = static_cast<WORD>(channels * 2);
    fmt.nAvgBytesPerSec = fmt.nSamplesPerSec * fmt.nBlockAlign;
    // The event is auto-reset and serves as the device callback too, so new samples or a returned
    // buffer each wake the thread once.
    s->event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!s->event_) return nullptr;
    if (waveOutOpen(&s->out_, WAVE_MAPPER, &fmt, reinterpret_cast<DWORD_PTR>(s->event_), 0, CALLBACK_EVENT) !=
        MMSYSERR_NOERROR) {
      s->out_ = nullptr;
      return nullptr;
    }
    // At 44100 Hz stereo this is 44100 * 40 / 1000 = 1764 frames, times 2 = 3528 samples, or 7056
    // bytes per buffer.
    const size_t samples = size_t(rate) * kBufferMs / 1000 * channels;
    for (int i = 0; i < kBuffers; ++i) {
      s->data_[i].assign(samples, 0);
      WAVEHDR& h = s->headers_[i];
      h = WAVEHDR{};
      h.lpData = reinterpret_cast<LPSTR>(s->data_[i].data());
      h.dwBufferLength = static_cast<DWORD>(samples * 2);
      waveOutPrepareHeader(s->out_, &h, sizeof h);
      // Marked done by hand so that Run's first pass sees all three buffers as free and starts the
      // device with them.
      h.dwFlags |= WHDR_DONE;  // free to fill
    }
    s->thread_ = CreateThread(nullptr, 0, &WaveOutStream::ThreadMain, s.get(), 0, nullptr);
    if (!s->thread_) return nullptr;
    return s;
  }

  void Write(const int16_t* samples, size_t frames) override {
    EnterCriticalSection(&lock_);
    queue_.insert(queue_.end(), samples, samples + frames * channels_);
    // At 44100 Hz stereo the cap is 44100 * 400 / 1000 * 2 = 35280 samples. The excess is erased
    // from the front, so the newest sound survives.
    const size_t max = size_t(rate_) * kMaxQueuedMs / 1000 * channels_;
    if (queue_.size() > max) queue_.erase(queue_.begin(), queue_.begin() + (queue_.size() - max));
    LeaveCriticalSection(&lock_);
    SetEvent(event_);
  }

 private:
  WaveOutStream(int rate, int channels) : rate_(rate), channels_(channels) { InitializeCriticalSection(&lock_); }

  static DWORD WINAPI ThreadMain(void* self) {
    static_cast<WaveOutStream*>(self)->Run();
    return 0;
  }

  // Refills each buffer the device has finished with: queued sound, then
  // silence when the UI thread has not kept up.
  void Run() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    // Read with an interlocked call so the destructor's exchange is seen by this thread.
    while (!InterlockedCompareExchange(&stop_, 0, 0)) {
      for (int i = 0; i < kBuffers; ++i) {
        WAVEHDR& h = headers_[i];
        // A buffer still held by the device is skipped. The device sets WHDR_DONE when it gives
        // one back.
        if (!(h.dwFlags & WHDR_DONE)) continue;
        std::vector<int16_t>& d = data_[i];
        EnterCriticalSection(&lock_);
        const size_t n = std::min(d.size(), queue_.size());
        std::copy(queue_.begin(), queue_.begin() + n, d.begin());
        std::fill(d.begin() + n, d.end(), 0);
        queue_.erase(queue_.begin(), queue_.begin() + n);
        LeaveCriticalSection(&lock_);
        // Cleared before the write so the next pass does not refill a buffer the device now owns.
        h.dwFlags &= ~WHDR_DONE;
        waveOutWrite(out_, &h, sizeof h);
      }
      // The timeout makes the loop check the buffers and stop_ at least every 40 ms, even when
      // nothing signals.
      WaitForSingleObject(event_, kBufferMs);
    }
  }

  int rate_, channels_;
  HWAVEOUT out_ = nullptr;
  HANDLE event_ = nullptr;
  WAVEHDR headers_[kBuffers]{};
  std::vector<int16_t> data_[kBuffers];
  CRITICAL_SECTION lock_;
  std::deque<int16_t> queue_;  // interleaved samples not yet given to the device
  volatile LONG stop_ = 0;
  HANDLE thread_ = nullptr;
};

}  // namespace

std::unique_ptr<engine::AudioStream> WinAudio::Open(int sampleRate, int channels) {
  return WaveOutStream::Open(sampleRate, channels);
}

bool WinAudio::DecodeMp3(const std::string& data, engine::DecodedAudio& out) { return DecodeMp3Acm(data, out); }

bool DecodeMp3Acm(const std::string& data, engine::DecodedAudio& out) {
  // Cleared first, so a false return leaves nothing half-filled.
  out = {};
  // The format comes from the first frame header.
  size_t at = sound::SkipId3(data);
  std::optional<sound::Mp3Frame> first;
  // Scans one byte at a time past any ID3 tag until a frame header parses. Decoding then starts at
  // that frame.
  for (; at + 4 <= data.size() && !(first = sound::ReadMp3Frame(data, at)); ++at) {
  }
  if (!first) return false;
  MPEGLAYER3WAVEFORMAT src{};
  src.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
  src.wfx.nChannels = static_cast<WORD>(first->channels);
  src.wfx.nSamplesPerSec = static_cast<DWORD>(first->rate);
  // The bitrate is in kbit/s: for 128 this gives 128 * 1000 / 8 = 16000 bytes a second.
  src.wfx.nAvgBytesPerSec = static_cast<DWORD>(first->bitrate * 1000 / 8);
  src.wfx.nBlockAlign = 1;
  src.wfx.wBitsPerSample = 0;
  src.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
  src.wID = MPEGLAYER3_ID_MPEG;
  src.fdwFlags = MPEGLAYER3_FLAG_PADDING_OFF;
  src.nBlockSize = static_cast<WORD>(first->size);
  src.nFramesPerBlock = 1;
  src.nCodecDelay = 0;
  WAVEFORMATEX dst{};
  dst.wFormatTag = WAVE_FORMAT_PCM;
  dst.nChannels = src.wfx.nChannels;
  dst.nSamplesPerSec = src.wfx.nSamplesPerSec;
  dst.wBitsPerSample = 16;
  dst.nBlockAlign = static_cast<WORD>(dst.nChannels * 2);
  dst.nAvgBytesPerSec = dst.nSamplesPerSec * dst.nBlockAlign;
  HACMSTREAM stream = nullptr;
  if (acmStreamOpen(&stream, nullptr, reinterpret_cast<WAVEFORMATEX*>(&src), &dst, nullptr, 0, 0,
                    ACM_STREAMOPENF_NONREALTIME) != MMSYSERR_NOERROR)
    return false;
  out.sampleRate = first->rate;
  out.channels = first->channels;
  // Whole input chunks at a time; what a chunk leaves unused starts the next.
  constexpr DWORD kChunk = 16384;
  std::vector<BYTE> in(kChunk), pcm;
  DWORD outSize = 0;
  acmStreamSize(stream, kChunk, &outSize, ACM_STREAMSIZEF_SOURCE);
  // The codec's estimate of the output from a full chunk. The buffer is at least 64 KB, which also
  // covers a failed size call that leaves outSize at 0.
  pcm.resize(std::max<DWORD>(outSize, 65536));
  size_t pos = at;
  bool ok = true;
  bool last = false;
  while (ok && !last) {
    const DWORD n = static_cast<DWORD>(std::min<size_t>(kChunk, data.size() - pos));
    // The final chunk is converted with the END flag so the codec gives out what it still holds.
    last = pos + n >= data.size();
    std::copy(data.begin() + pos, data.begin() + pos + n, in.begin());
    ACMSTREAMHEADER h{};
    h.cbStruct = sizeof h;
    h.pbSrc = in.data();
    h.cbSrcLength = n;
    h.pbDst = pcm.data();
    h.cbDstLength = static_cast<DWORD>(pcm.size());
    if (acmStreamPrepareHeader(stream, &h, 0) != MMSYSERR_NOERROR) break;
    // With BLOCKALIGN only whole blocks are consumed. pos advances by cbSrcLengthUsed, so the
    // unused tail is read again at the head of the next chunk.
    ok = acmStreamConvert(stream, &h, ACM_STREAMCONVERTF_BLOCKALIGN | (last ? ACM_STREAMCONVERTF_END : 0)) ==
         MMSYSERR_NOERROR;
    const auto* s = reinterpret_cast<const int16_t*>(pcm.data());
    out.samples.insert(out.samples.end(), s, s + h.cbDstLengthUsed / 2);
    const DWORD used = h.cbSrcLengthUsed;
    acmStreamUnprepareHeader(stream, &h, 0);
    // Without this a chunk that makes no progress would be fed in again forever.
    if (used == 0 && !last) break;  // the codec takes nothing more
    pos += used;
    if (out.samples.size() / out.channels > sound::kMaxFrames) break;
  }
  acmStreamClose(stream, 0);
  // Decoding stops once it passes kMaxFrames frames, and the result is cut to exactly kMaxFrames *
  // channels samples.
  out.samples.resize(std::min(out.samples.size() / out.channels, sound::kMaxFrames) * out.channels);
  return !out.samples.empty();
}

}  // namespace vlm::player

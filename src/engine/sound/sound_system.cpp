#include "sound/sound_system.h"

#include <algorithm>
#include <cmath>

#include "avm1/runtime.h"
#include "display/player.h"

namespace vlm::sound {

using display::DisplayObject;
using display::MovieClip;

// A timeline's streaming sound, decoded once: all its blocks in a row and
// where each frame's block starts.
struct SoundSystem::Stream {
  std::shared_ptr<const SoundData> data;
  std::vector<double> frameStart;  // source frames, one per timeline frame
};

namespace {

// Levels are 32-bit integers that wrap around, as in the original player.
double Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

}  // namespace

void Transform::SetPan(int32_t pan) {
  ll = pan >= 0 ? Wrap32(100 - int64_t(pan)) : 100;
  rr = pan < 0 ? Wrap32(100 + int64_t(pan)) : 100;
  lr = rl = 0;
}

// The pan is read back from the side that was turned down: the left one
// unless it is at exactly 100.
double Transform::Pan() const {
  const int64_t l = static_cast<int64_t>(ll), r = static_cast<int64_t>(rr);
  return l == 100 ? Wrap32(std::abs(r) - 100) : Wrap32(100 - std::abs(l));
}

SoundSystem::SoundSystem(display::Player& player, engine::HostServices& host) : player_(player), host_(host) {}

SoundSystem::~SoundSystem() = default;

std::shared_ptr<const SoundData> SoundSystem::Decode(const SoundFormat& f, std::string_view data, uint32_t samples) {
  DecodedAudio a = DecodeSound(f, data, samples, host_.Audio());
  auto s = std::make_shared<SoundData>();
  // The rate code's exact rate (5512.5 Hz); decoded MP3 says its own.
  s->rate = f.codec == kMp3 && a.sampleRate > 0 ? a.sampleRate : f.Rate();
  s->channels = std::clamp(a.channels, 1, 2);
  s->samples = std::move(a.samples);
  return s;
}

std::shared_ptr<const SoundData> SoundSystem::Character(int id) {
  if (auto it = decoded_.find(id); it != decoded_.end()) return it->second;
  const auto& chars = player_.movie().characters;
  auto c = chars.find(id);
  if (c == chars.end() || !c->second.sound) return nullptr;
  const swf::SoundDef& d = *c->second.sound;
  SoundFormat f{d.codec, d.rateCode, d.sixteenBit, d.stereo};
  auto s = Decode(f, d.data, d.sampleCount);
  decoded_[id] = s;
  return s;
}

std::shared_ptr<const SoundData> SoundSystem::Exported(const std::string& linkage, int& id) {
  const auto& exports = player_.movie().exports;
  auto it = exports.find(linkage);
  if (it == exports.end()) {
    // Linkage names are matched without regard to case, as the original does.
    it = std::find_if(exports.begin(), exports.end(), [&](const auto& e) {
      return std::equal(e.first.begin(), e.first.end(), linkage.begin(), linkage.end(),
                        [](char a, char b) { return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b)); });
    });
  }
  if (it == exports.end()) return nullptr;
  id = it->second;
  return Character(id);
}

namespace {

PlayParams ParamsOf(const swf::SoundInfo& info) {
  PlayParams p;
  p.inPoint44 = info.inPoint.value_or(0);
  p.outPoint44 = info.outPoint.value_or(0);
  p.loops = std::max(1, info.loops);
  for (const auto& e : info.envelope)
    p.envelope.push_back({e.pos44, std::min(e.left, 32768) / 32768.0, std::min(e.right, 32768) / 32768.0});
  return p;
}

}  // namespace

void SoundSystem::StartTag(MovieClip* clip, const swf::StartSound& tag) {
  int id = tag.soundId;
  std::shared_ptr<const SoundData> data = tag.className.empty() ? Character(id) : Exported(tag.className, id);
  if (!data) return;
  if (tag.info.syncStop) {
    mixer_.StopIf([&](const Voice& v) { return v.soundId == id; });
    return;
  }
  if (tag.info.noMultiple) {
    for (const Voice& v : mixer_.voices())
      if (v.soundId == id) return;
  }
  Voice& v = mixer_.Start(data, ParamsOf(tag.info));
  v.soundId = id;
  v.owner = clip;
}

void SoundSystem::ButtonSound(const swf::ButtonDef& def, int which) {
  const auto& s = def.sounds[which];
  if (!s.soundId) return;
  swf::StartSound tag;
  tag.soundId = s.soundId;
  tag.info = s.info;
  StartTag(nullptr, tag);
}

SoundSystem::Stream* SoundSystem::StreamOf(const swf::Timeline* tl) {
  auto& slot = streams_[tl];
  if (slot) return slot.get();
  slot = std::make_unique<Stream>();
  const swf::StreamHead& h = *tl->streamHead;
  SoundFormat f{h.codec, h.rateCode, h.sixteenBit, h.stereo};
  auto all = std::make_shared<SoundData>();
  all->rate = f.Rate();
  all->channels = f.Channels();
  if (h.codec == kMp3) {
    // MP3 frames may span blocks: the blocks are joined and decoded as one
    // file; each frame starts where the sample counts of the blocks before
    // it add up to.
    std::string joined;
    double at = 0;
    for (const auto& fr : tl->frames) {
      slot->frameStart.push_back(at);
      if (fr.streamBlock) {
        joined += *fr.streamBlock;
        at += fr.streamSamples;
      }
    }
    auto d = Decode(f, joined, 0);
    *all = *d;
  } else {
    for (const auto& fr : tl->frames) {
      slot->frameStart.push_back(double(all->Frames()));
      if (!fr.streamBlock) continue;
      // A block holds the head's count of frames; spare bits at its end
      // must not add more, or the stream would drift from its frames.
      auto d = Decode(f, *fr.streamBlock, static_cast<uint32_t>(h.samplesPerFrame));
      all->samples.insert(all->samples.end(), d->samples.begin(), d->samples.end());
    }
  }
  slot->data = std::move(all);
  return slot.get();
}

void SoundSystem::StreamFrame(MovieClip* clip, int frame, bool seek) {
  const swf::Timeline* tl = clip->timeline;
  if (!tl || !tl->streamHead || frame < 0 || frame >= tl->FrameCount() || !tl->frames[frame].streamBlock) return;
  Stream* s = StreamOf(tl);
  if (!s->data || s->data->Frames() == 0) return;
  const double start = s->frameStart[frame];
  auto it = streamVoices_.find(clip);
  if (it != streamVoices_.end()) {
    if (Voice* v = mixer_.Find(it->second)) {
      // Playing on: the stream goes its own pace unless it drifted more than
      // a frame away from the timeline, which then pulls it back.
      const double frameLen = s->data->rate / std::max(1.0, player_.movie().header.frameRate);
      if (!seek && std::abs(v->pos - start) <= frameLen * 1.5) return;
      v->pos = start;
      return;
    }
  }
  PlayParams p;
  p.inPoint44 = 0;
  Voice& v = mixer_.Start(s->data, p);
  v.pos = start;
  v.stream = true;
  v.owner = clip;
  streamVoices_[clip] = v.id;
}

void SoundSystem::StopAll() {
  mixer_.StopAll();
  streamVoices_.clear();
  voiceObjects_.clear();
}

Transform& SoundSystem::TransformOf(DisplayObject* clip) {
  if (!clip) return global_;
  return transforms_[clip];
}

bool SoundSystem::HasTransform(DisplayObject* clip) const { return !clip || transforms_.count(clip); }

void SoundSystem::StartObject(int handle, avm1::Object* self, DisplayObject* target, double offsetSec, int loops) {
  SoundObjectState& st = objects_[handle];
  if (!st.data || st.data->Frames() == 0) return;
  PlayParams p;
  if (std::isfinite(offsetSec) && offsetSec > 0)
    p.inPoint44 = static_cast<uint32_t>(std::min(offsetSec * Mixer::kRate, 4e9));
  p.loops = std::max(1, loops);
  Voice& v = mixer_.Start(st.data, p);
  v.soundId = st.attachedId;
  v.owner = target;
  v.handle = handle;
  st.lastVoice = v.id;
  voiceObjects_[v.id] = self;
}

void SoundSystem::StopObject(int handle, DisplayObject* target, int id) {
  mixer_.StopIf([&](const Voice& v) {
    if (v.stream) return false;
    if (id) return v.soundId == id && (!target || v.owner == target);
    return !target || v.owner == target;
  });
  for (auto it = voiceObjects_.begin(); it != voiceObjects_.end();)
    it = mixer_.Find(it->first) ? std::next(it) : voiceObjects_.erase(it);
}

double SoundSystem::PositionMs(int handle) {
  SoundObjectState& st = objects_[handle];
  if (const Voice* v = mixer_.Find(st.lastVoice)) st.positionMs = v->PositionMs();
  return st.positionMs;
}

void SoundSystem::LoadObject(int handle, avm1::Object* self, DisplayObject* target, const std::string& url,
                             bool streaming) {
  // A new load ends what the object was playing.
  mixer_.StopIf([handle](const Voice& v) { return v.handle == handle; });
  SoundObjectState& st = objects_[handle];
  st.data = nullptr;
  st.durationMs = st.positionMs = 0;
  st.attachedId = 0;
  st.loadedStreaming = streaming;
  st.ready = false;
  st.keepId3 = self->FindOwn("id3") != nullptr;
  std::optional<std::string> bytes = host_.Files().Read(url);
  if (!bytes) {
    pending_.push_back({self, "onLoad", {avm1::Value(false)}, handle, -1});
    return;
  }
  SoundFormat f{kMp3, 3, true, true};
  auto data = Decode(f, *bytes, 0);
  if (data->Frames() == 0) {
    pending_.push_back({self, "onLoad", {avm1::Value(false)}, handle, -1});
    return;
  }
  st.data = data;
  st.id3 = ReadId3(*bytes);
  if (!st.id3.empty()) pending_.push_back({self, "onID3", {avm1::Value(true)}, handle, -1});
  pending_.push_back({self, "onLoad", {avm1::Value(true)}, handle, data->DurationMs()});
  for (auto& e : pending_)
    if (e.handle == handle && e.method == "onID3") e.durationMs = 0;
  if (streaming) StartObject(handle, self, target, 0, 1);
}

Gains SoundSystem::GainsFor(const Voice& v) {
  Gains g;
  if (v.owner) {
    auto it = transforms_.find(const_cast<DisplayObject*>(static_cast<const DisplayObject*>(v.owner)));
    if (it != transforms_.end()) g = it->second.ToGains();
  }
  return g.Then(global_.ToGains());
}

void SoundSystem::Advance() {
  // Streams stop with their timeline, and transforms go with their clip.
  for (auto it = streamVoices_.begin(); it != streamVoices_.end();) {
    MovieClip* clip = it->first;
    if (clip->removed || !clip->playing || !mixer_.Find(it->second)) {
      const int id = it->second;
      mixer_.StopIf([id](const Voice& v) { return v.id == id; });
      it = streamVoices_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = transforms_.begin(); it != transforms_.end();)
    it = it->first->removed ? transforms_.erase(it) : std::next(it);
  // Load events of this frame come before its sound: a sound that starts
  // playing as it loads is still at its start when they run.
  RunPending();

  const double rate = player_.movie().header.frameRate;
  frameAcc_ += Mixer::kRate / (rate > 0 ? rate : 12);
  const size_t frames = static_cast<size_t>(frameAcc_);
  frameAcc_ -= double(frames);
  if (!outOpened_) {
    outOpened_ = true;
    out_ = host_.Audio().Open(Mixer::kRate, 2);
  }
  // With nothing playing and nowhere to play it there is nothing to mix (a
  // movie with a very low frame rate would otherwise fill minutes of silence
  // each frame).
  if (mixer_.voices().empty() && !out_) return;
  for (Voice& v : mixer_.voices()) v.gains = GainsFor(v);
  buffer_.resize(frames * 2);
  std::vector<Voice> finished = mixer_.Mix(buffer_.data(), frames);
  if (out_ && frames) out_->Write(buffer_.data(), frames);

  for (const Voice& v : finished) {
    if (v.stream) {
      for (auto it = streamVoices_.begin(); it != streamVoices_.end(); ++it)
        if (it->second == v.id) {
          streamVoices_.erase(it);
          break;
        }
      continue;
    }
    auto it = voiceObjects_.find(v.id);
    if (it == voiceObjects_.end()) continue;
    SoundObjectState& st = objects_[v.handle];
    if (st.lastVoice == v.id) st.positionMs = v.PositionMs();
    pending_.push_back({it->second, "onSoundComplete", {}, v.handle, -1});
    voiceObjects_.erase(it);
  }
  RunPending();
}

// Events that handlers cause (a load started by onLoad) run in the same
// round, as the original finishes loading local files at once; a bounded
// number of rounds keeps a movie that loads forever from hanging the frame.
void SoundSystem::RunPending() {
  for (int round = 0; round < 64 && !pending_.empty(); ++round) RunPendingOnce();
}

void SoundSystem::RunPendingOnce() {
  std::vector<PendingEvent> events;
  events.swap(pending_);
  avm1::Runtime& rt = player_.rt();
  for (PendingEvent& e : events) {
    SoundObjectState& st = objects_[e.handle];
    if (e.method != "onSoundComplete") st.ready = true;
    if (e.durationMs >= 0) st.durationMs = e.durationMs;
    // The id3 object is set before onID3 and again before onLoad.
    if (!st.keepId3 && !st.id3.empty() && e.method != "onSoundComplete") MakeId3(e.self, st);
    avm1::Value fn = rt.Get(e.self, e.method);
    if (fn.AsObject() && fn.AsObject()->IsFunction())
      rt.CallHandler(fn, avm1::Value(e.self), e.args, "the Sound object's " + e.method);
  }
}

// The id3 object: each text frame under its own name and, for the common
// ones, a friendly name too; comments gather in an array under COMM with the
// last one as `comment`. It has no prototype, so it prints as undefined.
void SoundSystem::MakeId3(avm1::Object* self, const SoundObjectState& st) {
  static const std::pair<const char*, const char*> kAliases[] = {
      {"TCON", "genre"}, {"TYER", "year"}, {"TIT2", "songname"}, {"TRCK", "track"},
      {"COMM", "comment"}, {"TALB", "album"}, {"TPE1", "artist"}};
  avm1::Runtime& rt = player_.rt();
  avm1::Object* id3 = rt.NewObject(nullptr);
  avm1::Object* comments = nullptr;
  for (const auto& [id, value] : st.id3) {
    for (const auto& [frame, alias] : kAliases)
      if (id == frame) rt.Set(id3, alias, avm1::Value(value));
    if (id == "COMM") {
      if (!comments) {
        comments = rt.NewArray();
        rt.Set(id3, id, avm1::Value(comments));
      }
      rt.CallMethod(avm1::Value(comments), "push", {avm1::Value(value)});
    } else {
      rt.Set(id3, id, avm1::Value(value));
    }
  }
  rt.Set(self, "id3", avm1::Value(id3));
}

void SoundSystem::AddRoots(std::vector<avm1::Object*>& roots) {
  for (const Voice& v : mixer_.voices())
    if (v.owner) roots.push_back(const_cast<DisplayObject*>(static_cast<const DisplayObject*>(v.owner)));
  for (auto& [id, o] : voiceObjects_) roots.push_back(o);
  for (auto& [clip, id] : streamVoices_) roots.push_back(clip);
  for (auto& [clip, t] : transforms_) roots.push_back(clip);
  for (auto& e : pending_) roots.push_back(e.self);
}

}  // namespace vlm::sound

#pragma once
// The player's sound: decoded sounds of the movie, the mixer, the sound
// transforms of clips and of the whole movie, the state of Sound objects,
// and the output stream. The player calls in when a timeline starts a sound
// or plays a frame of its stream; Sound objects call in from scripts; after
// each frame Advance mixes that frame's share of audio (1/frame-rate
// seconds), writes it to the host's output and runs the completion events.
//
// Mixing follows the frames, not a wall clock: a frame always brings the same
// amount of sound, so a run on a simulated clock gives the same output every
// time and a timeline's stream stays where its frames are.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "avm1/value.h"
#include "host.h"
#include "sound/decode.h"
#include "sound/mixer.h"
#include "swf/movie.h"

namespace vlm::display {
class Player;
class DisplayObject;
class MovieClip;
}  // namespace vlm::display

namespace vlm::sound {

// A sound transform as scripts see it: volume and the four side gains, in
// percent.
struct Transform {
  double volume = 100;
  double ll = 100, lr = 0, rr = 100, rl = 0;
  Gains ToGains() const { return Gains::FromPercent(volume, ll, lr, rr, rl); }
  // setPan: the far side is turned down, the cross gains cleared.
  void SetPan(int32_t pan);
  double Pan() const;
};

// What a Sound object holds besides its properties.
struct SoundObjectState {
  int attachedId = 0;                      // attachSound's character
  std::shared_ptr<const SoundData> data;   // attached or loaded
  double durationMs = 0;
  double positionMs = 0;                   // of the newest voice, kept when it ends
  int lastVoice = 0;
  bool loadedStreaming = false;
  std::vector<std::pair<std::string, std::string>> id3;  // of the loaded file
  bool keepId3 = false;  // the script set its own id3 before loading
  // The sound reports a duration: attached, or loaded as far as its first
  // load event.
  bool ready = false;
};

class SoundSystem {
 public:
  SoundSystem(display::Player& player, engine::HostServices& host);
  ~SoundSystem();

  // --- Timelines.
  // A StartSound tag of `clip`'s timeline.
  void StartTag(display::MovieClip* clip, const swf::StartSound& tag);
  // A button state change playing its sound (0 rolling out, 1 over, 2 press,
  // 3 release).
  void ButtonSound(const swf::ButtonDef& def, int which);
  // `clip` plays `frame` moving forward or after a goto (seek: the stream
  // starts over at that frame).
  void StreamFrame(display::MovieClip* clip, int frame, bool seek);
  void StopAll();

  // --- Sound objects.
  SoundObjectState& State(int handle) { return objects_[handle]; }
  int NewHandle() { return nextHandle_++; }
  // A clip's transform (null clip: the movie's); created on first use.
  Transform& TransformOf(display::DisplayObject* clip);
  bool HasTransform(display::DisplayObject* clip) const;
  // The character for attachSound: the exported linkage name of a sound.
  std::shared_ptr<const SoundData> Exported(const std::string& linkage, int& id);
  std::shared_ptr<const SoundData> Character(int id);
  // Starts a Sound object's sound: offset in seconds, loops.
  void StartObject(int handle, avm1::Object* self, display::DisplayObject* target, double offsetSec, int loops);
  // Stops the object's voices (of one character id when id is not 0) or,
  // for a null handle, all voices of that character owned by target.
  void StopObject(int handle, display::DisplayObject* target, int id);
  // loadSound: reads and decodes a local MP3 and schedules the load events.
  void LoadObject(int handle, avm1::Object* self, display::DisplayObject* target, const std::string& url,
                  bool streaming);
  double PositionMs(int handle);

  // --- Each frame.
  // Mixes one frame's audio, writes it out and runs completion events.
  void Advance();
  // Objects the collector must keep: owners and Sound objects of voices,
  // clips with a transform, objects awaiting load events.
  void AddRoots(std::vector<avm1::Object*>& roots);

  Mixer& mixer() { return mixer_; }

 private:
  struct Stream;
  std::shared_ptr<const SoundData> Decode(const SoundFormat& f, std::string_view data, uint32_t samples);
  Stream* StreamOf(const swf::Timeline* tl);
  Gains GainsFor(const Voice& v);
  void RunPending();
  void RunPendingOnce();

  display::Player& player_;
  engine::HostServices& host_;
  Mixer mixer_;
  std::map<int, std::shared_ptr<const SoundData>> decoded_;
  std::map<const swf::Timeline*, std::unique_ptr<Stream>> streams_;
  std::map<display::MovieClip*, int> streamVoices_;  // clip -> voice id
  std::map<display::DisplayObject*, Transform> transforms_;
  Transform global_;
  std::map<int, SoundObjectState> objects_;
  std::map<int, avm1::Object*> voiceObjects_;  // voice id -> Sound object
  // A Sound object's event, run after the frame's audio was mixed.
  struct PendingEvent {
    avm1::Object* self = nullptr;
    std::string method;
    std::vector<avm1::Value> args;
    int handle = 0;
    double durationMs = -1;  // the duration the object reports from this event on
  };
  void MakeId3(avm1::Object* self, const SoundObjectState& st);
  std::vector<PendingEvent> pending_;
  std::unique_ptr<engine::AudioStream> out_;
  bool outOpened_ = false;
  double frameAcc_ = 0;  // output frames owed but not yet mixed (fraction)
  std::vector<int16_t> buffer_;
  int nextHandle_ = 1;
};

}  // namespace vlm::sound

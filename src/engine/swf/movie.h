#pragma once
// The SWF decoder: the file header (FWS / CWS), the tag stream, and the tags
// the engine plays decoded into plain structs. Nothing here knows about the
// runtime: the display list and the interpreter read these structs.
//
// A movie is decoded once, completely, when it is loaded. Definition tags
// (shapes, sprites, buttons) go to a dictionary keyed by character id; the
// control tags of each timeline (placements, actions, labels) are grouped per
// frame in tag order.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "swf/filters.h"
#include "swf/morph.h"
#include "render/types.h"
#include "swf/font.h"
#include "swf/shape.h"
#include "swf/stream.h"

namespace vlm::swf {

// A movie that cannot be decoded at all (bad header, unsupported kind).
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Tag codes the decoder knows by name.
enum TagCode : int {
  kEnd = 0,
  kShowFrame = 1,
  kDefineShape = 2,
  kPlaceObject = 4,
  kRemoveObject = 5,
  kDefineBits = 6,
  kDefineButton = 7,
  kJpegTables = 8,
  kSetBackgroundColor = 9,
  kDefineFont = 10,
  kDefineText = 11,
  kDoAction = 12,
  kDefineFontInfo = 13,
  kDefineSound = 14,
  kStartSound = 15,
  kDefineButtonSound = 17,
  kSoundStreamHead = 18,
  kSoundStreamBlock = 19,
  kDefineBitsLossless = 20,
  kDefineBitsJpeg2 = 21,
  kDefineShape2 = 22,
  kDefineButtonCxform = 23,
  kProtect = 24,
  kPlaceObject2 = 26,
  kRemoveObject2 = 28,
  kDefineShape3 = 32,
  kDefineText2 = 33,
  kDefineButton2 = 34,
  kDefineBitsJpeg3 = 35,
  kDefineBitsLossless2 = 36,
  kDefineEditText = 37,
  kDefineSprite = 39,
  kFrameLabel = 43,
  kSoundStreamHead2 = 45,
  kDefineMorphShape = 46,
  kDefineFont2 = 48,
  kExportAssets = 56,
  kImportAssets = 57,
  kEnableDebugger = 58,
  kDoInitAction = 59,
  kDefineVideoStream = 60,
  kVideoFrame = 61,
  kDefineFontInfo2 = 62,
  kEnableDebugger2 = 64,
  kScriptLimits = 65,
  kSetTabIndex = 66,
  kFileAttributes = 69,
  kPlaceObject3 = 70,
  kImportAssets2 = 71,
  kDefineFontAlignZones = 73,
  kCsmTextSettings = 74,
  kDefineFont3 = 75,
  kSymbolClass = 76,
  kMetadata = 77,
  kDefineScalingGrid = 78,
  kDoAbc = 82,
  kDefineShape4 = 83,
  kDefineMorphShape2 = 84,
  kDefineSceneAndFrameLabelData = 86,
  kDefineBinaryData = 87,
  kDefineFontName = 88,
  kStartSound2 = 89,
  kDefineBitsJpeg4 = 90,
  kDefineFont4 = 91,
  kEnableTelemetry = 93,
};

// A run of action bytes (DoAction, DoInitAction, a clip event, a button
// condition). The bytes are shared so that functions defined inside keep them
// alive after the tag itself is gone.
struct ActionCode {
  std::shared_ptr<const std::string> bytes;
  size_t begin = 0;
  size_t end = 0;
  bool Empty() const { return end <= begin; }
};

// Clip event bits of PlaceObject2/3 clip actions, as stored (32-bit form).
enum ClipEventBits : uint32_t {
  kEvLoad = 1u << 0,
  kEvEnterFrame = 1u << 1,
  kEvUnload = 1u << 2,
  kEvMouseMove = 1u << 3,
  kEvMouseDown = 1u << 4,
  kEvMouseUp = 1u << 5,
  kEvKeyDown = 1u << 6,
  kEvKeyUp = 1u << 7,
  kEvData = 1u << 8,
  kEvInitialize = 1u << 9,
  kEvPress = 1u << 10,
  kEvRelease = 1u << 11,
  kEvReleaseOutside = 1u << 12,
  kEvRollOver = 1u << 13,
  kEvRollOut = 1u << 14,
  kEvDragOver = 1u << 15,
  kEvDragOut = 1u << 16,
  kEvKeyPress = 1u << 17,
  kEvConstruct = 1u << 18,
};

struct ClipAction {
  uint32_t events = 0;
  uint8_t keyCode = 0;  // for kEvKeyPress
  ActionCode code;
};

// PlaceObject, PlaceObject2 and PlaceObject3.
struct PlaceObject {
  int version = 2;  // 1, 2 or 3
  int depth = 0;
  bool move = false;  // modifies the object already at depth
  std::optional<int> characterId;
  std::optional<Matrix> matrix;
  std::optional<ColorTransform> colorTransform;
  std::optional<int> ratio;
  std::optional<std::string> name;
  std::optional<int> clipDepth;
  std::optional<std::string> className;  // PlaceObject3
  std::optional<bool> visible;           // PlaceObject3
  std::optional<int> blendMode;          // PlaceObject3
  std::optional<std::vector<Filter>> filters;  // PlaceObject3
  std::optional<bool> cacheAsBitmap;     // PlaceObject3
  std::optional<Rgba> opaqueBackground;  // PlaceObject3
  std::vector<ClipAction> clipActions;
};

struct RemoveObject {
  int depth = 0;
  std::optional<int> characterId;  // RemoveObject (version 1) names one
};

struct DoAction {
  ActionCode code;
};

struct DoInitAction {
  int spriteId = 0;
  ActionCode code;
};

// SOUNDINFO: how a StartSound tag or a button plays a sound. Positions are
// in 44.1 kHz frames; envelope levels from 0 to 32768.
struct SoundInfo {
  bool syncStop = false;
  bool noMultiple = false;
  std::optional<uint32_t> inPoint, outPoint;
  int loops = 1;
  struct EnvelopePoint {
    uint32_t pos44 = 0;
    int left = 32768, right = 32768;
  };
  std::vector<EnvelopePoint> envelope;
};

// StartSound (by id) and StartSound2 (by class name, looked up in exports).
struct StartSound {
  int soundId = 0;
  std::string className;
  SoundInfo info;
};

// DefineSound: the stored format and the data as stored (for MP3 the two
// seek bytes are dropped).
struct SoundDef {
  int id = 0;
  int codec = 3;
  int rateCode = 3;
  bool sixteenBit = true;
  bool stereo = false;
  uint32_t sampleCount = 0;
  std::string data;
};

// SoundStreamHead / SoundStreamHead2 of a timeline.
struct StreamHead {
  int codec = 3;
  int rateCode = 3;
  bool sixteenBit = true;
  bool stereo = false;
  int samplesPerFrame = 0;
};

// One control tag of a frame, in tag order.
struct ControlTag {
  enum class Kind { Place, Remove, Action, InitAction, Sound, Other } kind = Kind::Other;
  int code = 0;
  PlaceObject place;
  RemoveObject remove;
  DoAction action;
  DoInitAction initAction;
  StartSound sound;
};

struct Frame {
  std::vector<ControlTag> tags;
  std::vector<std::string> labels;  // FrameLabel tags of this frame
  // The frame's SoundStreamBlock: its sound data (for MP3 without the sample
  // count and seek fields, which streamSamples holds).
  std::optional<std::string> streamBlock;
  int streamSamples = 0;
};

// The frames of the main movie or of a sprite.
struct Timeline {
  std::vector<Frame> frames;
  // Declared frame count (header or DefineSprite); frames holds at least one.
  int declaredFrames = 0;
  std::optional<StreamHead> streamHead;  // the timeline's streaming sound
  int FrameCount() const { return static_cast<int>(frames.size()); }
  // 0-based frame of a label; case-insensitive for ASCII letters.
  std::optional<int> FindLabel(const std::string& label) const;
};

struct SpriteDef {
  int id = 0;
  Timeline timeline;
};

// A button state record.
struct ButtonRecord {
  uint8_t states = 0;  // bit 0 up, 1 over, 2 down, 3 hit test
  int characterId = 0;
  int depth = 0;
  Matrix matrix;
  ColorTransform colorTransform;
  std::vector<Filter> filters;
  int blendMode = 0;
};

// Button condition bits (DefineButton2 BUTTONCONDACTION), as a 16-bit value
// with the first stored byte in the high half.
enum ButtonCondBits : uint32_t {
  kCondIdleToOverUp = 1u << 8,
  kCondOverUpToIdle = 1u << 9,
  kCondOverUpToOverDown = 1u << 10,  // press
  kCondOverDownToOverUp = 1u << 11,  // release
  kCondOverDownToOutDown = 1u << 12, // drag out
  kCondOutDownToOverDown = 1u << 13, // drag over
  kCondOutDownToIdle = 1u << 14,     // release outside
  kCondIdleToOverDown = 1u << 15,
  kCondOverDownToIdle = 1u << 0,
};

struct ButtonAction {
  uint32_t conditions = 0;  // ButtonCondBits
  int keyCode = 0;          // CondKeyPress, 0 when none
  ActionCode code;
};

struct ButtonDef {
  int id = 0;
  bool trackAsMenu = false;
  std::vector<ButtonRecord> records;
  std::vector<ButtonAction> actions;
  // DefineButtonSound: the sound (0: none) played on rolling out, rolling
  // over, pressing and releasing.
  struct Sound {
    int soundId = 0;
    SoundInfo info;
  };
  Sound sounds[4];
};

// DefineEditText: a text field's bounds, font, format and flags.
struct EditTextDef {
  int id = 0;
  Rect bounds;
  std::string variableName;
  std::string initialText;
  bool hasText = false, wordWrap = false, multiline = false, password = false, readOnly = false;
  bool autoSize = false, noSelect = false, border = false, wasStatic = false, html = false, useOutlines = false;
  int fontId = 0;  // 0: none given
  std::string fontClass;
  double fontHeight = 240;  // twips
  std::optional<Rgba> color;
  int maxLength = 0;  // 0: no limit
  bool hasLayout = false;
  int align = 0;  // 0 left, 1 right, 2 center, 3 justify
  double leftMargin = 0, rightMargin = 0, indent = 0, leading = 0;  // twips
};

struct Character {
  enum class Kind { Shape, Sprite, Button, EditText, Bitmap, Sound, Font, StaticText, Other } kind = Kind::Other;
  int id = 0;
  int tagCode = 0;
  // Shapes: decoded when the movie is read. A shape that could not be
  // decoded has none, and shapeError says why.
  std::shared_ptr<const Shape> shape;
  std::shared_ptr<const MorphShape> morph;  // morph shapes: `shape` is the start
  std::string shapeError;
  std::shared_ptr<const SpriteDef> sprite;
  std::shared_ptr<const ButtonDef> button;
  std::shared_ptr<const EditTextDef> editText;
  // Bitmaps: the decoded pixels, or none and the reason in bitmapError.
  std::shared_ptr<const render::Bitmap> bitmap;
  std::string bitmapError;
  std::shared_ptr<const SoundDef> sound;
  std::shared_ptr<FontDef> font;
  std::shared_ptr<const StaticTextDef> staticText;
};

struct Header {
  char signature[3] = {'F', 'W', 'S'};
  int version = 0;
  uint32_t declaredLength = 0;  // uncompressed file length from the header
  Rect frameRect;
  double frameRate = 0;
  int frameCount = 0;
  bool compressed = false;
};

struct Movie {
  Header header;
  bool as3 = false;     // FileAttributes says ActionScript 3: no ActionScript 1/2 runs
  bool hasAbc = false;  // DoABC code present: not playable
  bool useNetwork = false;
  Rgba background{255, 255, 255, 255};
  bool hasBackground = false;
  // The root timeline's ScriptLimits tag (the last one read); 0 where the
  // tag is missing or gives 0, for the player's default.
  int maxRecursionDepth = 0;
  int scriptTimeoutSeconds = 0;
  Timeline timeline;
  std::map<int, Character> characters;
  std::map<std::string, int> exports;  // linkage name -> character id
  // Notes about content skipped while decoding (truncation, bad tags).
  std::vector<std::string> warnings;
  bool truncated = false;
};

// Upper bound for the uncompressed size of a CWS movie.
constexpr uint32_t kMaxMovieBytes = 256u * 1024u * 1024u;

// The uncompressed file (header included) of an FWS or CWS movie. Throws
// FormatError for anything else.
std::string Uncompress(const std::string& file);

// Decodes a whole movie. Throws FormatError when the header is unusable or
// the movie is of a kind the engine does not play; damaged tags past the
// header are skipped or end the movie early with a warning.
Movie ReadMovie(const std::string& file);

}  // namespace vlm::swf

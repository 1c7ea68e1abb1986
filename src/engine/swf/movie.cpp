/*
 * Turns a SWF file into a Movie. Uncompress inflates a compressed body, ReadMovie reads the
 * header, and a TagReader walks the tag stream. Control tags are grouped into frames at each
 * ShowFrame, while definition tags from the root timeline fill movie.characters; sprites are read
 * recursively with the same reader. Script bytes are kept as ActionCode offsets into one shared
 * string holding the inflated file. Reader state carries across tags, so JPEGTables must come
 * before the images that use it, FileAttributes must come before the scripts it suppresses, and a
 * font must be defined before its font info.
 */
#include "swf/movie.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

#include "swf/bitmap_decode.h"
#include "swf/text.h"

namespace vlm::swf {

namespace {

// Case-insensitive only for ASCII. Bytes from 0x80 up must match exactly, so "Start" equals
// "START", but non-ASCII letters differ by case.
bool SameLabel(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x < 0x80) x = static_cast<unsigned char>(std::tolower(x));
    if (y < 0x80) y = static_cast<unsigned char>(std::tolower(y));
    if (x != y) return false;
  }
  return true;
}

// Skips a PlaceObject3 / DefineButton2 filter list.
ActionCode CodeAt(const std::shared_ptr<const std::string>& data, const Stream& s, size_t begin, size_t end) {
  // `s` views bytes inside *data; convert its positions to offsets in data.
  size_t base = static_cast<size_t>(s.Data() - reinterpret_cast<const uint8_t*>(data->data()));
  // base is where `s`'s view begins inside *data. If the view starts at byte 1000, begin 2 becomes
  // offset 1002, so `s` must view bytes of that same string.
  return ActionCode{data, base + begin, base + end};
}

// Returns one ClipAction per record until a zero event mask or the end of the tag. Each record's
// code runs from its start to its declared size, and the stream is then moved past the record.
std::vector<ClipAction> ReadClipActions(Stream& s, int version, const std::shared_ptr<const std::string>& data) {
  std::vector<ClipAction> out;
  s.U16();  // reserved
  // Event masks are 16 bits up to movie version 5 and 32 bits after that.
  auto flags = [&]() -> uint32_t { return version <= 5 ? s.U16() : s.U32(); };
  flags();  // all event flags
  for (;;) {
    if (s.AtEnd()) break;  // some writers omit the end marker
    uint32_t ev = flags();
    if (ev == 0) break;
    uint32_t size = s.U32();
    // The size is checked against what is left in the tag before it is used, so `end` stays inside
    // the tag's bytes.
    if (size > s.Remaining()) throw SwfError("clip action record runs past the end of its tag");
    ClipAction a;
    a.events = ev;
    size_t begin = s.Pos();
    size_t end = begin + size;
    // A key-press record starts with a key code byte, which is left out of the code range by
    // moving begin one byte on.
    if (ev & kEvKeyPress) {
      if (size == 0) throw SwfError("clip key action without a key code");
      a.keyCode = s.U8();
      ++begin;
    }
    a.code = CodeAt(data, s, begin, end);
    // The stream jumps to the record's end, so the code bytes are never parsed here.
    s.Seek(end);
    out.push_back(std::move(a));
  }
  return out;
}

// PlaceObject has a fixed layout. PlaceObject2 and 3 read fields in flag order, and a field only
// appears when its bit is set, so the read order below is the order the bytes come in.
PlaceObject ReadPlace(int tagCode, Stream& s, int version, const std::shared_ptr<const std::string>& data) {
  PlaceObject p;
  // The colour transform is optional and is read only when bytes remain in the tag.
  if (tagCode == kPlaceObject) {
    p.version = 1;
    p.characterId = s.U16();
    p.depth = s.U16();
    p.matrix = s.ReadMatrix();
    if (!s.AtEnd()) p.colorTransform = s.ReadCxform(false);
    return p;
  }
  // Version 3 has a second flag byte, and its depth follows both flag bytes.
  p.version = tagCode == kPlaceObject3 ? 3 : 2;
  uint8_t f = s.U8();
  uint8_t f2 = tagCode == kPlaceObject3 ? s.U8() : 0;
  p.depth = s.U16();
  p.move = f & 0x01;
  // The class name comes before the character id and is read when bit 0x08 of the second byte is
  // set, or when its bit 0x10 is set together with a character id.
  if (p.version == 3 && ((f2 & 0x08) || ((f2 & 0x10) && (f & 0x02)))) p.className = s.CString();
  if (f & 0x02) p.characterId = s.U16();
  if (f & 0x04) p.matrix = s.ReadMatrix();
  if (f & 0x08) p.colorTransform = s.ReadCxform(true);
  if (f & 0x10) p.ratio = s.U16();
  if (f & 0x20) p.name = MovieTextToUtf8(version, s.CString());
  if (f & 0x40) p.clipDepth = s.U16();
  if (p.version == 3) {
    if (f2 & 0x01) p.filters = ReadFilters(s);
    if (f2 & 0x02) p.blendMode = s.U8();
    if (f2 & 0x04) p.cacheAsBitmap = s.U8() != 0;
    if (f2 & 0x20) p.visible = s.U8() != 0;
    if (f2 & 0x40) p.opaqueBackground = s.ReadRgba();
  }
  // Clip actions, when present, are always last in the tag.
  if (f & 0x80) p.clipActions = ReadClipActions(s, version, data);
  return p;
}

// Decodes the tags of one timeline (the movie's or a sprite's). Definition
// tags only occur in the movie's own timeline and go to movie.characters.
class TagReader {
 public:
  // The reader keeps a reference to the movie it fills and shares the inflated bytes with each
  // ActionCode it creates. The SWF version is taken once from the header for text decoding.
  TagReader(Movie& movie, std::shared_ptr<const std::string> data)
      : movie_(movie), data_(std::move(data)), version_(movie.header.version) {}

  // Reads tags until End or the end of the stream. Returns false when the
  // stream ended without an End tag.
  bool ReadTimeline(Stream& s, Timeline& tl, bool isRoot) {
    Frame pending;
    bool sawEnd = false;
    while (!s.AtEnd()) {
      if (s.Remaining() < 2) break;
      // A tag header packs the code in the top ten bits and the length in the low six. 0x04BF
      // gives code 18 with length 0x3F, the marker that a U32 length follows.
      uint16_t h = s.U16();
      int code = h >> 6;
      uint32_t len = h & 0x3F;
      if (len == 0x3F) {
        if (s.Remaining() < 4) break;
        len = s.U32();
      }
      // A tag longer than the rest of the stream ends the timeline. Checking before Sub keeps the
      // overrun from throwing.
      if (len > s.Remaining()) {
        Warn("tag " + std::to_string(code) + " at offset " + std::to_string(s.Pos()) + " runs past the end of the " +
             (isRoot ? "movie" : "sprite"));
        // Keep what the tag's frame had so far; the truncated tag is lost.
        if (!pending.tags.empty() || !pending.labels.empty()) tl.frames.push_back(std::move(pending));
        return false;
      }
      // The body is split off before parsing, so the outer stream resumes at the next tag even
      // when parsing stops partway through.
      Stream body = s.Sub(len);
      if (code == kEnd) {
        sawEnd = true;
        break;
      }
      // ShowFrame closes the pending frame and starts an empty one; frame indices are the order of
      // these tags.
      if (code == kShowFrame) {
        tl.frames.push_back(std::move(pending));
        pending = Frame();
        continue;
      }
      // A malformed tag is reported and skipped, and the timeline goes on with the next tag.
      try {
        if (code == kSoundStreamHead || code == kSoundStreamHead2) tl.streamHead = ReadStreamHead(body);
        else if (code == kSoundStreamBlock) ReadStreamBlock(body, tl.streamHead, pending);
        else ReadTag(code, body, pending, isRoot);
      } catch (const SwfError& e) {
        Warn("skipped malformed tag " + std::to_string(code) + ": " + e.what());
      }
    }
    // Tags after the last ShowFrame belong to no frame; the original player
    // never shows them. A timeline without any frame still gets one.
    if (tl.frames.empty()) tl.frames.push_back(std::move(pending));
    return sawEnd;
  }

 private:
  void Warn(const std::string& w) { movie_.warnings.push_back(w); }

  // The first switch handles tags allowed in any timeline. The second runs only for the root
  // timeline and adds definitions to movie.characters, keyed by id; a repeated id replaces the
  // earlier character.
  void ReadTag(int code, Stream& body, Frame& frame, bool isRoot) {
    ControlTag ct;
    ct.code = code;
    switch (code) {
      case kPlaceObject:
      case kPlaceObject2:
      case kPlaceObject3:
        ct.kind = ControlTag::Kind::Place;
        ct.place = ReadPlace(code, body, version_, data_);
        // In a movie flagged as ActionScript 3, placements keep their display data but lose their
        // clip scripts.
        if (movie_.as3) ct.place.clipActions.clear();  // timeline-only: no scripts run
        frame.tags.push_back(std::move(ct));
        return;
      case kRemoveObject:
        ct.kind = ControlTag::Kind::Remove;
        ct.remove.characterId = body.U16();
        ct.remove.depth = body.U16();
        frame.tags.push_back(std::move(ct));
        return;
      case kRemoveObject2:
        ct.kind = ControlTag::Kind::Remove;
        ct.remove.depth = body.U16();
        frame.tags.push_back(std::move(ct));
        return;
      case kDoAction:
        if (movie_.as3) return;
        ct.kind = ControlTag::Kind::Action;
        // The whole body is code; for DoInitAction below, code starts after the two-byte sprite
        // id.
        ct.action.code = CodeAt(data_, body, 0, body.Size());
        frame.tags.push_back(std::move(ct));
        return;
      case kDoInitAction:
        if (movie_.as3) return;
        ct.kind = ControlTag::Kind::InitAction;
        ct.initAction.spriteId = body.U16();
        ct.initAction.code = CodeAt(data_, body, 2, body.Size());
        frame.tags.push_back(std::move(ct));
        return;
      case kFrameLabel:
        frame.labels.push_back(MovieTextToUtf8(version_, body.CString()));
        return;
      case kStartSound:
      case kStartSound2:
        ct.kind = ControlTag::Kind::Sound;
        if (code == kStartSound) ct.sound.soundId = body.U16();
        else ct.sound.className = MovieTextToUtf8(version_, body.CString());
        ct.sound.info = ReadSoundInfo(body);
        frame.tags.push_back(std::move(ct));
        return;
      case kVideoFrame:
        return;  // video is not played
      case kSetBackgroundColor:
        // Only the first background colour in the root timeline is kept; later ones are ignored.
        if (isRoot && !movie_.hasBackground) {  // the first one counts
          movie_.background = body.ReadRgb();
          movie_.hasBackground = true;
        }
        return;
      case kScriptLimits:
        if (isRoot) {
          movie_.maxRecursionDepth = body.U16();
          movie_.scriptTimeoutSeconds = body.U16();
        }
        return;
      // This flag must come before the script tags it affects, since the checks on movie_.as3 run
      // as each tag is read.
      case kFileAttributes: {
        uint8_t f = body.U8();
        movie_.as3 = (f & 0x08) != 0;
        movie_.useNetwork = (f & 0x01) != 0;
        return;
      }
      case kDoAbc:
      case 72:  // DoABC without flags
        movie_.hasAbc = true;
        return;
      default:
        break;
    }
    // From here on, only the root timeline's tags have any effect.
    if (!isRoot) {
      // Sprites hold only control tags; anything else is ignored.
      return;
    }
    switch (code) {
      case kDefineShape:
      case kDefineShape2:
      case kDefineShape3:
      case kDefineShape4:
      case kDefineMorphShape:
      case kDefineMorphShape2: {
        Character c;
        c.kind = Character::Kind::Shape;
        c.id = body.U16();
        c.tagCode = code;
        // A shape that cannot be decoded stays a character that draws
        // nothing; the player reports it when it is placed. A morph shape
        // is drawn at its placement's ratio.
        try {
          // A morph is kept whole for later ratios, and its ratio-0 shape is stored as the plain
          // shape.
          if (code == kDefineMorphShape || code == kDefineMorphShape2) {
            c.morph = ParseMorphShape(code, body, c.id);
            c.shape = MorphAt(*c.morph, 0);
          } else {
            c.shape = ParseShape(code, body, c.id);
          }
        } catch (const std::exception& e) {
          c.shapeError = e.what();
        }
        // A failed parse still stores the character with its error, so a later placement finds it.
        movie_.characters[c.id] = std::move(c);
        return;
      }
      // The sprite's tags are read with isRoot false, so definitions inside it are dropped.
      // Whether it ended with End is not checked.
      case kDefineSprite: {
        auto def = std::make_shared<SpriteDef>();
        def->id = body.U16();
        def->timeline.declaredFrames = body.U16();
        Stream inner = body.Sub(body.Remaining());
        ReadTimeline(inner, def->timeline, false);
        Character c;
        c.kind = Character::Kind::Sprite;
        c.id = def->id;
        c.tagCode = code;
        c.sprite = std::move(def);
        movie_.characters[c.id] = std::move(c);
        return;
      }
      case kDefineButton:
      case kDefineButton2: {
        auto def = std::make_shared<ButtonDef>(ReadButtonTag(code, body));
        if (movie_.as3) def->actions.clear();
        Character c;
        c.kind = Character::Kind::Button;
        c.id = def->id;
        c.tagCode = code;
        c.button = std::move(def);
        movie_.characters[c.id] = std::move(c);
        return;
      }
      case kDefineEditText: {
        auto def = std::make_shared<EditTextDef>();
        def->id = body.U16();
        def->bounds = body.ReadRect();
        // Two flag bytes decide which optional fields follow, and they are read in the order the
        // bytes appear.
        uint8_t f1 = body.U8();
        uint8_t f2 = body.U8();
        def->hasText = f1 & 0x80;
        def->wordWrap = f1 & 0x40;
        def->multiline = f1 & 0x20;
        def->password = f1 & 0x10;
        def->readOnly = f1 & 0x08;
        def->autoSize = f2 & 0x40;
        def->noSelect = f2 & 0x10;
        def->border = f2 & 0x08;
        def->wasStatic = f2 & 0x04;
        def->html = f2 & 0x02;
        def->useOutlines = f2 & 0x01;
        if (f1 & 0x01) def->fontId = body.U16();
        if (f2 & 0x80) def->fontClass = MovieTextToUtf8(version_, body.CString());
        // A height follows when either a font id or a font class was given.
        if (f1 & 0x01 || f2 & 0x80) def->fontHeight = body.U16();
        if (f1 & 0x04) def->color = body.ReadRgba();
        if (f1 & 0x02) def->maxLength = body.U16();
        if (f2 & 0x20) {
          def->hasLayout = true;
          def->align = body.U8();
          def->leftMargin = body.U16();
          def->rightMargin = body.U16();
          def->indent = body.U16();
          def->leading = body.S16();
        }
        // The variable name is always present; the initial text follows only when the first flag
        // byte has bit 0x80 set.
        def->variableName = MovieTextToUtf8(version_, body.CString());
        if (f1 & 0x80) def->initialText = MovieTextToUtf8(version_, body.CString());
        Character c;
        c.kind = Character::Kind::EditText;
        c.id = def->id;
        c.tagCode = code;
        c.editText = std::move(def);
        movie_.characters[c.id] = std::move(c);
        return;
      }
      case kJpegTables:
        // Kept for the rest of the movie; each later DefineBits image is decoded with the last
        // tables seen.
        jpegTables_.assign(reinterpret_cast<const char*>(body.Data()), body.Size());
        return;
      case kDefineBits:
      case kDefineBitsJpeg2:
      case kDefineBitsJpeg3:
      case kDefineBitsJpeg4:
      case kDefineBitsLossless:
      case kDefineBitsLossless2: {
        Character c;
        c.kind = Character::Kind::Bitmap;
        c.id = body.U16();
        c.tagCode = code;
        // The id has already been read, so the decoder gets only the bytes after it. A failed
        // decode keeps the character with a null bitmap and its error.
        DecodedBitmap d = DecodeBitmapTag(code, body.Data() + body.Pos(), body.Remaining(), jpegTables_);
        c.bitmap = std::move(d.bitmap);
        c.bitmapError = std::move(d.error);
        if (!c.bitmap) Warn("bitmap " + std::to_string(c.id) + " could not be decoded: " + c.bitmapError);
        movie_.characters[c.id] = std::move(c);
        return;
      }
      case kDefineFont:
      case kDefineFont2:
      case kDefineFont3: {
        Character c;
        c.kind = Character::Kind::Font;
        c.tagCode = code;
        c.font = ParseFont(code, body, version_);
        c.id = c.font->id;
        movie_.characters[c.id] = std::move(c);
        return;
      }
      case kDefineFontInfo:
      case kDefineFontInfo2: {
        // Font info only changes a font defined earlier; otherwise it is dropped.
        auto it = movie_.characters.find(body.U16());
        if (it != movie_.characters.end() && it->second.font) ApplyFontInfo(code, body, version_, *it->second.font);
        return;
      }
      case kDefineText:
      case kDefineText2: {
        Character c;
        c.kind = Character::Kind::StaticText;
        c.tagCode = code;
        c.id = body.U16();
        c.staticText = ParseStaticText(code, body, c.id);
        movie_.characters[c.id] = std::move(c);
        return;
      }
      case kExportAssets: {
        // Each export maps a name to a character id; a repeated name keeps the last id.
        int n = body.U16();
        for (int i = 0; i < n; ++i) {
          int id = body.U16();
          movie_.exports[MovieTextToUtf8(version_, body.CString())] = id;
        }
        return;
      }
      case kImportAssets:
      case kImportAssets2:
        Warn("imported assets are not loaded");
        return;
      case kDefineSound: {
        auto def = std::make_shared<SoundDef>();
        def->id = body.U16();
        const uint8_t f = body.U8();
        // One byte packs the format: codec in the top four bits, rate code in the next two, then
        // the 16-bit and stereo flags.
        def->codec = f >> 4;
        def->rateCode = (f >> 2) & 3;
        def->sixteenBit = (f & 2) != 0;
        def->stereo = (f & 1) != 0;
        def->sampleCount = body.U32();
        // For codec 2, a seek field precedes the sample data and is skipped.
        if (def->codec == 2) body.S16();  // seek samples
        def->data = body.Bytes(body.Remaining());
        Character c;
        c.kind = Character::Kind::Sound;
        c.id = def->id;
        c.tagCode = code;
        c.sound = std::move(def);
        movie_.characters[c.id] = std::move(c);
        return;
      }
      case kDefineButtonSound: {
        auto it = movie_.characters.find(body.U16());
        if (it == movie_.characters.end() || !it->second.button) return;
        // A copy is changed and swapped in, so anything still holding the old pointer keeps the
        // old sound settings.
        auto def = std::make_shared<ButtonDef>(*it->second.button);
        // Sounds are assigned to the button's existing slots in order until the tag runs out. An
        // id of 0 has no sound info after it.
        for (auto& snd : def->sounds) {
          if (body.AtEnd()) break;
          snd.soundId = body.U16();
          if (snd.soundId) snd.info = ReadSoundInfo(body);
        }
        it->second.button = std::move(def);
        return;
      }
      case kDefineButtonCxform:
      case kDefineFont4:
      case kDefineFontAlignZones:
      case kDefineFontName:
      case kCsmTextSettings:
      case kProtect:
      case kEnableDebugger:
      case kEnableDebugger2:
      case kMetadata:
      case kDefineSceneAndFrameLabelData:
      case kSymbolClass:
      case kDefineScalingGrid:
      case kSetTabIndex:
      case kEnableTelemetry:
      case kDefineBinaryData:
        return;  // nothing the engine uses
      default: {
        // Other definitions (text, video) are not drawn,
        // but placing one must still work, so it gets an empty character.
        if (code == kDefineVideoStream) {
          Character c;
          c.kind = Character::Kind::Other;
          c.id = body.U16();
          c.tagCode = code;
          movie_.characters[c.id] = std::move(c);
          // A character kind is warned about only the first time its tag code is seen.
          if (unsupportedSeen_.insert(code).second) Warn("tag " + std::to_string(code) + " is not drawn");
        }
        return;
      }
    }
  }

  // Flag bits decide which fields follow; each envelope point is a position and a left and right
  // level.
  static SoundInfo ReadSoundInfo(Stream& s) {
    SoundInfo info;
    const uint8_t f = s.U8();
    info.syncStop = (f & 0x20) != 0;
    info.noMultiple = (f & 0x10) != 0;
    if (f & 0x01) info.inPoint = s.U32();
    if (f & 0x02) info.outPoint = s.U32();
    if (f & 0x04) info.loops = s.U16();
    if (f & 0x08) {
      const int n = s.U8();
      for (int i = 0; i < n; ++i) {
        SoundInfo::EnvelopePoint p;
        p.pos44 = s.U32();
        p.left = s.U16();
        p.right = s.U16();
        info.envelope.push_back(p);
      }
    }
    return info;
  }

  static StreamHead ReadStreamHead(Stream& s) {
    StreamHead h;
    // The first byte is read and dropped; the format comes from the second byte, laid out like
    // DefineSound's.
    s.U8();  // the rate and layout the player should use: the stream's own are used
    const uint8_t f = s.U8();
    h.codec = f >> 4;
    h.rateCode = (f >> 2) & 3;
    h.sixteenBit = (f & 2) != 0;
    h.stereo = (f & 1) != 0;
    h.samplesPerFrame = s.U16();
    return h;
  }

  // A block before any head has no format and is dropped. An MP3 block
  // starts with its sample count and a seek field.
  static void ReadStreamBlock(Stream& s, const std::optional<StreamHead>& head, Frame& frame) {
    if (!head) return;
    frame.streamSamples = head->samplesPerFrame;
    // For codec 2, the block's own sample count replaces the head's per-frame count.
    if (head->codec == 2) {
      frame.streamSamples = s.U16();
      s.S16();
    }
    frame.streamBlock = s.Bytes(s.Remaining());
  }

  // Reads the button's state records until a zero flag byte, then its actions. DefineButton has
  // one action made of the rest of the tag. DefineButton2 has a chain of condition records reached
  // through an offset.
  ButtonDef ReadButtonTag(int code, Stream& s) {
    ButtonDef b;
    b.id = s.U16();
    size_t actionOffsetPos = 0;
    uint16_t actionOffset = 0;
    if (code == kDefineButton2) {
      b.trackAsMenu = s.U8() & 1;
      // The action offset counts from the position of the offset field itself. A field at position
      // 3 holding 40 leads to 43.
      actionOffsetPos = s.Pos();
      actionOffset = s.U16();
    }
    for (;;) {
      uint8_t f = s.U8();
      if (f == 0) break;
      ButtonRecord r;
      r.states = f & 0x0F;
      r.characterId = s.U16();
      r.depth = s.U16();
      r.matrix = s.ReadMatrix();
      if (code == kDefineButton2) {
        r.colorTransform = s.ReadCxform(true);
        if (f & 0x10) r.filters = ReadFilters(s);
        if (f & 0x20) r.blendMode = s.U8();
      }
      b.records.push_back(r);
    }
    // The old button form has no conditions, so its single action is given kCondOverDownToOverUp.
    if (code == kDefineButton) {
      ButtonAction a;
      a.conditions = kCondOverDownToOverUp;
      a.code = CodeAt(data_, s, s.Pos(), s.Size());
      b.actions.push_back(std::move(a));
      return b;
    }
    if (actionOffset == 0) return b;
    // An offset of 0 means the button has no actions, which is why it returned above.
    s.Seek(actionOffsetPos + actionOffset);
    for (;;) {
      size_t start = s.Pos();
      uint16_t size = s.U16();
      uint8_t c0 = s.U8();
      uint8_t c1 = s.U8();
      ButtonAction a;
      // The first condition byte becomes the high byte, and bit 0 of the second is kept. The key
      // code is the second byte's upper seven bits, so 0x0B keeps bit 1 and gives key 5.
      a.conditions = (static_cast<uint32_t>(c0) << 8) | (c1 & 1u);
      a.keyCode = c1 >> 1;
      // A size of 0 marks the last record, whose code runs to the end of the tag.
      size_t end = size == 0 ? s.Size() : start + size;
      if (end > s.Size() || end < s.Pos()) throw SwfError("button action runs past the end of its tag");
      a.code = CodeAt(data_, s, s.Pos(), end);
      b.actions.push_back(std::move(a));
      if (size == 0) break;
      s.Seek(end);
    }
    return b;
  }

  Movie& movie_;
  std::shared_ptr<const std::string> data_;
  int version_;
  // The tag codes already warned about, so each is warned about once.
  std::set<int> unsupportedSeen_;
  std::string jpegTables_;  // the JPEGTables tag's data, shared by DefineBits images
};

}  // namespace

// Returns the index of the first frame with a matching label, compared with SameLabel, or nullopt.
std::optional<int> Timeline::FindLabel(const std::string& label) const {
  for (size_t i = 0; i < frames.size(); ++i)
    for (const auto& l : frames[i].labels)
      if (SameLabel(l, label)) return static_cast<int>(i);
  return std::nullopt;
}

// Returns an uncompressed file as it is. A compressed body is inflated after its eight header
// bytes, which are kept as they are, so the result still begins with the compressed signature.
std::string Uncompress(const std::string& file) {
  if (file.size() < 8) throw FormatError("not a SWF movie: the file is shorter than its header");
  const std::string sig = file.substr(0, 3);
  if (sig == "FWS") return file;
  if (sig == "ZWS") throw FormatError("LZMA-compressed movies (ZWS) are not supported");
  if (sig != "CWS") throw FormatError("not a SWF movie: unknown signature");
  Stream h(file);
  h.Skip(4);
  uint32_t length = h.U32();
  if (length < 8) throw FormatError("corrupt movie: the declared length is shorter than the header");
  if (length > kMaxMovieBytes)
    throw FormatError("the movie declares an uncompressed size of " + std::to_string(length) +
                      " bytes, more than the engine accepts");
  // Inflated a piece at a time, the output growing with the data that is
  // really there: the declared length only caps it, so a small file that
  // claims a huge size costs no more than what it holds.
  std::string out = file.substr(0, 8);
  // zlib is set up with default settings and reads the whole body after the eight-byte header as
  // input.
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw FormatError("zlib could not be initialised");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.data() + 8));
  z.avail_in = static_cast<uInt>(file.size() - 8);
  constexpr size_t kChunk = 64 * 1024;
  int rc = Z_OK;
  // Each round adds at most 64 KiB and never goes past the declared length. A declared 200000
  // bytes gives rounds of 65536, 65536, 65536 and 3392.
  while (out.size() < length) {
    const size_t have = out.size();
    const size_t want = std::min<size_t>(kChunk, length - have);
    out.resize(have + want);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + have);
    z.avail_out = static_cast<uInt>(want);
    rc = inflate(&z, Z_NO_FLUSH);
    // The string is cut back to what inflate really wrote, so no unfilled bytes remain.
    out.resize(have + (want - z.avail_out));
    if (rc != Z_OK) break;
    // Stops when a round wrote nothing and no input is left.
    if (z.avail_out == want && z.avail_in == 0) break;  // no progress: the input ran out
  }
  inflateEnd(&z);
  // An inflate error only fails the call when nothing past the header came out; otherwise the
  // partial output is kept.
  if (rc != Z_STREAM_END && rc != Z_OK && rc != Z_BUF_ERROR && out.size() <= 8)
    throw FormatError("corrupt movie: the compressed data cannot be inflated");
  // A short stream (truncated download) keeps what it inflated; a stream
  // longer than declared is cut at the declared length.
  out.shrink_to_fit();
  // shrink_to_fit releases any extra capacity the resizing left.
  return out;
}

Movie ReadMovie(const std::string& file) {
  Movie m;
  auto data = std::make_shared<const std::string>(Uncompress(file));
  Stream s(*data);
  // Past the three signature bytes, which are taken from the unmodified file; the 'C' signature
  // marks it as compressed.
  s.Skip(3);
  m.header.signature[0] = file[0];
  m.header.signature[1] = file[1];
  m.header.signature[2] = file[2];
  m.header.compressed = file[0] == 'C';
  try {
    m.header.version = s.U8();
    m.header.declaredLength = s.U32();
    m.header.frameRect = s.ReadRect();
    uint16_t rate = s.U16();
    // The frame rate is 8.8 fixed point: 0x1800 gives 24.0.
    m.header.frameRate = rate / 256.0;
    m.header.frameCount = s.U16();
  } catch (const SwfError&) {
    throw FormatError("truncated movie: the header is incomplete");
  }
  // The inflated or raw size is compared with the header's length to flag a truncated movie.
  if (data->size() < m.header.declaredLength) {
    m.truncated = true;
    m.warnings.push_back("the movie is shorter than its header says (" + std::to_string(data->size()) + " of " +
                         std::to_string(m.header.declaredLength) + " bytes)");
  }
  m.timeline.declaredFrames = m.header.frameCount;
  TagReader reader(m, data);
  // Tags start right after the header, and the sub-stream limits them to the rest of the data.
  Stream tags = s.Sub(s.Remaining());
  // A missing End tag is reported only when no truncation was reported yet, so one cause gives one
  // warning.
  if (!reader.ReadTimeline(tags, m.timeline, true) && !m.truncated) {
    m.truncated = true;
    m.warnings.push_back("the movie ends without an End tag");
  }
  // A movie flagged as ActionScript 3 without any ActionScript 3 code (as
  // later authoring tools save timeline-only movies) plays its timeline; its
  // ActionScript 1/2 tags were dropped above, as the flag makes them dead.
  if (m.hasAbc) throw FormatError("ActionScript 3 movies are not supported");
  // The movie is returned only after every tag was read; DoABC tags mark it and cause a throw
  // above.
  return m;
}

}  // namespace vlm::swf

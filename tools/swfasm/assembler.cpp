#include "assembler.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>

#include "actions.h"
#include "shape.h"
#include "sound.h"
#include "values.h"

namespace swfasm {
namespace {

struct Context {
  Movie movie;
  std::set<std::string> seen;  // directives that may be given only once
  bool noEnd = false;
  int line = 0;  // of the directive being read

  // The timeline tags go to: the movie's, or a sprite's while its block is
  // read.
  std::vector<Tag>* tags = nullptr;
  size_t frames = 0;
  bool explicitEnd = false;
  bool inSprite = false;

  void Once(const Args& a, const std::string& group) {
    if (!seen.insert(group).second) Fail(a.Line(), group + " is set more than once");
  }
  void AddTag(uint16_t code, Bytes body, bool forceLong = false) {
    if (code == kTagShowFrame && ++frames > 0xFFFF) Fail(line, "more than 65535 frames");
    tags->push_back(Tag{code, std::move(body), forceLong});
  }
};

using Handler = void (*)(Args&, const Directive&, Context&);

int64_t Int(Args& a, size_t i, const std::string& what, int64_t lo, int64_t hi) {
  return ParseInteger(a.Positional(i, what).text, lo, hi, a.Line(), what);
}

int32_t Length(const std::string& text, int line, const std::string& what) {
  return static_cast<int32_t>(ParseLength(text, line, what));
}

int32_t Length(const Token& t, int line, const std::string& what) { return Length(t.text, line, what); }

// ---- header and output directives ----

void DoVersion(Args& a, const Directive&, Context& c) {
  c.Once(a, "version");
  c.movie.version = static_cast<int>(Int(a, 0, "version", 1, 45));
  a.Finish();
}

void DoSize(Args& a, const Directive&, Context& c) {
  c.Once(a, "frame size");
  const std::string& text = a.Positional(0, "WIDTHxHEIGHT").text;
  size_t x = text.find('x');
  if (x == std::string::npos) Fail(a.Line(), "size must be WIDTHxHEIGHT, e.g. 550x400");
  c.movie.frame = Rect{0, Length(text.substr(0, x), a.Line(), "width"), 0,
                       Length(text.substr(x + 1), a.Line(), "height")};
  a.Finish();
}

Rect ReadRect(Args& a) {
  Rect r;
  r.xMin = Length(a.Positional(0, "XMIN"), a.Line(), "XMIN");
  r.xMax = Length(a.Positional(1, "XMAX"), a.Line(), "XMAX");
  r.yMin = Length(a.Positional(2, "YMIN"), a.Line(), "YMIN");
  r.yMax = Length(a.Positional(3, "YMAX"), a.Line(), "YMAX");
  return r;
}

void DoFrameRect(Args& a, const Directive&, Context& c) {
  c.Once(a, "frame size");
  c.movie.frame = ReadRect(a);
  a.Finish();
}

void DoRate(Args& a, const Directive&, Context& c) {
  c.Once(a, "rate");
  int64_t fixed = ParseFixed(a.Positional(0, "frames per second").text, 256, a.Line(), "rate");
  if (fixed < 0 || fixed > 0xFFFF) Fail(a.Line(), "rate must lie in 0..255.99");
  c.movie.frameRate = static_cast<uint16_t>(fixed);
  a.Finish();
}

void DoCompress(Args& a, const Directive&, Context& c) {
  c.Once(a, "compress");
  const std::string& mode = a.Positional(0, "zlib or none").text;
  if (mode == "zlib")
    c.movie.compress = true;
  else if (mode == "none")
    c.movie.compress = false;
  else
    Fail(a.Line(), "compress must be zlib or none, not '" + mode + "'");
  a.Finish();
}

void DoFrameCount(Args& a, const Directive&, Context& c) {
  c.Once(a, "frame-count");
  c.movie.frameCount = static_cast<uint16_t>(Int(a, 0, "frame count", 0, 0xFFFF));
  a.Finish();
}

void DoSignature(Args& a, const Directive&, Context& c) {
  c.Once(a, "signature");
  const std::string& sig = a.Positional(0, "3-byte signature").text;
  if (sig.size() != 3) Fail(a.Line(), "signature must be exactly 3 bytes, not '" + sig + "'");
  c.movie.signature = sig;
  a.Finish();
}

void DoFileLength(Args& a, const Directive&, Context& c) {
  c.Once(a, "file-length");
  c.movie.fileLength = static_cast<uint32_t>(Int(a, 0, "file length", 0, 0xFFFFFFFF));
  a.Finish();
}

void DoNoEnd(Args& a, const Directive&, Context& c) {
  c.Once(a, "no-end");
  c.noEnd = true;
  a.Finish();
}

void DoTruncate(Args& a, const Directive&, Context& c) {
  c.Once(a, "truncate");
  c.movie.truncateTo = static_cast<size_t>(Int(a, 0, "byte count", 0, 0xFFFFFFFF));
  c.movie.truncateLine = a.Line();
  a.Finish();
}

void DoAppend(Args& a, const Directive&, Context& c) {
  std::vector<Token> bytes = a.RestPositional(0);
  if (bytes.empty()) Fail(a.Line(), "append: missing bytes");
  AppendByteTokens(bytes, 0, c.movie.trailer, a.Line());
  a.Finish();
}

void DoPatch(Args& a, const Directive&, Context& c) {
  Patch p;
  p.line = a.Line();
  p.offset = static_cast<size_t>(Int(a, 0, "offset", 0, 0xFFFFFFFF));
  std::vector<Token> bytes = a.RestPositional(1);
  if (bytes.empty()) Fail(a.Line(), "patch: missing bytes");
  AppendByteTokens(bytes, 0, p.bytes, a.Line());
  c.movie.patches.push_back(std::move(p));
  a.Finish();
}

// ---- tags ----

void DoShowFrame(Args& a, const Directive&, Context& c) {
  int64_t n = a.HasPositional(0) ? Int(a, 0, "repeat count", 1, 0xFFFF) : 1;
  for (int64_t i = 0; i < n; ++i) c.AddTag(kTagShowFrame, {});
  a.Finish();
}

void DoEnd(Args& a, const Directive&, Context& c) {
  c.explicitEnd = true;
  c.AddTag(kTagEnd, {});
  a.Finish();
}

void DoBackground(Args& a, const Directive&, Context& c) {
  ByteWriter w;
  w.Rgb(ParseColour(a.Positional(0, "colour").text, false, a.Line()));
  c.AddTag(kTagSetBackgroundColor, w.Take());
  a.Finish();
}

void DoLabel(Args& a, const Directive&, Context& c) {
  ByteWriter w;
  const Token& name = a.Positional(0, "label name");
  if (name.text.find('\0') != std::string::npos) Fail(a.Line(), "a label cannot contain a zero byte");
  w.String(name.text);
  if (a.Flag("anchor")) w.U8(1);
  c.AddTag(kTagFrameLabel, w.Take());
  a.Finish();
}

void DoRawTag(Args& a, const Directive& d, Context& c) {
  uint16_t code = static_cast<uint16_t>(Int(a, 0, "tag code", 0, kMaxTagCode));
  bool forceLong = a.Flag("long");
  Bytes body;
  AppendByteTokens(a.RestPositional(1), 0, body, a.Line());
  for (const Directive& child : d.children) {
    if (child.hasBlock) Fail(child.line, "a byte line cannot open a block");
    AppendByteTokens({child.head}, 0, body, child.line);
    AppendByteTokens(child.args, 0, body, child.line);
  }
  c.AddTag(code, std::move(body), forceLong);
  a.Finish(true);
}

void RequireBlock(const Directive& d, const std::string& usage) {
  if (!d.hasBlock) Fail(d.line, d.keyword + " needs a block: " + usage);
}

// x=, y=, scale= or scalex=/scaley=: a matrix, or none when none is given.
std::optional<Matrix> ReadMatrix(Args& a) {
  int line = a.Line();
  std::optional<Token> x = a.Option("x"), y = a.Option("y");
  std::optional<Token> scale = a.Option("scale"), sx = a.Option("scalex"), sy = a.Option("scaley");
  if (scale && (sx || sy)) Fail(line, "give scale= or scalex=/scaley=, not both");
  if (!x && !y && !scale && !sx && !sy) return std::nullopt;
  Matrix m;
  if (x) m.translateX = Length(*x, line, "x");
  if (y) m.translateY = Length(*y, line, "y");
  auto fixed = [line](const Token& t, const char* what) {
    int64_t v = ParseFixed(t.text, 0x10000, line, what);
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
      Fail(line, std::string(what) + " " + t.text + " is too large");
    return static_cast<int32_t>(v);
  };
  if (scale) m.scaleX = m.scaleY = fixed(*scale, "scale");
  if (sx) m.scaleX = fixed(*sx, "scalex");
  if (sy) m.scaleY = fixed(*sy, "scaley");
  m.hasScale = scale || sx || sy;
  return m;
}

// red= green= blue= alpha= (percent multipliers) and addred= addgreen=
// addblue= addalpha= (added to the 0..255 channel): a colour transform, or
// none when none is given.
std::optional<ColourTransform> ReadColourTransform(Args& a) {
  static const char* kChannels[4] = {"red", "green", "blue", "alpha"};
  ColourTransform c;
  for (int i = 0; i < 4; ++i) {
    if (std::optional<Token> t = a.Option(kChannels[i])) {
      c.hasMult = true;
      c.mult[i] = static_cast<int32_t>(ParseScaled(t->text, 256, 100, a.Line(), kChannels[i]));
      if (c.mult[i] < -16384 || c.mult[i] > 16383)
        Fail(a.Line(), std::string(kChannels[i]) + " " + t->text + "% is out of range -6400..6399");
    }
    std::string add = std::string("add") + kChannels[i];
    if (std::optional<Token> t = a.Option(add)) {
      c.hasAdd = true;
      c.add[i] = static_cast<int32_t>(ParseInteger(t->text, -16384, 16383, a.Line(), add));
    }
  }
  if (!c.hasMult && !c.hasAdd) return std::nullopt;
  return c;
}

// A key for button conditions and clip key events: one ASCII character in
// quotes, a code 0..127, or the name of a special key.
uint8_t ParseKeyCode(const Token& t, int line) {
  static constexpr std::pair<const char*, uint8_t> kNames[] = {
      {"left", 1},  {"right", 2},   {"home", 3},    {"end", 4},     {"insert", 5},
      {"delete", 6}, {"backspace", 8}, {"enter", 13}, {"up", 14},     {"down", 15},
      {"pageup", 16}, {"pagedown", 17}, {"tab", 18},  {"escape", 19}, {"space", 32}};
  if (t.IsString()) {
    if (t.text.size() != 1 || static_cast<unsigned char>(t.text[0]) > 127)
      Fail(line, "a key in quotes must be one ASCII character, not \"" + t.text + "\"");
    return static_cast<uint8_t>(t.text[0]);
  }
  for (auto [name, code] : kNames)
    if (t.text == name) return code;
  return static_cast<uint8_t>(ParseInteger(t.text, 0, 127, line, "key code"));
}

struct NamedBit {
  const char* name;
  uint32_t bit;
};

// The words of an "on" or "onclip" line: event names from `table`, "key K"
// and "no-end" (no end-of-actions byte after the block's actions).
struct EventWords {
  uint32_t flags = 0;
  std::optional<uint8_t> key;
  bool noEnd = false;
};

EventWords ReadEventWords(const Directive& d, std::span<const NamedBit> table) {
  EventWords e;
  for (size_t i = 0; i < d.args.size(); ++i) {
    const Token& t = d.args[i];
    if (t.hasKey || t.IsString()) Fail(d.line, d.keyword + ": unexpected argument '" + t.text + "'");
    if (t.text == "key") {
      if (i + 1 >= d.args.size()) Fail(d.line, d.keyword + ": key needs a key: key \"a\", key 13 or key enter");
      if (e.key) Fail(d.line, d.keyword + ": only one key per block");
      e.key = ParseKeyCode(d.args[++i], d.line);
      continue;
    }
    if (t.text == "no-end") {
      e.noEnd = true;
      continue;
    }
    auto it = std::find_if(table.begin(), table.end(), [&](const NamedBit& n) { return t.text == n.name; });
    if (it == table.end()) {
      std::string names;
      for (const NamedBit& n : table) names += std::string(names.empty() ? "" : ", ") + n.name;
      Fail(d.line, d.keyword + ": unknown event '" + t.text + "' (expected " + names + " or key K)");
    }
    e.flags |= it->bit;
  }
  if (!e.flags && !e.key) Fail(d.line, d.keyword + " needs an event, as in " + d.keyword + " release { ... }");
  return e;
}

// Clip events as the 32 bits of the flags field, first byte lowest.
constexpr NamedBit kClipEvents[] = {
    {"load", 1u << 0},           {"enterframe", 1u << 1}, {"unload", 1u << 2},
    {"mousemove", 1u << 3},      {"mousedown", 1u << 4},  {"mouseup", 1u << 5},
    {"keydown", 1u << 6},        {"keyup", 1u << 7},      {"data", 1u << 8},
    {"initialize", 1u << 9},     {"press", 1u << 10},     {"release", 1u << 11},
    {"releaseoutside", 1u << 12}, {"rollover", 1u << 13}, {"rollout", 1u << 14},
    {"dragover", 1u << 15},      {"dragout", 1u << 16},   {"construct", 1u << 18}};
constexpr uint32_t kClipKeyPress = 1u << 17;

// The clip actions of a place block: one record per onclip block. Version 6
// and later store event flags in 4 bytes, earlier versions in 2.
void WriteClipActions(const Directive& place, int version, ByteWriter& w) {
  bool wide = version >= 6;
  struct Event {
    uint32_t flags;
    std::optional<uint8_t> key;
    Bytes actions;
  };
  std::vector<Event> events;
  uint32_t all = 0;
  for (const Directive& child : place.children) {
    if (child.keyword != "onclip")
      Fail(child.line, "unknown line '" + child.keyword + "' in place (expected onclip EVENT { ... })");
    RequireBlock(child, "onclip EVENT { ... }");
    EventWords e = ReadEventWords(child, kClipEvents);
    if (e.key) e.flags |= kClipKeyPress;
    if (!wide && e.flags > 0xFFFF)
      Fail(child.line, "events dragout, construct and key need version 6 or later (earlier "
                       "versions store 2 bytes of event flags)");
    all |= e.flags;
    events.push_back(Event{e.flags, e.key, AssembleActions(child.children, !e.noEnd)});
  }
  auto flags = [&](uint32_t v) {
    if (wide)
      w.U32(v);
    else
      w.U16(static_cast<uint16_t>(v));
  };
  w.U16(0);
  flags(all);
  for (const Event& e : events) {
    flags(e.flags);
    w.U32(static_cast<uint32_t>(e.actions.size() + (e.key ? 1 : 0)));
    if (e.key) w.U8(*e.key);
    w.Append(e.actions);
  }
  flags(0);
}

void DoPlace(Args& a, const Directive& d, Context& c) {
  int line = a.Line();
  uint16_t depth = static_cast<uint16_t>(Int(a, 0, "depth", 0, 0xFFFF));
  bool move = a.Flag("move");
  std::optional<Token> character = a.Option("char");
  std::optional<Token> name = a.Option("name");
  std::optional<Token> ratio = a.Option("ratio");
  std::optional<Token> clipDepth = a.Option("clipdepth");
  std::optional<Matrix> matrix = ReadMatrix(a);
  std::optional<ColourTransform> colour = ReadColourTransform(a);
  a.Finish(true);
  if (!character && !move)
    Fail(line, "place needs char=ID, or move to change the object already at depth " +
                   std::to_string(depth));

  uint8_t flags = 0;
  if (move) flags |= 0x01;
  if (character) flags |= 0x02;
  if (matrix) flags |= 0x04;
  if (colour) flags |= 0x08;
  if (ratio) flags |= 0x10;
  if (name) flags |= 0x20;
  if (clipDepth) flags |= 0x40;
  if (d.hasBlock) flags |= 0x80;

  ByteWriter w;
  w.U8(flags);
  w.U16(depth);
  if (character) w.U16(static_cast<uint16_t>(ParseInteger(character->text, 0, 0xFFFF, line, "char")));
  if (matrix) w.MatrixRecord(*matrix);
  if (colour) w.ColourTransformRecord(*colour);
  if (ratio) w.U16(static_cast<uint16_t>(ParseInteger(ratio->text, 0, 0xFFFF, line, "ratio")));
  if (name) {
    if (name->text.find('\0') != std::string::npos) Fail(line, "a name cannot contain a zero byte");
    w.String(name->text);
  }
  if (clipDepth) w.U16(static_cast<uint16_t>(ParseInteger(clipDepth->text, 0, 0xFFFF, line, "clipdepth")));
  if (d.hasBlock) WriteClipActions(d, c.movie.version, w);
  c.AddTag(kTagPlaceObject2, w.Take());
}

void DoRemove(Args& a, const Directive&, Context& c) {
  ByteWriter w;
  w.U16(static_cast<uint16_t>(Int(a, 0, "depth", 0, 0xFFFF)));
  c.AddTag(kTagRemoveObject2, w.Take());
  a.Finish();
}

// shape, shape2, shape3: a block of style and drawing lines.
void DoShape(Args& a, const Directive& d, Context& c, int version) {
  ShapeDefinition shape;
  shape.version = version;
  shape.id = static_cast<uint16_t>(Int(a, 0, "shape id", 0, 0xFFFF));
  a.Finish(true);
  if (!d.hasBlock) Fail(a.Line(), d.keyword + " needs a block: " + d.keyword + " ID { ... }");

  bool alpha = version >= 3;
  std::optional<Rect> bounds;
  std::optional<Rect> drawn;  // union of drawn rectangles including half line widths
  for (const Directive& child : d.children) {
    Args ca(child);
    int line = child.line;
    if (child.keyword == "fill") {
      shape.fills.push_back(FillStyle{ParseColour(ca.Positional(0, "colour").text, alpha, line)});
    } else if (child.keyword == "line") {
      int64_t width = ParseLength(ca.Positional(0, "width").text, line, "line width");
      if (width < 0 || width > 0xFFFF) Fail(line, "line width must lie in 0..65535 twips");
      LineStyle style;
      style.width = static_cast<uint16_t>(width);
      style.colour = ParseColour(ca.Positional(1, "colour").text, alpha, line);
      shape.lines.push_back(style);
    } else if (child.keyword == "bounds") {
      if (bounds) Fail(line, "bounds given twice");
      bounds = ReadRect(ca);
    } else if (child.keyword == "rect") {
      int32_t x = Length(ca.Positional(0, "X"), line, "X");
      int32_t y = Length(ca.Positional(1, "Y"), line, "Y");
      int32_t w = Length(ca.Positional(2, "WIDTH"), line, "WIDTH");
      int32_t h = Length(ca.Positional(3, "HEIGHT"), line, "HEIGHT");
      if (w <= 0 || h <= 0) Fail(line, "rect width and height must be positive");
      if (w > 0xFFFF || h > 0xFFFF) Fail(line, "rect sides must be at most 65535 twips");
      // Each style is chosen by a 1-based index; 0 means none. Without
      // options a rectangle uses the first fill and the first line, if any.
      auto pick = [&](const char* key, size_t count) -> std::optional<uint32_t> {
        std::optional<Token> t = ca.Option(key);
        int64_t index = t ? ParseInteger(t->text, 0, static_cast<int64_t>(count), line, key) : 1;
        if (count == 0) return std::nullopt;
        return static_cast<uint32_t>(index);
      };
      std::optional<uint32_t> fill = pick("fill", shape.fills.size());
      std::optional<uint32_t> lineStyle = pick("line", shape.lines.size());
      AddRectangle(shape, x, y, w, h, fill, lineStyle);
      int32_t pad = lineStyle && *lineStyle > 0 ? (shape.lines[*lineStyle - 1].width + 1) / 2 : 0;
      Rect r{x - pad, x + w + pad, y - pad, y + h + pad};
      if (!drawn) {
        drawn = r;
      } else {
        drawn->xMin = std::min(drawn->xMin, r.xMin);
        drawn->xMax = std::max(drawn->xMax, r.xMax);
        drawn->yMin = std::min(drawn->yMin, r.yMin);
        drawn->yMax = std::max(drawn->yMax, r.yMax);
      }
    } else {
      Fail(line, "unknown line '" + child.keyword + "' in " + d.keyword +
                     " (expected fill, line, rect or bounds)");
    }
    ca.Finish();
  }
  shape.bounds = bounds ? *bounds : drawn ? *drawn : Rect{};
  c.AddTag(ShapeTagCode(version), EncodeShape(shape));
}

void DoShape1(Args& a, const Directive& d, Context& c) { DoShape(a, d, c, 1); }
void DoShape2(Args& a, const Directive& d, Context& c) { DoShape(a, d, c, 2); }
void DoShape3(Args& a, const Directive& d, Context& c) { DoShape(a, d, c, 3); }

// ---- action code ----

// actions [no-end] { ... }: a DoAction tag in the current frame.
void DoActions(Args& a, const Directive& d, Context& c) {
  bool noEnd = a.Flag("no-end");
  a.Finish(true);
  RequireBlock(d, "actions { ... }");
  c.AddTag(kTagDoAction, AssembleActions(d.children, !noEnd));
}

// initactions SPRITE_ID [no-end] { ... }: a DoInitAction tag.
void DoInitActions(Args& a, const Directive& d, Context& c) {
  uint16_t sprite = static_cast<uint16_t>(Int(a, 0, "sprite id", 0, 0xFFFF));
  bool noEnd = a.Flag("no-end");
  a.Finish(true);
  RequireBlock(d, "initactions SPRITE_ID { ... }");
  ByteWriter w;
  w.U16(sprite);
  w.Append(AssembleActions(d.children, !noEnd));
  c.AddTag(kTagDoInitAction, w.Take());
}

// ---- sprites and buttons ----

void RunDirectives(const std::vector<Directive>& directives, Context& c);

// sprite ID [no-end] [frame-count=N] { ... }: a DefineSprite whose block is a
// timeline of its own (place, remove, showframe, label, actions, tag, end).
void DoSprite(Args& a, const Directive& d, Context& c) {
  uint16_t id = static_cast<uint16_t>(Int(a, 0, "sprite id", 0, 0xFFFF));
  bool noEnd = a.Flag("no-end");
  std::optional<Token> frameCount = a.Option("frame-count");
  a.Finish(true);
  RequireBlock(d, "sprite ID { ... }");

  std::vector<Tag> tags;
  std::vector<Tag>* outerTags = c.tags;
  size_t outerFrames = c.frames;
  bool outerEnd = c.explicitEnd;
  c.tags = &tags;
  c.frames = 0;
  c.explicitEnd = false;
  c.inSprite = true;
  RunDirectives(d.children, c);
  size_t frames = c.frames;
  bool explicitEnd = c.explicitEnd;
  c.tags = outerTags;
  c.frames = outerFrames;
  c.explicitEnd = outerEnd;
  c.inSprite = false;
  c.line = d.line;

  ByteWriter w;
  w.U16(id);
  w.U16(frameCount ? static_cast<uint16_t>(ParseInteger(frameCount->text, 0, 0xFFFF, d.line, "frame-count"))
                   : static_cast<uint16_t>(frames));
  for (const Tag& t : tags) WriteTag(w, t);
  if (!explicitEnd && !noEnd) w.TagHeader(kTagEnd, 0);
  c.AddTag(kTagDefineSprite, w.Take());
}

// state up,over,down,hit char=ID depth=N [matrix] [colour transform]: a
// button record. The colour transform exists in DefineButton2 only.
void WriteButtonRecord(const Directive& d, bool withColour, ByteWriter& w) {
  static constexpr NamedBit kStates[] = {{"up", 1}, {"over", 2}, {"down", 4}, {"hit", 8}};
  Args a(d);
  uint8_t states = 0;
  for (const NamedBit& s : kStates)
    if (a.Flag(s.name)) states |= static_cast<uint8_t>(s.bit);
  std::optional<Token> character = a.Option("char");
  std::optional<Token> depth = a.Option("depth");
  std::optional<Matrix> matrix = ReadMatrix(a);
  std::optional<ColourTransform> colour = ReadColourTransform(a);
  a.Finish();
  if (!states) Fail(d.line, "state needs at least one of up, over, down, hit");
  if (!character || !depth) Fail(d.line, "state needs char=ID and depth=N");
  if (colour && !withColour) Fail(d.line, "button1 states have no colour transform; use button");
  w.U8(states);
  w.U16(static_cast<uint16_t>(ParseInteger(character->text, 0, 0xFFFF, d.line, "char")));
  w.U16(static_cast<uint16_t>(ParseInteger(depth->text, 0, 0xFFFF, d.line, "depth")));
  w.MatrixRecord(matrix ? *matrix : Matrix{});
  if (withColour) w.ColourTransformRecord(colour ? *colour : ColourTransform{});
}

// Button conditions as the bits of the UI16 that holds them; a key goes in
// the top 7 bits.
constexpr NamedBit kButtonConditions[] = {
    {"rollover", 0x0001},         {"rollout", 0x0002},
    {"press", 0x0004},            {"release", 0x0008},
    {"dragout", 0x0010},          {"dragover", 0x0020},
    {"releaseoutside", 0x0040},   {"idletooverup", 0x0001},
    {"overuptoidle", 0x0002},     {"overuptooverdown", 0x0004},
    {"overdowntooverup", 0x0008}, {"overdowntooutdown", 0x0010},
    {"outdowntooverdown", 0x0020}, {"outdowntoidle", 0x0040},
    {"idletooverdown", 0x0080},   {"overdowntoidle", 0x0100}};

// button ID [menu] { state ... ; on CONDITION { ... } ... }: DefineButton2.
void DoButton(Args& a, const Directive& d, Context& c) {
  uint16_t id = static_cast<uint16_t>(Int(a, 0, "button id", 0, 0xFFFF));
  bool menu = a.Flag("menu");
  a.Finish(true);
  RequireBlock(d, "button ID { state ... ; on release { ... } }");

  ByteWriter w;
  w.U16(id);
  w.U8(menu ? 1 : 0);
  size_t actionOffsetAt = w.Size();
  w.U16(0);
  std::vector<const Directive*> conditions;
  for (const Directive& child : d.children) {
    if (child.keyword == "state")
      WriteButtonRecord(child, true, w);
    else if (child.keyword == "on")
      conditions.push_back(&child);
    else
      Fail(child.line, "unknown line '" + child.keyword + "' in button (expected state or on)");
  }
  w.U8(0);
  if (!conditions.empty()) w.PatchU16(actionOffsetAt, static_cast<uint16_t>(w.Size() - actionOffsetAt));
  for (size_t i = 0; i < conditions.size(); ++i) {
    const Directive& on = *conditions[i];
    RequireBlock(on, "on CONDITION { ... }");
    EventWords e = ReadEventWords(on, kButtonConditions);
    size_t start = w.Size();
    w.U16(0);
    w.U16(static_cast<uint16_t>(e.flags | (e.key ? *e.key << 9 : 0)));
    w.Append(AssembleActions(on.children, !e.noEnd));
    // The last record keeps 0: no record follows it.
    if (i + 1 < conditions.size()) {
      size_t size = w.Size() - start;
      if (size > 0xFFFF) Fail(on.line, "button condition of " + std::to_string(size) + " bytes is longer than 65535");
      w.PatchU16(start, static_cast<uint16_t>(size));
    }
  }
  c.AddTag(kTagDefineButton2, w.Take());
}

// button1 ID { state ... ; actions { ... } }: DefineButton, whose one action
// list runs on release.
void DoButton1(Args& a, const Directive& d, Context& c) {
  uint16_t id = static_cast<uint16_t>(Int(a, 0, "button id", 0, 0xFFFF));
  a.Finish(true);
  RequireBlock(d, "button1 ID { state ... ; actions { ... } }");
  ByteWriter w;
  w.U16(id);
  const Directive* actions = nullptr;
  for (const Directive& child : d.children) {
    if (child.keyword == "state") {
      WriteButtonRecord(child, false, w);
    } else if (child.keyword == "actions") {
      if (actions) Fail(child.line, "button1 has one action list; actions is already given on line " +
                                        std::to_string(actions->line));
      actions = &child;
    } else {
      Fail(child.line, "unknown line '" + child.keyword + "' in button1 (expected state or actions)");
    }
  }
  w.U8(0);
  bool noEnd = false;
  if (actions) {
    Args aa(*actions);
    noEnd = aa.Flag("no-end");
    aa.Finish(true);
    RequireBlock(*actions, "actions { ... }");
  }
  w.Append(AssembleActions(actions ? actions->children : std::vector<Directive>{}, !noEnd));
  c.AddTag(kTagDefineButton, w.Take());
}

// ---- other tags ----

// export ID NAME [ID NAME ...]: ExportAssets.
void DoExport(Args& a, const Directive&, Context& c) {
  size_t n = a.PositionalCount();
  if (n == 0 || n % 2 != 0) Fail(a.Line(), "export needs pairs of ID and name: export 1 \"name\"");
  if (n / 2 > 0xFFFF) Fail(a.Line(), "export: too many assets");
  ByteWriter w;
  w.U16(static_cast<uint16_t>(n / 2));
  for (size_t i = 0; i < n; i += 2) {
    w.U16(static_cast<uint16_t>(Int(a, i, "character id", 0, 0xFFFF)));
    w.String(a.Positional(i + 1, "name").text);
  }
  a.Finish();
  c.AddTag(kTagExportAssets, w.Take());
}

// fileattributes [usenetwork=B] [as3=B] [metadata=B] [gpu=B] [directblit=B]
void DoFileAttributes(Args& a, const Directive&, Context& c) {
  static constexpr NamedBit kFlags[] = {
      {"usenetwork", 0x01}, {"as3", 0x08}, {"metadata", 0x10}, {"gpu", 0x20}, {"directblit", 0x40}};
  uint32_t flags = 0;
  for (const NamedBit& f : kFlags)
    if (std::optional<Token> t = a.Option(f.name))
      if (ParseBool(*t, a.Line(), f.name)) flags |= f.bit;
  a.Finish();
  ByteWriter w;
  w.U32(flags);
  c.AddTag(kTagFileAttributes, w.Take());
}

void DoProtect(Args& a, const Directive&, Context& c) {
  a.Finish();
  c.AddTag(kTagProtect, {});
}

// scriptlimits [recursion=N] [timeout=SECONDS]; defaults 256 and 15.
void DoScriptLimits(Args& a, const Directive&, Context& c) {
  std::optional<Token> recursion = a.Option("recursion");
  std::optional<Token> timeout = a.Option("timeout");
  a.Finish();
  ByteWriter w;
  w.U16(static_cast<uint16_t>(recursion ? ParseInteger(recursion->text, 0, 0xFFFF, a.Line(), "recursion") : 256));
  w.U16(static_cast<uint16_t>(timeout ? ParseInteger(timeout->text, 0, 0xFFFF, a.Line(), "timeout") : 15));
  c.AddTag(kTagScriptLimits, w.Take());
}

// ---- sound (sound.cpp) ----

void DoSound(Args& a, const Directive&, Context& c) { c.AddTag(kTagDefineSound, DefineSoundBody(a)); }

void DoStartSound(Args& a, const Directive&, Context& c) { c.AddTag(kTagStartSound, StartSoundBody(a)); }

// The stream's head, then one block and one ShowFrame per frame.
void DoStreamSound(Args& a, const Directive&, Context& c) {
  StreamTags t = StreamSoundTags(a, c.movie.frameRate / 256.0);
  c.AddTag(kTagSoundStreamHead2, std::move(t.head));
  for (Bytes& b : t.blocks) {
    c.AddTag(kTagSoundStreamBlock, std::move(b), true);
    c.AddTag(kTagShowFrame, {});
  }
}

struct Entry {
  const char* keyword;
  Handler handler;
  bool inSprite = false;  // may appear in a sprite's block
};

constexpr Entry kDirectives[] = {
    // header and output
    {"version", DoVersion},
    {"size", DoSize},
    {"frame-rect", DoFrameRect},
    {"rate", DoRate},
    {"compress", DoCompress},
    {"frame-count", DoFrameCount},
    {"signature", DoSignature},
    {"file-length", DoFileLength},
    {"no-end", DoNoEnd},
    {"truncate", DoTruncate},
    {"append", DoAppend},
    {"patch", DoPatch},
    // tags
    {"showframe", DoShowFrame, true},
    {"end", DoEnd, true},
    {"background", DoBackground},
    {"label", DoLabel, true},
    {"tag", DoRawTag, true},
    {"place", DoPlace, true},
    {"remove", DoRemove, true},
    {"shape", DoShape1},
    {"shape2", DoShape2},
    {"shape3", DoShape3},
    {"actions", DoActions, true},
    {"initactions", DoInitActions},
    {"sprite", DoSprite},
    {"button", DoButton},
    {"button1", DoButton1},
    {"export", DoExport},
    {"fileattributes", DoFileAttributes},
    {"protect", DoProtect},
    {"scriptlimits", DoScriptLimits},
    {"sound", DoSound},
    {"startsound", DoStartSound, true},
    {"streamsound", DoStreamSound, true},
};

void RunDirectives(const std::vector<Directive>& directives, Context& c) {
  for (const Directive& d : directives) {
    if (d.keyword.empty()) Fail(d.line, "a line must start with a keyword");
    const Entry* entry = nullptr;
    for (const Entry& e : kDirectives)
      if (d.keyword == e.keyword) entry = &e;
    if (!entry) Fail(d.line, "unknown directive '" + d.keyword + "'");
    if (c.inSprite && !entry->inSprite)
      Fail(d.line, "'" + d.keyword + "' cannot be used inside a sprite");
    c.line = d.line;
    Args args(d);
    try {
      entry->handler(args, d, c);
    } catch (const std::out_of_range& e) {
      // A value passed parsing but does not fit the field it is written to.
      Fail(d.line, e.what());
    }
  }
}

}  // namespace

Movie AssembleMovie(std::string_view source) {
  std::vector<Directive> directives = ParseSource(source);
  Context c;
  c.tags = &c.movie.tags;
  // Clip actions are encoded for the file version, which the source may set
  // below the place that needs it. (Errors in it are reported by DoVersion.)
  for (const Directive& d : directives) {
    if (d.keyword == "version" && d.args.size() == 1 && !d.args[0].hasKey) {
      try {
        c.movie.version = static_cast<int>(ParseInteger(d.args[0].text, 1, 45, d.line, "version"));
      } catch (const SourceError&) {
      }
    }
  }
  RunDirectives(directives, c);
  c.movie.appendEnd = !c.explicitEnd && !c.noEnd;
  return c.movie;
}

Bytes Assemble(std::string_view source) { return BuildMovie(AssembleMovie(source)); }

}  // namespace swfasm

#include "assembler.h"

#include <algorithm>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>

#include "shape.h"
#include "values.h"

namespace swfasm {
namespace {

struct Context {
  Movie movie;
  std::set<std::string> seen;  // directives that may be given only once
  bool explicitEnd = false;
  bool noEnd = false;
  int line = 0;  // of the directive being read
  size_t frames = 0;

  void Once(const Args& a, const std::string& group) {
    if (!seen.insert(group).second) Fail(a.Line(), group + " is set more than once");
  }
  void AddTag(uint16_t code, Bytes body, bool forceLong = false) {
    if (code == kTagShowFrame && ++frames > 0xFFFF) Fail(line, "more than 65535 frames");
    movie.tags.push_back(Tag{code, std::move(body), forceLong});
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

void DoPlace(Args& a, const Directive&, Context& c) {
  int line = a.Line();
  uint16_t depth = static_cast<uint16_t>(Int(a, 0, "depth", 0, 0xFFFF));
  bool move = a.Flag("move");
  std::optional<Token> character = a.Option("char");
  std::optional<Token> name = a.Option("name");
  std::optional<Token> x = a.Option("x"), y = a.Option("y");
  std::optional<Token> scale = a.Option("scale"), sx = a.Option("scalex"), sy = a.Option("scaley");
  a.Finish();
  if (!character && !move)
    Fail(line, "place needs char=ID, or move to change the object already at depth " +
                   std::to_string(depth));
  if (scale && (sx || sy)) Fail(line, "give scale= or scalex=/scaley=, not both");

  uint8_t flags = 0;
  if (move) flags |= 0x01;
  if (character) flags |= 0x02;
  bool hasMatrix = x || y || scale || sx || sy;
  if (hasMatrix) flags |= 0x04;
  if (name) flags |= 0x20;

  ByteWriter w;
  w.U8(flags);
  w.U16(depth);
  if (character) w.U16(static_cast<uint16_t>(ParseInteger(character->text, 0, 0xFFFF, line, "char")));
  if (hasMatrix) {
    Matrix m;
    if (x) m.translateX = Length(*x, line, "x");
    if (y) m.translateY = Length(*y, line, "y");
    auto fixed = [line](const Token& t, const char* what) {
      int64_t v = ParseFixed(t.text, 0x10000, line, what);
      if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) Fail(line, std::string(what) + " " + t.text + " is too large");
      return static_cast<int32_t>(v);
    };
    if (scale) m.scaleX = m.scaleY = fixed(*scale, "scale");
    if (sx) m.scaleX = fixed(*sx, "scalex");
    if (sy) m.scaleY = fixed(*sy, "scaley");
    m.hasScale = scale || sx || sy;
    w.MatrixRecord(m);
  }
  if (name) {
    if (name->text.find('\0') != std::string::npos) Fail(line, "a name cannot contain a zero byte");
    w.String(name->text);
  }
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

struct Entry {
  const char* keyword;
  Handler handler;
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
    {"showframe", DoShowFrame},
    {"end", DoEnd},
    {"background", DoBackground},
    {"label", DoLabel},
    {"tag", DoRawTag},
    {"place", DoPlace},
    {"remove", DoRemove},
    {"shape", DoShape1},
    {"shape2", DoShape2},
    {"shape3", DoShape3},
};

}  // namespace

Movie AssembleMovie(std::string_view source) {
  Context c;
  for (const Directive& d : ParseSource(source)) {
    if (d.keyword.empty()) Fail(d.line, "a line must start with a keyword");
    const Entry* entry = nullptr;
    for (const Entry& e : kDirectives)
      if (d.keyword == e.keyword) entry = &e;
    if (!entry) Fail(d.line, "unknown directive '" + d.keyword + "'");
    c.line = d.line;
    Args args(d);
    try {
      entry->handler(args, d, c);
    } catch (const std::out_of_range& e) {
      // A value passed parsing but does not fit the field it is written to.
      Fail(d.line, e.what());
    }
  }
  c.movie.appendEnd = !c.explicitEnd && !c.noEnd;
  return c.movie;
}

Bytes Assemble(std::string_view source) { return BuildMovie(AssembleMovie(source)); }

}  // namespace swfasm

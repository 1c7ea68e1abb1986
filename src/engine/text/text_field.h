#pragma once
// A text field's model and layout, without the runtime: the characters with
// their formats, the field's settings, line breaking, alignment, margins,
// scrolling and the sizes scripts read. The display object draws the laid
// out glyphs; the TextField built-ins read and change the model.
//
// Lengths are in pixels (scripts see pixels); the field's box is kept in
// twips like every display object's.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "swf/shape.h"

namespace vlm::text {

// A text format: every property may be unset (null for scripts), which for
// a run of text means "mixed" and for setTextFormat means "leave as is".
struct Format {
  std::optional<std::string> font;
  std::optional<double> size;
  std::optional<uint32_t> color;
  std::optional<bool> bold, italic, underline, bullet, kerning;
  std::optional<std::string> url, target;
  std::optional<std::string> align;  // "left", "center", "right", "justify"
  std::optional<double> leftMargin, rightMargin, indent, leading, blockIndent, letterSpacing;
  std::optional<std::vector<double>> tabStops;

  // Sets every property `o` sets.
  void Apply(const Format& o);
  // Keeps the properties both have with equal values; the others unset.
  Format Common(const Format& o) const;
  bool operator==(const Format&) const = default;
  // The format a new field starts with: Times New Roman 12, black, left.
  static Format Default();
};

// One glyph as layout and drawing need it: the outline (a shape whose one
// fill is the glyph, `em` units per em, y down) and the advance in ems.
struct Glyph {
  std::shared_ptr<const swf::Shape> shape;
  double em = 1024;
  double advance = 0;
  int fontId = 0;  // embedded fonts: the font's character id
  int index = -1;  // embedded fonts: the glyph's index in it
};

struct FontMetrics {
  double ascent = 0.905, descent = 0.212, leading = 0;  // in ems
};

// Where a field's glyphs come from: the movie's embedded fonts by name, or
// the machine's fonts through the host.
class FontSource {
 public:
  virtual ~FontSource() = default;
  virtual std::optional<FontMetrics> Metrics(const std::string& face, bool bold, bool italic, bool embedded) = 0;
  virtual std::optional<Glyph> GlyphOf(const std::string& face, bool bold, bool italic, bool embedded,
                                       char32_t ch) = 0;
  // Kerning adjustment of a pair, in ems.
  virtual double Kerning(const std::string& face, bool bold, bool italic, bool embedded, char32_t a, char32_t b) {
    return 0;
  }
};

struct PlacedGlyph {
  Glyph glyph;
  double x = 0, baseline = 0;  // pixels, in the field's text space (before scrolling)
  double size = 12;            // pixels per em
  uint32_t color = 0;
};

struct Line {
  size_t begin = 0, end = 0;  // characters
  double top = 0;             // pixels from the top of the text
  double ascent = 0, descent = 0, leading = 0;
  double x = 0, width = 0;    // where the line starts and how wide its glyphs are
  size_t firstGlyph = 0, glyphCount = 0;
};

struct Layout {
  std::vector<Line> lines;
  std::vector<PlacedGlyph> glyphs;
  double textWidth = 0, textHeight = 0;
  // Per character position (and one past the end): the x of its left edge
  // and its line, for the caret and for clicks.
  std::vector<double> charX;
  std::vector<int> charLine;
  // The character position nearest to a point of the text space (pixels,
  // before scrolling).
  size_t PositionAt(double x, double y) const;
};

std::u32string FromUtf8(const std::string& s);
std::string ToUtf8(const std::u32string& s);

class TextField {
 public:
  // The box in twips, relative to the object's origin.
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;

  bool multiline = false, wordWrap = false, html = false, password = false, embedFonts = false;
  bool border = false, background = false, selectable = true, input = false, condenseWhite = false;
  uint32_t borderColor = 0x000000, backgroundColor = 0xFFFFFF;
  int maxChars = 0;  // 0: no limit
  std::optional<std::string> restrict;
  std::string autoSize = "none";  // "none", "left", "center", "right"
  int scroll = 1, hscroll = 0;

  // Text and formats, one format per character (every property set).
  const std::u32string& Text() const { return text_; }
  void SetText(const std::u32string& text);
  // Replaces characters [begin, end) with text in `format`.
  void Replace(size_t begin, size_t end, const std::u32string& text, const Format& format);
  const Format& NewFormat() const { return newFormat_; }
  void SetNewFormat(const Format& f) { newFormat_.Apply(f); }
  // The format common to [begin, end); a single character's when begin == end.
  Format GetFormat(size_t begin, size_t end) const;
  void SetFormat(size_t begin, size_t end, const Format& f);
  const std::vector<Format>& Formats() const { return formats_; }

  // Keeps only the characters `restrict` allows (all when it is unset).
  std::u32string Allowed(const std::u32string& typed) const;

  // The field's text as HTML and back (the p/br/font/b/i/u/a/li/textformat
  // subset), in the canonical form the original writes.
  std::string HtmlText() const;
  void SetHtmlText(const std::string& html);

  // Lays the text out (cached until something changes) and applies
  // autoSize to the box.
  const Layout& GetLayout(FontSource& fonts);
  void Invalidate() { laidOut_ = false; }
  int MaxScroll(FontSource& fonts);
  int BottomScroll(FontSource& fonts);
  int MaxHScroll(FontSource& fonts);
  double Width() const { return (xmax - xmin) / 20; }
  double Height() const { return (ymax - ymin) / 20; }

 private:
  void DoLayout(FontSource& fonts);
  std::u32string text_;
  std::vector<Format> formats_;
  Format newFormat_ = Format::Default();
  Layout layout_;
  bool laidOut_ = false;
};

}  // namespace vlm::text

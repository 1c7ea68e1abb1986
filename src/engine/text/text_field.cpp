// Text field model and layout.
#include "text/text_field.h"

#include <algorithm>
#include <cmath>

namespace vlm::text {

namespace {

// The space between the field's box and its text, on every side.
constexpr double kGutter = 2;

// Both CR and LF end a line, although Replace and SetHtmlText store only CR.
bool IsBreak(char32_t c) { return c == U'\r' || c == U'\n'; }

}  // namespace

std::u32string FromUtf8(const std::string& s) {
  // Bytes that do not start a well-formed sequence stand for themselves.
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = s[i];
    // n is the number of continuation bytes the lead byte announces: 0 for ASCII, 1 to 3 for the
    // multi-byte leads, and 9 for a byte that cannot start a sequence.
    const size_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 9;
    char32_t cp = n == 0 ? c : c & (0x3F >> n);
    // i + n < s.size() requires all n continuation bytes to be present. For C3 A9 this gives cp =
    // (0x03 << 6) | 0x29 = 0xE9.
    bool ok = n != 9 && i + n < s.size();
    for (size_t k = 1; ok && k <= n; ++k) {
      const unsigned char d = s[i + k];
      ok = (d & 0xC0) == 0x80;
      cp = (cp << 6) | (d & 0x3F);
    }
    // On failure, the lead byte alone is emitted as a code point (0xFF gives U+00FF) and decoding
    // resumes at the next byte.
    out.push_back(ok ? cp : c);
    i += ok ? n + 1 : 1;
  }
  return out;
}

// Picks 1 to 4 bytes by range: U+20AC gives E2 82 AC.
std::string ToUtf8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Only the properties o sets overwrite; unset ones leave this format as it is, so applying an
// all-unset Format changes nothing.
void Format::Apply(const Format& o) {
  auto set = [](auto& dst, const auto& src) {
    if (src) dst = src;
  };
  set(font, o.font);
  set(size, o.size);
  set(color, o.color);
  set(bold, o.bold);
  set(italic, o.italic);
  set(underline, o.underline);
  set(bullet, o.bullet);
  set(kerning, o.kerning);
  set(url, o.url);
  set(target, o.target);
  set(align, o.align);
  set(leftMargin, o.leftMargin);
  set(rightMargin, o.rightMargin);
  set(indent, o.indent);
  set(leading, o.leading);
  set(blockIndent, o.blockIndent);
  set(letterSpacing, o.letterSpacing);
  set(tabStops, o.tabStops);
}

// Compares whole optionals. Two unset values stay unset, a value set on only one side is dropped,
// and sizes 12 and 14 give an unset size.
Format Format::Common(const Format& o) const {
  Format r = *this;
  auto keep = [](auto& dst, const auto& other) {
    if (dst != other) dst.reset();
  };
  keep(r.font, o.font);
  keep(r.size, o.size);
  keep(r.color, o.color);
  keep(r.bold, o.bold);
  keep(r.italic, o.italic);
  keep(r.underline, o.underline);
  keep(r.bullet, o.bullet);
  keep(r.kerning, o.kerning);
  keep(r.url, o.url);
  keep(r.target, o.target);
  keep(r.align, o.align);
  keep(r.leftMargin, o.leftMargin);
  keep(r.rightMargin, o.rightMargin);
  keep(r.indent, o.indent);
  keep(r.leading, o.leading);
  keep(r.blockIndent, o.blockIndent);
  keep(r.letterSpacing, o.letterSpacing);
  keep(r.tabStops, o.tabStops);
  return r;
}

// Sets every property, so Default() with any format applied is fully set. Layout and HtmlText rely
// on this when they dereference the optionals.
Format Format::Default() {
  Format f;
  f.font = "Times New Roman";
  f.size = 12;
  f.color = 0;
  f.bold = f.italic = f.underline = f.bullet = f.kerning = false;
  f.url = f.target = "";
  f.align = "left";
  f.leftMargin = f.rightMargin = f.indent = f.leading = f.blockIndent = f.letterSpacing = 0;
  f.tabStops = std::vector<double>{};
  return f;
}

void TextField::SetText(const std::u32string& text) {
  // New text takes the format of the field's new text, as the original does.
  text_.clear();
  // With both vectors empty, Replace inserts at 0 and the field holds just the new text.
  formats_.clear();
  Replace(0, 0, text, newFormat_);
}

// Positions are clamped: end to the text length, then begin to end. So out-of-range positions
// append, and begin 5 with end 2 becomes an insertion at 2.
void TextField::Replace(size_t begin, size_t end, const std::u32string& text, const Format& format) {
  end = std::min(end, text_.size());
  begin = std::min(begin, end);
  // Line ends are kept as CR, whichever of CR, LF or CR LF the text had.
  std::u32string clean;
  // A CR followed by LF is skipped, and each LF becomes CR, so "a\r\nb" gives "a\rb".
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') continue;
    clean.push_back(text[i] == U'\n' ? U'\r' : text[i]);
  }
  // Filling in from Default keeps each stored format fully set, and the insert keeps formats_ the
  // same length as text_.
  Format full = Format::Default();
  full.Apply(format);
  text_.replace(begin, end - begin, clean);
  formats_.erase(formats_.begin() + begin, formats_.begin() + end);
  formats_.insert(formats_.begin() + begin, clean.size(), full);
  laidOut_ = false;
}

// An empty field gives the new-text format. A range folds Common over its characters: sizes 12, 12
// and 14 give an unset size.
Format TextField::GetFormat(size_t begin, size_t end) const {
  if (formats_.empty()) return newFormat_;
  end = std::min(end, formats_.size());
  if (begin >= end) {
    // A single position: the character there, else the last one.
    return formats_[std::min(begin, formats_.size() - 1)];
  }
  Format r = formats_[begin];
  for (size_t i = begin + 1; i < end; ++i) r = r.Common(formats_[i]);
  return r;
}

// Character properties change only in [begin, end). The set paragraph properties of f spread to
// every paragraph the range touches; unset ones leave those paragraphs as they are.
void TextField::SetFormat(size_t begin, size_t end, const Format& f) {
  end = std::min(end, formats_.size());
  // Paragraph properties apply to whole paragraphs.
  Format para;
  para.align = f.align;
  para.leftMargin = f.leftMargin;
  para.rightMargin = f.rightMargin;
  para.indent = f.indent;
  para.leading = f.leading;
  para.blockIndent = f.blockIndent;
  para.bullet = f.bullet;
  para.tabStops = f.tabStops;
  for (size_t i = begin; i < end; ++i) formats_[i].Apply(f);
  if (begin < end) {
    // p0 moves back to just after the previous break. p1 moves forward until the character before
    // it is a break, so the paragraph's CR is included: in "ab\rcd", [0,1) widens to [0,3) and
    // [3,4) to [3,5).
    size_t p0 = begin, p1 = end;
    while (p0 > 0 && !IsBreak(text_[p0 - 1])) --p0;
    while (p1 < text_.size() && !IsBreak(text_[p1 - 1])) ++p1;
    for (size_t i = p0; i < p1; ++i) formats_[i].Apply(para);
  }
  laidOut_ = false;
}

// Settings read only during layout, such as wordWrap, password, the box or embedFonts, do not
// clear the cache themselves; changing them needs Invalidate() before the next call.
const Layout& TextField::GetLayout(FontSource& fonts) {
  if (!laidOut_) DoLayout(fonts);
  return layout_;
}

// First measures each character into an Item with its pixel advance. Then it breaks lines
// greedily, placing glyphs and caret positions, and finally applies autoSize to the box.
void TextField::DoLayout(FontSource& fonts) {
  laidOut_ = true;
  layout_ = Layout();
  const double width = Width();
  // In password mode every non-break character is measured and drawn as '*'.
  std::u32string shown = text_;
  if (password)
    for (auto& c : shown)
      if (!IsBreak(c)) c = U'*';

  struct Item {
    Glyph glyph;
    bool has = false;
    double advance = 0;  // pixels, spacing and kerning included
    double size = 12;
    FontMetrics metrics;
  };
  std::vector<Item> items(shown.size());
  // One extra entry covers the caret after the last character.
  layout_.charX.assign(shown.size() + 1, kGutter);
  layout_.charLine.assign(shown.size() + 1, 0);
  for (size_t i = 0; i < shown.size(); ++i) {
    const Format& f = formats_[i];
    Item& it = items[i];
    it.size = *f.size;
    const std::string& face = *f.font;
    // Metrics are read even for break characters, so that an empty line takes its height from its
    // break's font.
    if (auto m = fonts.Metrics(face, *f.bold, *f.italic, embedFonts)) it.metrics = *m;
    // Break characters keep a zero advance.
    if (IsBreak(shown[i])) continue;
    if (auto g = fonts.GlyphOf(face, *f.bold, *f.italic, embedFonts, shown[i])) {
      it.glyph = *g;
      it.has = true;
      it.advance = g->advance * it.size;
    }
    // A glyph advance of 0.5 em at size 12 is 6 px; letterSpacing 1 makes it 7. Spacing is added
    // even when the font has no glyph for the character.
    it.advance += *f.letterSpacing;
    if (*f.kerning && i + 1 < shown.size())
      it.advance += fonts.Kerning(face, *f.bold, *f.italic, embedFonts, shown[i], shown[i + 1]) * it.size;
  }

  double top = 0;
  size_t pos = 0;
  const bool wrap = wordWrap;
  bool paragraphStart = true;
  for (;;) {
    // The line's paragraph format comes from its first character. Past the end of the text it
    // comes from the last character, or from the new-text format when the field is empty.
    const Format& pf = pos < formats_.size() ? formats_[pos] : (formats_.empty() ? newFormat_ : formats_.back());
    Format full = Format::Default();
    full.Apply(pf);
    // Indent applies only to the first line of a paragraph, not to wrapped continuation lines.
    const double indent = paragraphStart ? *full.indent : 0;
    const double left = *full.leftMargin + *full.blockIndent + indent;
    // A 100 px field with no margins has 96 px available.
    const double avail = width - 2 * kGutter - left - *full.rightMargin;
    // Find the line's end.
    size_t end = pos;
    double w = 0;
    size_t lastSpace = std::u32string::npos;
    while (end < shown.size() && !IsBreak(shown[end])) {
      // Breaks before the character that would overflow. It never breaks before a line's first
      // character, so each line takes at least one, and never at a space, so spaces hang past the
      // edge.
      if (wrap && w + items[end].advance > avail && end > pos && shown[end] != U' ') {
        break;
      }
      if (shown[end] == U' ') lastSpace = end;
      w += items[end].advance;
      ++end;
    }
    size_t next = end;
    // The line was cut by width, not by a break or the end. It ends after its last space; with no
    // space, the word is cut where the width ran out. For "aa bb" the line ends at 3 and "bb"
    // moves down.
    if (end < shown.size() && !IsBreak(shown[end])) {
      // Wrapped: break after the last space, else where the width ran out.
      if (lastSpace != std::u32string::npos && lastSpace >= pos) end = next = lastSpace + 1;
    }
    Line line;
    line.begin = pos;
    line.end = end;
    line.x = kGutter + left;
    line.top = top;
    line.firstGlyph = layout_.glyphs.size();
    double x = 0;
    bool any = false;
    // Glyph x is relative to the line here; line.x, including the alignment shift, is added
    // further down.
    for (size_t i = pos; i < end; ++i) {
      const Item& it = items[i];
      line.ascent = std::max(line.ascent, it.metrics.ascent * it.size);
      line.descent = std::max(line.descent, it.metrics.descent * it.size);
      any = true;
      if (it.has) {
        PlacedGlyph g;
        g.glyph = it.glyph;
        g.x = x;
        g.size = it.size;
        g.color = *formats_[i].color;
        layout_.glyphs.push_back(g);
      }
      x += it.advance;
    }
    // Trailing spaces take no room in the line's width.
    double trimmed = x;
    // Only trailing spaces are subtracted: "ab  " at 6 px each measures 12, not 24.
    for (size_t i = end; i > pos && shown[i - 1] == U' '; --i) trimmed -= items[i - 1].advance;
    line.width = trimmed;
    // A line with no characters (an empty paragraph, or the end after a final break) takes its
    // height from the character at pos. Past the end it uses the paragraph font's metrics at the
    // paragraph size.
    if (!any) {
      const Item* it = pos < items.size() ? &items[pos] : nullptr;
      FontMetrics m = it ? it->metrics : FontMetrics();
      double size = it ? it->size : *full.size;
      if (!it) {
        if (auto mm = fonts.Metrics(*full.font, *full.bold, *full.italic, embedFonts)) m = *mm;
      }
      line.ascent = m.ascent * size;
      line.descent = m.descent * size;
    }
    line.leading = *full.leading;
    line.glyphCount = layout_.glyphs.size() - line.firstGlyph;
    double shift = 0;
    // Alignment uses the trimmed width. "justify" and "left" get no shift.
    if (*full.align == "right") shift = avail - trimmed;
    else if (*full.align == "center") shift = (avail - trimmed) / 2;
    // A line wider than the space available gets no negative shift.
    if (shift < 0 || !std::isfinite(shift)) shift = 0;
    line.x += shift;
    const double baseline = top + line.ascent;
    {
      double cx = line.x;
      const int index = static_cast<int>(layout_.lines.size());
      // Runs through next inclusive. A break gets the x where its line ends; for a wrapped line,
      // the entry at next is overwritten by the line that follows.
      for (size_t i = pos; i <= next && i <= shown.size(); ++i) {
        layout_.charX[i] = cx;
        layout_.charLine[i] = index;
        if (i < end) cx += items[i].advance;
      }
    }
    for (size_t g = line.firstGlyph; g < layout_.glyphs.size(); ++g) {
      layout_.glyphs[g].x += line.x;
      layout_.glyphs[g].baseline = baseline;
    }
    // textWidth includes the margins but not the gutters.
    layout_.textWidth = std::max(layout_.textWidth, trimmed + left + *full.rightMargin);
    top += line.ascent + line.descent + line.leading;
    layout_.lines.push_back(line);
    // When the text ends with a break, next + 1 equals the length and the loop adds a final empty
    // line.
    if (next >= shown.size()) break;
    paragraphStart = IsBreak(shown[next]);
    // After a line break comes a new line, even at the end of the text.
    pos = paragraphStart ? next + 1 : next;
  }
  if (!layout_.lines.empty()) {
    const Line& last = layout_.lines.back();
    // textHeight leaves out the last line's leading.
    layout_.textHeight = last.top + last.ascent + last.descent;
  }
  // An empty field reports zero size even though one empty line was laid out.
  if (text_.empty()) layout_.textWidth = 0;
  if (text_.empty()) layout_.textHeight = 0;

  // Sizes are converted to twips (×20) with a gutter on each side and rounded: textWidth 50 gives
  // 1080. Width changes only without wordWrap, and the height always changes downward from ymin.
  if (autoSize != "none") {
    const double w = std::round((layout_.textWidth + 2 * kGutter) * 20);
    const double h = std::round((layout_.textHeight + 2 * kGutter) * 20);
    if (!wordWrap) {
      const double old = xmax - xmin;
      if (autoSize == "left") xmax = xmin + w;
      else if (autoSize == "right") xmin = xmax - w;
      else {
        // Any value other than none, left or right centres. An old width of 2000 with w 1080 moves
        // xmin right by 460.
        xmin += (old - w) / 2;
        xmax = xmin + w;
      }
    }
    ymax = ymin + h;
  }
}

// Picks the last line whose top is at or above y; a y above the first line picks the first. It
// then finds the nearest charX in begin..end, and ties keep the earlier position: charX 2, 8, 14
// with x 10 gives 1.
size_t Layout::PositionAt(double x, double y) const {
  if (lines.empty() || charX.empty()) return 0;
  size_t li = 0;
  while (li + 1 < lines.size() && y >= lines[li + 1].top) ++li;
  const Line& line = lines[li];
  size_t best = line.begin;
  for (size_t i = line.begin; i <= line.end && i < charX.size(); ++i) {
    if (std::fabs(charX[i] - x) < std::fabs(charX[best] - x)) best = i;
  }
  return best;
}

std::u32string TextField::Allowed(const std::u32string& typed) const {
  if (!restrict) return typed;
  // Characters and ranges (a-z) allowed; after ^ the ones that follow are
  // excluded (a second ^ allows again); a backslash takes the next
  // character literally.
  const std::u32string r = FromUtf8(*restrict);
  if (r.empty()) return typed;
  std::u32string out;
  for (char32_t c : typed) {
    // A list that starts with '^' allows by default. The last entry that matches wins, so with
    // "a-z^m", 'q' is kept and 'm' is dropped.
    bool allowed = r[0] == U'^';
    bool including = true;
    for (size_t i = 0; i < r.size(); ++i) {
      char32_t a = r[i];
      if (a == U'^') {
        including = !including;
        continue;
      }
      // A backslash makes the next character literal, so "\-" allows '-' instead of starting a
      // range.
      if (a == U'\\' && i + 1 < r.size()) a = r[++i];
      char32_t b = a;
      // A range uses three entries; its end may be escaped too.
      if (i + 2 < r.size() && r[i + 1] == U'-') {
        b = r[i + 2];
        if (b == U'\\' && i + 3 < r.size()) b = r[++i + 2];
        i += 2;
      }
      if (c >= a && c <= b) allowed = including;
    }
    if (allowed) out.push_back(c);
  }
  return out;
}

int TextField::MaxScroll(FontSource& fonts) {
  const Layout& l = GetLayout(fonts);
  // Layout always yields at least one line, so 1 here only guards the empty case.
  if (l.lines.empty()) return 1;
  // The first line that lets the last one be seen whole.
  const double visible = Height() - 2 * kGutter;
  const Line& last = l.lines.back();
  const double bottom = last.top + last.ascent + last.descent;
  // Returns the smallest 1-based line from which the last line fits whole; 0.001 absorbs rounding.
  // With a visible height of 20 and lines at 0, 10 and 20, each 10 high, the result is 2.
  int n = static_cast<int>(l.lines.size());
  for (int i = 0; i < n; ++i)
    if (bottom - l.lines[i].top <= visible + 0.001) return i + 1;
  return n;
}

int TextField::BottomScroll(FontSource& fonts) {
  const Layout& l = GetLayout(fonts);
  if (l.lines.empty()) return 1;
  // scroll is clamped into the line range before use.
  const int first = std::clamp(scroll, 1, static_cast<int>(l.lines.size())) - 1;
  const double visible = Height() - 2 * kGutter;
  int last = first;
  for (int i = first; i < static_cast<int>(l.lines.size()); ++i) {
    const Line& line = l.lines[i];
    // Stops at the first line whose bottom falls past the visible height measured from the first
    // shown line. The first shown line always counts, even when it is taller.
    if (line.top + line.ascent + line.descent - l.lines[first].top > visible + 0.001 && i > first) break;
    last = i;
  }
  return last + 1;
}

int TextField::MaxHScroll(FontSource& fonts) {
  const Layout& l = GetLayout(fonts);
  if (wordWrap) return 0;
  // Without wrapping, this is the text width beyond the inner box, rounded up: 120.3 in a 100 px
  // field gives 25.
  return std::max(0, static_cast<int>(std::ceil(l.textWidth - (Width() - 2 * kGutter))));
}

}  // namespace vlm::text

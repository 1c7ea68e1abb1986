// Fonts, static text and text fields: the font and text tags decoded, static
// text drawn through the engine, and the text field model's layout and HTML.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "assembler.h"
#include "engine.h"
#include "support/recording_host.h"
#include "swf/font.h"
#include "text/text_field.h"

namespace {

using vlm::swf::Stream;

double Tw(double px) { return px * 20; }

// Little-endian bytes and SWF bit fields (most significant bit first).
struct Bytes {
  std::string b;
  int used = 0;
  Bytes& UB(int n, uint32_t v) {
    for (int i = n - 1; i >= 0; --i) {
      if (used == 0) b.push_back(0);
      if ((v >> i) & 1) b.back() = static_cast<char>(b.back() | (0x80 >> used));
      used = (used + 1) % 8;
    }
    return *this;
  }
  Bytes& SB(int n, int32_t v) { return UB(n, static_cast<uint32_t>(v) & ((1u << n) - 1)); }
  Bytes& U8(uint32_t v) {
    used = 0;
    b.push_back(static_cast<char>(v));
    return *this;
  }
  Bytes& U16(uint32_t v) { return U8(v & 0xFF).U8(v >> 8); }
  Bytes& Str(const std::string& s) {
    used = 0;
    b += s;
    return *this;
  }
  Bytes& Append(const std::string& s) { return Str(s); }
  Bytes& EmptyRect() { return U8(0); }
  Bytes& IdentityMatrix() { return U8(0); }
  // swfasm's raw byte list for these bytes.
  std::string Hex() const {
    std::string out;
    char buf[4];
    for (unsigned char c : b) {
      std::snprintf(buf, sizeof buf, "%02X ", c);
      out += buf;
    }
    return out;
  }
};

// A glyph outline: a square from (0,-size) to (size,0) in glyph units, one
// fill (index bits 1), no lines.
std::string SquareGlyph(int size) {
  Bytes g;
  g.UB(4, 1).UB(4, 0);
  g.UB(1, 0).UB(5, 0x03).UB(5, 14).SB(14, 0).SB(14, -size).UB(1, 1);  // move, fill0 = 1
  auto line = [&](int dx, int dy) {
    g.UB(1, 1).UB(1, 1).UB(4, 12).UB(1, 1).SB(14, dx).SB(14, dy);
  };
  line(size, 0);
  line(0, size);
  line(-size, 0);
  line(0, -size);
  g.UB(1, 0).UB(5, 0);
  return g.b;
}

// DefineFont2/3 body with glyphs for the given characters (all squares),
// wide codes, layout with the given advances, and one kerning pair.
std::string Font2(int id, const std::string& name, const std::string& chars, const std::vector<uint16_t>& advances,
                  int glyphSize = 1000) {
  Bytes f;
  f.U16(id).U8(0x80 | 0x04).U8(0).U8(name.size()).Str(name).U16(chars.size());
  const std::string glyph = SquareGlyph(glyphSize);
  const size_t table = 2 * (chars.size() + 1);
  for (size_t i = 0; i <= chars.size(); ++i) f.U16(table + i * glyph.size());  // offsets, then code table
  for (size_t i = 0; i < chars.size(); ++i) f.Append(glyph);
  for (char c : chars) f.U16(static_cast<unsigned char>(c));
  f.U16(900).U16(200).U16(100);
  for (uint16_t a : advances) f.U16(a);
  for (size_t i = 0; i < chars.size(); ++i) f.EmptyRect();
  f.U16(1).U16(chars[0]).U16(chars.size() > 1 ? chars[1] : chars[0]).U16(static_cast<uint16_t>(-50));
  return f.b;
}

TEST(Fonts, DefineFont2DecodesGlyphsCodesAndLayout) {
  const std::string body = Font2(5, std::string("Square\0", 7), "ab", {512, 40000});
  Stream s(body);
  auto font = vlm::swf::ParseFont(48, s, 8);
  EXPECT_EQ(font->id, 5);
  EXPECT_EQ(font->name, "Square");  // the stored NUL is not part of the name
  ASSERT_EQ(font->glyphs.size(), 2u);
  EXPECT_EQ(font->emSquare, 1024);
  EXPECT_EQ(font->GlyphFor(U'b'), 1);
  EXPECT_EQ(font->GlyphFor(U'c'), -1);
  EXPECT_EQ(font->Advance(0), 512);
  EXPECT_EQ(font->Advance(1), 40000);  // advances are unsigned
  EXPECT_EQ(font->ascent, 900);
  EXPECT_EQ(font->descent, 200);
  EXPECT_EQ(font->Kerning(U'a', U'b'), -50);
  EXPECT_EQ(font->Kerning(U'b', U'a'), 0);
  const auto& glyph = *font->glyphs[0];
  EXPECT_TRUE(glyph.hasEdges);
  EXPECT_EQ(glyph.extent.xmin, 0);
  EXPECT_EQ(glyph.extent.xmax, 1000);
  EXPECT_EQ(glyph.extent.ymin, -1000);

  Stream s3(body);
  EXPECT_EQ(vlm::swf::ParseFont(75, s3, 8)->emSquare, 20480);  // DefineFont3: twenty times finer
}

TEST(Fonts, DefineFontTakesItsCharactersFromFontInfo) {
  const std::string glyph = SquareGlyph(500);
  Bytes f;
  f.U16(3).U16(4).U16(4 + glyph.size()).Append(glyph).Append(glyph);
  Stream s(f.b);
  auto font = vlm::swf::ParseFont(10, s, 5);
  ASSERT_EQ(font->glyphs.size(), 2u);
  EXPECT_EQ(font->GlyphFor(U'x'), -1);

  Bytes info;
  info.U8(5).Str("Arial").U8(0x02).U8('x').U8('y');  // bold, narrow codes
  Stream is(info.b);
  vlm::swf::ApplyFontInfo(13, is, 5, *font);
  EXPECT_EQ(font->name, "Arial");
  EXPECT_TRUE(font->bold);
  EXPECT_EQ(font->GlyphFor(U'y'), 1);
  EXPECT_EQ(font->Advance(1), 500);  // without layout: the outline's width

  Bytes broken;
  broken.U16(3).U16(4).U16(900).Append(glyph);  // second glyph past the tag's end
  Stream bs(broken.b);
  EXPECT_THROW(vlm::swf::ParseFont(10, bs, 5), vlm::swf::SwfError);
}

// DefineText body: two records; the second gives only a colour and goes on
// where the first ended.
std::string StaticText(int id, int fontId) {
  Bytes t;
  t.U16(id).EmptyRect().IdentityMatrix().U8(2).U8(12);
  t.U8(0x80 | 0x08 | 0x04 | 0x01 | 0x02).U16(fontId).U8(255).U8(0).U8(0).U16(200).U16(400).U16(400);
  t.U8(2).UB(2, 0).SB(12, 500).UB(2, 1).SB(12, 500);
  t.U8(0x80 | 0x04).U8(0).U8(0).U8(255);
  t.U8(1).UB(2, 0).SB(12, 500);
  t.U8(0);
  return t.b;
}

TEST(StaticText, RecordsKeepFontPositionAndHeightFromTheOnesBefore) {
  const std::string body = StaticText(9, 5).substr(2);
  Stream s(body);
  auto text = vlm::swf::ParseStaticText(11, s, 9);
  ASSERT_EQ(text->records.size(), 2u);
  const auto& a = text->records[0];
  const auto& b = text->records[1];
  EXPECT_EQ(a.fontId, 5);
  EXPECT_EQ(a.x, 200);
  EXPECT_EQ(a.y, 400);
  EXPECT_EQ(a.height, 400);
  ASSERT_EQ(a.glyphs.size(), 2u);
  EXPECT_EQ(a.glyphs[1].index, 1);
  EXPECT_EQ(b.fontId, 5);
  EXPECT_EQ(b.x, 1200);
  EXPECT_EQ(b.y, 400);
  EXPECT_EQ(b.height, 400);
  EXPECT_EQ(b.color.b, 255);
  EXPECT_EQ(b.color.r, 0);
}

TEST(StaticText, DrawsGlyphsInTheirColoursThroughTheEngine) {
  vlm::test::RecordingHost host;
  vlm::engine::Engine engine(host);
  // A 400-twip text height scales the 1000-unit squares to 390 twips.
  const std::string source = "version 8\nsize 80x40\nbackground #FFFFFF\n"
                             "tag 48 " + Bytes{Font2(5, "Square", "ab", {512, 512})}.Hex() + "\n" +
                             "tag 11 " + Bytes{StaticText(9, 5)}.Hex() + "\n" +
                             "place 1 char=9\nshowframe\n";
  swfasm::Bytes movie = swfasm::Assemble(source);
  engine.Load(std::string(movie.begin(), movie.end()));
  vlm::render::Canvas canvas;
  canvas.Resize(80, 40);
  engine.Render(canvas, vlm::engine::ViewMatrix(vlm::engine::ScaleMode::NoScale, engine.StageWidthTwips(),
                                                engine.StageHeightTwips(), 80, 40),
                false, std::nullopt, false);
  // Glyphs at x = 10, 35 and 60 px, from y = 0.5 to 20 px.
  EXPECT_EQ(canvas.At(15, 10), 0xFFFF0000u);
  EXPECT_EQ(canvas.At(40, 10), 0xFFFF0000u);
  EXPECT_EQ(canvas.At(65, 10), 0xFF0000FFu);
  EXPECT_EQ(canvas.At(32, 10), 0xFFFFFFFFu);
  EXPECT_EQ(canvas.At(15, 30), 0xFFFFFFFFu);
}

// A font source where every character but 'x' has a glyph half an em wide;
// ascent 0.8 em, descent 0.2 em.
class HalfEmFonts : public vlm::text::FontSource {
 public:
  std::optional<vlm::text::FontMetrics> Metrics(const std::string&, bool, bool, bool) override {
    return vlm::text::FontMetrics{0.8, 0.2, 0};
  }
  std::optional<vlm::text::Glyph> GlyphOf(const std::string&, bool, bool, bool, char32_t ch) override {
    if (ch == U'x') return std::nullopt;
    return vlm::text::Glyph{nullptr, 1024, 0.5, 0, -1};
  }
};

vlm::text::TextField Field(double widthPx, double heightPx) {
  vlm::text::TextField f;
  f.xmax = widthPx * 20;
  f.ymax = heightPx * 20;
  vlm::text::Format size;
  size.size = 10;  // 5 px a character, lines 10 px high
  f.SetNewFormat(size);
  return f;
}

std::vector<std::string> Lines(vlm::text::TextField& f, vlm::text::FontSource& fonts) {
  std::vector<std::string> out;
  for (const auto& l : f.GetLayout(fonts).lines)
    out.push_back(vlm::text::ToUtf8(f.Text().substr(l.begin, l.end - l.begin)));
  return out;
}

TEST(TextLayout, BreaksLinesAtBreaksAndWhenWrappingAtSpaces) {
  HalfEmFonts fonts;
  auto f = Field(54, 100);  // 50 px inside the gutters: ten characters
  f.SetText(vlm::text::FromUtf8("aaaa bbbb cccc\ndd\r\n"));
  EXPECT_EQ(Lines(f, fonts), (std::vector<std::string>{"aaaa bbbb cccc", "dd", ""}));
  EXPECT_EQ(f.Text().find(U'\n'), std::u32string::npos);  // line ends are kept as CR

  f.wordWrap = true;
  f.Invalidate();
  EXPECT_EQ(Lines(f, fonts), (std::vector<std::string>{"aaaa bbbb ", "cccc", "dd", ""}));
  EXPECT_EQ(f.GetLayout(fonts).textWidth, 45);  // the trailing space takes no room
  EXPECT_EQ(f.GetLayout(fonts).textHeight, 40);

  f.SetText(vlm::text::FromUtf8("aaaaaaaaaaaaa"));  // a word longer than the line breaks anywhere
  EXPECT_EQ(Lines(f, fonts), (std::vector<std::string>{"aaaaaaaaaa", "aaa"}));

  f.SetText(vlm::text::FromUtf8("axa"));  // characters without a glyph take no room
  EXPECT_EQ(f.GetLayout(fonts).textWidth, 10);
}

TEST(TextLayout, AlignmentMarginsAndAutoSize) {
  HalfEmFonts fonts;
  struct Case {
    const char* align;
    double leftMargin;
    double x;  // where the line starts
  } cases[] = {{"left", 0, 2}, {"left", 6, 8}, {"center", 0, 17}, {"right", 0, 32}, {"right", 6, 32}};
  for (const auto& c : cases) {
    auto f = Field(54, 20);
    f.SetText(vlm::text::FromUtf8("aaaa"));
    vlm::text::Format fmt;
    fmt.align = c.align;
    fmt.leftMargin = c.leftMargin;
    f.SetFormat(0, 4, fmt);
    EXPECT_EQ(f.GetLayout(fonts).lines[0].x, c.x) << c.align << " " << c.leftMargin;
  }

  auto f = Field(100, 5);
  f.autoSize = "right";
  f.SetText(vlm::text::FromUtf8("aaaa\ra"));
  f.GetLayout(fonts);
  EXPECT_EQ(f.xmax, 2000);  // the right edge stays
  EXPECT_EQ(f.xmin, 2000 - 24 * 20);
  EXPECT_EQ(f.ymax, 24 * 20);
}

TEST(TextLayout, ScrollLimitsFollowTheLinesThatFit) {
  HalfEmFonts fonts;
  auto f = Field(100, 34);  // 30 px inside: three lines of 10 px
  f.SetText(vlm::text::FromUtf8("1\r2\r3\r4\r5"));
  EXPECT_EQ(f.MaxScroll(fonts), 3);
  EXPECT_EQ(f.BottomScroll(fonts), 3);
  f.scroll = 2;
  EXPECT_EQ(f.BottomScroll(fonts), 4);
  f.SetText(vlm::text::FromUtf8("1"));
  EXPECT_EQ(f.MaxScroll(fonts), 1);
}

TEST(TextFormats, RangesReadBackWhatTheyShare) {
  auto f = Field(100, 20);
  f.SetText(vlm::text::FromUtf8("abcd\ref"));
  vlm::text::Format bold;
  bold.bold = true;
  bold.align = "center";
  f.SetFormat(1, 3, bold);
  EXPECT_EQ(f.GetFormat(1, 3).bold, true);
  EXPECT_EQ(f.GetFormat(0, 3).bold, std::nullopt);  // mixed
  EXPECT_EQ(f.GetFormat(0, 3).size, 10);
  // Paragraph properties reach the whole paragraph, not the next one.
  EXPECT_EQ(f.GetFormat(0, 0).align, "center");
  EXPECT_EQ(f.GetFormat(6, 6).align, "left");
}

TEST(TextHtml, ParsesTheSubsetAndWritesTheCanonicalForm) {
  struct Case {
    const char* html;
    const char* text;
    const char* canonical;
  } cases[] = {
      {"hello", "hello",
       R"(<P ALIGN="LEFT"><FONT FACE="Times New Roman" SIZE="12" COLOR="#000000" LETTERSPACING="0" KERNING="0">hello</FONT></P>)"},
      {"<p align='center'>a</p><p>b</p>", "a\rb",
       R"(<P ALIGN="CENTER"><FONT FACE="Times New Roman" SIZE="12" COLOR="#000000" LETTERSPACING="0" KERNING="0">a</FONT></P>)"
       R"(<P ALIGN="LEFT"><FONT FACE="Times New Roman" SIZE="12" COLOR="#000000" LETTERSPACING="0" KERNING="0">b</FONT></P>)"},
      {"a<BR>b<b>c</b>", "a\rbc",
       R"(<P ALIGN="LEFT"><FONT FACE="Times New Roman" SIZE="12" COLOR="#000000" LETTERSPACING="0" KERNING="0">a</FONT></P>)"
       R"(<P ALIGN="LEFT"><FONT FACE="Times New Roman" SIZE="12" COLOR="#000000" LETTERSPACING="0" KERNING="0">b<B>c</B></FONT></P>)"},
      {"x<font color='#aaaaaa' size='+2' face='Arial'>y</font>", "xy",
       R"(<P ALIGN="LEFT"><FONT FACE="Times New Roman" SIZE="12" COLOR="#000000" LETTERSPACING="0" KERNING="0">x)"
       R"(<FONT FACE="Arial" SIZE="14" COLOR="#AAAAAA">y</FONT></FONT></P>)"},
      {"&lt;&amp;&quot;&#65;&nbsp;&bogus;", "<&\"A\xC2\xA0&bogus;",
       R"(<P ALIGN="LEFT"><FONT FACE="Times New Roman" SIZE="12" COLOR="#000000" LETTERSPACING="0" KERNING="0">)"
       "&lt;&amp;&quot;A\xC2\xA0&amp;bogus;</FONT></P>"},
      {"<textformat leftmargin='5' leading='2'><a href='u' target='t'>l</a></textformat>", "l",
       R"(<TEXTFORMAT LEFTMARGIN="5" LEADING="2"><P ALIGN="LEFT"><FONT FACE="Times New Roman" SIZE="12" COLOR="#000000" LETTERSPACING="0" KERNING="0">)"
       R"(<A HREF="u" TARGET="t">l</A></FONT></P></TEXTFORMAT>)"},
      {"<li>item</li>", "item",
       R"(<LI><FONT FACE="Times New Roman" SIZE="12" COLOR="#000000" LETTERSPACING="0" KERNING="0">item</FONT></LI>)"},
  };
  for (const auto& c : cases) {
    vlm::text::TextField f;
    f.SetHtmlText(c.html);
    EXPECT_EQ(vlm::text::ToUtf8(f.Text()), c.text) << c.html;
    EXPECT_EQ(f.HtmlText(), c.canonical) << c.html;
  }
}

TEST(TextInput, RestrictKeepsTheCharactersItNames) {
  struct Case {
    const char* restrict;
    const char* typed;
    const char* kept;
  } cases[] = {
      {"a-c", "abcd", "abc"},
      {"^a-c", "abcd", "d"},
      {"0-9^5", "1357", "137"},
      {"\\-x", "-x-y", "-x-"},
      {"", "abc", "abc"},
  };
  for (const auto& c : cases) {
    vlm::text::TextField f;
    f.restrict = c.restrict;
    EXPECT_EQ(vlm::text::ToUtf8(f.Allowed(vlm::text::FromUtf8(c.typed))), c.kept) << c.restrict;
  }
}

// An input field (DefineEditText, no font, bound to `v`, at most four
// characters) on a 100 x 40 stage, from (10,10) to (90,30) px.
std::string InputFieldMovie() {
  Bytes t;
  t.U16(2).UB(5, 13).SB(13, 200).SB(13, 1800).SB(13, 200).SB(13, 600);
  t.U8(0x02).U8(0x00).U16(4).Str(std::string("v\0", 2));  // max length, then the variable name
  return "version 8\nsize 100x40\nbackground #FFFFFF\ntag 37 " + t.Hex() + "\nplace 1 char=2\nshowframe\n";
}

TEST(TextInput, ClicksFocusTypingEditsAndTheVariableFollows) {
  vlm::test::RecordingHost host;
  vlm::engine::Engine engine(host);
  swfasm::Bytes movie = swfasm::Assemble(InputFieldMovie());
  engine.Load(std::string(movie.begin(), movie.end()));
  engine.CharInput(U'x');  // nothing has the focus yet
  EXPECT_EQ(engine.GetVariable("v"), std::nullopt);  // an empty field leaves its variable undefined

  engine.MouseDown(Tw(50), Tw(20), vlm::engine::MouseButton::Left);
  engine.MouseUp(Tw(50), Tw(20), vlm::engine::MouseButton::Left);
  for (char32_t c : U"abc") if (c) engine.CharInput(c);
  EXPECT_EQ(engine.GetVariable("v"), "abc");
  engine.KeyDown(36, 0);  // Home
  engine.CharInput(U'0');
  EXPECT_EQ(engine.GetVariable("v"), "0abc");
  engine.CharInput(U'9');  // a fifth character is refused
  EXPECT_EQ(engine.GetVariable("v"), "0abc");
  engine.KeyDown(46, 0);  // Delete after the caret
  engine.KeyDown(35, 0);  // End
  engine.KeyDown(8, 8);   // Backspace
  EXPECT_EQ(engine.GetVariable("v"), "0b");
  engine.CharInput(0x1B);  // control characters are not text
  EXPECT_EQ(engine.GetVariable("v"), "0b");

  // A click outside ends the focus.
  engine.MouseDown(Tw(5), Tw(5), vlm::engine::MouseButton::Left);
  engine.CharInput(U'z');
  EXPECT_EQ(engine.GetVariable("v"), "0b");
}

}  // namespace

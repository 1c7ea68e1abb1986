// The movie assembler: bit-field writers, header fields, tag encodings,
// compression and the errors reported for bad sources.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "assembler.h"
#include "swfasm_test_util.h"
#include "swf_writer.h"
#include "values.h"

namespace {

using swfasm::Bytes;

using swfasm_test::ToHex;
using swfasm_test::TagsOf;


uint32_t LengthField(const Bytes& movie) {
  return movie[4] | movie[5] << 8 | movie[6] << 16 | static_cast<uint32_t>(movie[7]) << 24;
}

TEST(SwfasmBitWriter, PacksFieldsMostSignificantBitFirstAcrossBytes) {
  swfasm::BitWriter w;
  w.WriteUB(0b101, 3);
  w.WriteSB(-2, 4);      // 1110
  w.WriteUB(0x1FF, 9);   // spans the byte boundary
  w.WriteUB(1, 1);
  EXPECT_EQ(w.BitCount(), 17u);
  EXPECT_EQ(ToHex(w.Finish()), "BD FF 80");  // 1011110 1 11111111 1 + padding
  swfasm::BitWriter aligned;
  aligned.WriteUB(1, 1);
  aligned.Align();
  aligned.WriteUB(1, 1);
  EXPECT_EQ(ToHex(aligned.Finish()), "80 80");
}

TEST(SwfasmBitWriter, RejectsValuesWiderThanTheirField) {
  swfasm::BitWriter w;
  EXPECT_THROW(w.WriteUB(8, 3), std::out_of_range);
  EXPECT_THROW(w.WriteSB(4, 3), std::out_of_range);   // 3 signed bits hold -4..3
  EXPECT_THROW(w.WriteSB(-5, 3), std::out_of_range);
  EXPECT_NO_THROW(w.WriteSB(-4, 3));
  EXPECT_EQ(swfasm::SignedBits(0), 0);
  EXPECT_EQ(swfasm::SignedBits(-1), 1);
  EXPECT_EQ(swfasm::SignedBits(1), 2);
  EXPECT_EQ(swfasm::SignedBits(-1024), 11);
  EXPECT_EQ(swfasm::SignedBits(1024), 12);
}

TEST(SwfasmBitWriter, RectRecords) {
  struct Case {
    swfasm::Rect rect;
    const char* bytes;
  } cases[] = {
      {{0, 11000, 0, 8000}, "78 00 05 5F 00 00 0F A0 00"},  // 550 x 400 pixels
      {{1, 11000, 1, 8000}, "78 00 15 5F 00 00 4F A0 00"},
      {{0, 0, 0, 0}, "00"},                                 // no field bits at all
      {{-1, 1, -1, 1}, "16 E8"},                            // 2-bit fields: 11 01 11 01
  };
  for (const Case& c : cases) {
    swfasm::ByteWriter w;
    w.RectRecord(c.rect);
    EXPECT_EQ(ToHex(w.Data()), c.bytes) << c.rect.xMin << ".." << c.rect.xMax;
  }
}

TEST(SwfasmBitWriter, TagHeadersShortAndLong) {
  struct Case {
    uint16_t code;
    size_t length;
    bool forceLong;
    const char* bytes;
  } cases[] = {
      {1, 0, false, "40 00"},
      {12, 62, false, "3E 03"},               // longest short form
      {12, 63, false, "3F 03 3F 00 00 00"},   // 63 needs the long form
      {777, 1, true, "7F C2 01 00 00 00"},    // forced long
      {1023, 0x12345, false, "FF FF 45 23 01 00"},
  };
  for (const Case& c : cases) {
    swfasm::ByteWriter w;
    w.TagHeader(c.code, c.length, c.forceLong);
    EXPECT_EQ(ToHex(w.Data()), c.bytes) << "code " << c.code << " length " << c.length;
  }
  swfasm::ByteWriter w;
  EXPECT_THROW(w.TagHeader(1024, 0), std::out_of_range);
}

TEST(SwfasmValues, LengthsInPixelsAndTwips) {
  struct Case {
    const char* text;
    int64_t twips;
  } good[] = {{"12", 240}, {"12.5", 250}, {"0.05", 1}, {"12px", 240}, {"7tw", 7}, {"-3", -60},
              {"-1tw", -1}, {"550.05", 11001}};
  for (const Case& c : good) EXPECT_EQ(swfasm::ParseLength(c.text, 1, "x"), c.twips) << c.text;
  for (const char* bad : {"0.03", "12.5tw", "abc", "", "1e3", "tw", "2000000000"})
    EXPECT_THROW(swfasm::ParseLength(bad, 1, "x"), swfasm::SourceError) << bad;
}

TEST(SwfasmHeader, FieldsOfAMinimalMovie) {
  Bytes movie = swfasm::Assemble(
      "version 6\n"
      "size 550x400\n"
      "rate 12.5\n"
      "showframe 2\n");
  EXPECT_EQ(ToHex(movie),
            "46 57 53 06 1B 00 00 00 "      // FWS, version 6, 27 bytes
            "78 00 05 5F 00 00 0F A0 00 "   // frame rectangle
            "80 0C 02 00 "                  // 12.5 fps as 8.8, 2 frames
            "40 00 40 00 00 00");           // ShowFrame x2, End
}

TEST(SwfasmHeader, DefaultsAndExplicitFrameRect) {
  Bytes defaults = swfasm::Assemble("");
  EXPECT_EQ(ToHex(defaults), "46 57 53 08 17 00 00 00 78 00 05 5F 00 00 0F A0 00 00 18 00 00 00 00");

  Bytes odd = swfasm::Assemble("frame-rect 1tw 11000tw 1tw 8000tw\nrate 24\n");
  EXPECT_EQ(ToHex(Bytes(odd.begin() + 8, odd.begin() + 19)), "78 00 15 5F 00 00 4F A0 00 00 18");

  // Sizes that are not whole pixels, and a count that disagrees with the tags.
  Bytes counted = swfasm::Assemble("size 11001twx8001tw\nframe-count 7\nshowframe\n");
  EXPECT_EQ(ToHex(Bytes(counted.begin() + 8, counted.begin() + 21)),
            "78 00 05 5F 20 00 0F A0 80 00 18 07 00");
}

TEST(SwfasmHeader, CompressedMovieInflatesToTheUncompressedBody) {
  const std::string source =
      "size 550x400\nbackground #336699\nshape 1 {\n fill #FF0000\n rect 10 10 100 50\n}\n"
      "place 1 char=1\nshowframe 3\n";
  Bytes plain = swfasm::Assemble(source);
  Bytes packed = swfasm::Assemble("compress zlib\n" + source);

  ASSERT_GT(packed.size(), 8u);
  EXPECT_EQ(std::string(packed.begin(), packed.begin() + 3), "CWS");
  EXPECT_EQ(packed[3], plain[3]);
  EXPECT_EQ(LengthField(packed), plain.size());  // the uncompressed length

  Bytes inflated(plain.size() - 8 + 16);
  uLongf size = inflated.size();
  ASSERT_EQ(uncompress(inflated.data(), &size, packed.data() + 8, packed.size() - 8), Z_OK);
  inflated.resize(size);
  EXPECT_EQ(inflated, Bytes(plain.begin() + 8, plain.end()));
}

TEST(SwfasmTags, Encodings) {
  struct Case {
    const char* source;
    const char* bytes;
  } cases[] = {
      {"background #1E3A5F", "43 02 1E 3A 5F"},
      {"showframe", "40 00"},
      {"end", "00 00"},
      {"label done", "C5 0A 64 6F 6E 65 00"},
      {"label \"two words\" anchor", "CB 0A 74 77 6F 20 77 6F 72 64 73 00 01"},
      {"label anchor", "C7 0A 61 6E 63 68 6F 72 00"},  // a name, not the flag
      {"remove 3", "02 07 03 00"},
      // New character with a translation: x=200tw y=400tw in 10-bit fields.
      {"place 1 char=1 x=10 y=20", "89 06 06 01 00 01 00 14 64 32 00"},
      // Move with scale 2.0 in 19-bit 16.16 fields, no translation bits.
      {"place 2 move scale=2", "8A 06 05 02 00 CD 00 00 20 00 00 00"},
      {"place 3 char=2 name=\"big one\"", "8D 06 22 03 00 02 00 62 69 67 20 6F 6E 65 00"},
      {"tag 777 long 01", "7F C2 01 00 00 00 01"},
      {"tag 12 0a0b \"A\\x00\"", "04 03 0A 0B 41 00"},
      {"tag 12 {\n  96 02 00\n  \"hi\" ff  # comment\n}", "06 03 96 02 00 68 69 FF"},
      // A shape with nothing drawn: one RGBA fill, no lines, empty bounds.
      {"shape3 5 {\n  fill #11223344\n}", "0C 08 05 00 00 01 00 11 22 33 44 00 10 00"},
      // One-twip sides still get 2-bit edge fields; the move to (0, 0) has
      // 0-bit coordinates; no fills, so the records carry only a line index.
      {"shape 2 {\n  line 1tw #000000\n  rect 0 0 1tw 1tw\n}",
       "95 00 02 00 1F 5D 00 00 01 01 00 00 00 00 01 24 1C 07 05 C0 F0 70 00"},
  };
  for (const Case& c : cases) EXPECT_EQ(TagsOf(c.source), c.bytes) << c.source;
}

TEST(SwfasmTags, RectangleShapeMatchesHandEncoding) {
  // A rectangle at (1, 2) px of 3 x 4 px = (20, 40) twips, 60 x 80, with a
  // 20-twip line: the bounds grow by half the line on every side.
  std::string tags = TagsOf(
      "shape 1 {\n"
      "  fill #FF0000\n"
      "  line 20tw #00FF00\n"
      "  rect 1 2 3 4\n"
      "}");
  EXPECT_EQ(tags,
            "A0 00 "                   // DefineShape, 32 bytes
            "01 00 "                   // id 1
            "48 28 B4 1E 41 00 "       // bounds 10..90 x 30..130 in 9-bit fields
            "01 00 FF 00 00 "          // one solid red fill
            "01 14 00 00 FF 00 "       // one 20-twip green line
            "11 "                      // 1 fill bit, 1 line bit
            // move to (20, 40) selecting fill1 and line; edges +60x, +80y,
            // -60x, -80y; end of shape.
            "34 E5 14 7A 8F 36 54 35 22 6C D8 00");
}

TEST(SwfasmMovie, EndTagHandling) {
  // End is appended automatically, unless the source places it or forbids it.
  Bytes automatic = swfasm::Assemble("showframe");
  EXPECT_EQ(ToHex(Bytes(automatic.end() - 4, automatic.end())), "40 00 00 00");
  EXPECT_EQ(swfasm::Assemble("showframe\nend"), automatic);
  Bytes none = swfasm::Assemble("showframe\nno-end");
  EXPECT_EQ(none.size(), automatic.size() - 2);
  EXPECT_EQ(LengthField(none), none.size());
  Bytes odd = swfasm::Assemble("end\nshowframe");
  EXPECT_EQ(ToHex(Bytes(odd.begin() + 19, odd.end())), "01 00 00 00 40 00");  // 1 frame, End, ShowFrame
}

TEST(SwfasmMovie, DeliberateDamage) {
  Bytes base = swfasm::Assemble("background #000000\nshowframe");  // 30 bytes
  ASSERT_EQ(base.size(), 30u);

  EXPECT_EQ(swfasm::Assemble("background #000000\nshowframe\ntruncate 24").size(), 24u);
  Bytes cut = swfasm::Assemble("background #000000\nshowframe\ntruncate 25");
  EXPECT_EQ(cut, Bytes(base.begin(), base.begin() + 25));
  EXPECT_EQ(LengthField(cut), 30u);

  Bytes trailed = swfasm::Assemble("showframe\nappend de ad \"!\"");
  EXPECT_EQ(ToHex(Bytes(trailed.end() - 3, trailed.end())), "DE AD 21");
  EXPECT_EQ(LengthField(trailed), trailed.size() - 3);  // the trailer is not counted

  Bytes forged = swfasm::Assemble("signature FWX\nfile-length 0x10000\npatch 3 2d\n");
  EXPECT_EQ(ToHex(Bytes(forged.begin(), forged.begin() + 8)), "46 57 58 2D 00 00 01 00");
}

TEST(SwfasmSource, CommentsColoursAndSeparators) {
  EXPECT_EQ(TagsOf("# a comment line\n"
                   "#FF8800 is a comment too at the start of a line\n"
                   "background #FF8800   # orange\n"
                   "   \n"
                   "tag 12 01,02, 03"),
            "43 02 FF 88 00 03 03 01 02 03");
}

TEST(SwfasmSource, ErrorsNameTheLine) {
  struct Case {
    const char* source;
    int line;
    const char* message;  // a part of the message
  } cases[] = {
      {"version 8\nbogus 1", 2, "unknown directive 'bogus'"},
      {"showframe\nshape 1 {\n  fill #FF0000\n", 2, "never closed"},
      {"showframe\n}\n", 2, "without an open block"},
      {"background #12345", 1, "colour must be #RRGGBB"},
      {"background #11223344", 1, "RGB only"},
      {"shape 1 {\n  fill #FF000080\n}", 2, "RGB only"},
      {"size 550x400\n\nsize 100x100", 3, "frame size is set more than once"},
      {"size 550x400\nframe-rect 0 1 0 1", 2, "frame size is set more than once"},
      {"place 1 char=1 colour=2", 1, "unknown option 'colour'"},
      {"place 1 char=1 char=2", 1, "given twice"},
      {"place 4", 1, "needs char=ID"},
      {"remove", 1, "missing depth"},
      {"version 46", 1, "out of range 1..45"},
      {"rate fast", 1, "must be a number"},
      {"label \"open", 1, "unterminated string"},
      {"showframe 1 2", 1, "unexpected argument '2'"},
      {"showframe {\n}", 1, "does not take a block"},
      {"shape 1", 1, "needs a block"},
      {"shape 1 {\n fill #FF0000\n rect 0 0 0 10\n}", 3, "must be positive"},
      {"shape 1 {\n rect 0 0 10 10 fill=1\n}", 2, "out of range 0..0"},
      {"shape 1 {\n circle 5\n}", 2, "unknown line 'circle'"},
      {"size 550.03x400", 1, "not a whole number of twips"},
      {"tag 1024", 1, "out of range"},
      {"tag 12 abc", 1, "not hex bytes"},
      {"showframe\ntruncate 99", 2, "only 25"},
      {"patch 24 00 00", 1, "runs past"},
      {"\"text\" 1", 1, "must start with a keyword"},
      {"remove 1 #another", 1, "unexpected argument '#another'"},  // not a comment
  };
  for (const Case& c : cases) {
    try {
      swfasm::Assemble(c.source);
      ADD_FAILURE() << "no error for: " << c.source;
    } catch (const swfasm::SourceError& e) {
      EXPECT_EQ(e.Line(), c.line) << c.source << " -> " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.source << " -> " << e.what();
    }
  }
}

}  // namespace

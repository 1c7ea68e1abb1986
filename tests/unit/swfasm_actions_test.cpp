// The assembler's action code, buttons, sprites and clip actions. Every
// expected byte string is worked out by hand from the record layouts of the
// file format (field by field in the comments), not taken from the assembler.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "actions.h"
#include "avm1/action_table.h"
#include "assembler.h"
#include "swfasm_test_util.h"
#include "source.h"

namespace {

using swfasm::Bytes;

using swfasm_test::ToHex;
using swfasm_test::TagsOf;

// The action records of the lines, without the end-of-actions byte.
std::string Code(const std::string& lines) {
  return ToHex(swfasm::AssembleActions(swfasm::ParseSource(lines), false));
}


struct Case {
  const char* source;
  const char* bytes;
};

TEST(SwfasmActions, PushEachValueType) {
  const Case cases[] = {
      {"push \"hi\"", "96 04 00 00 68 69 00"},                       // 0: string
      {"push f:1.5", "96 05 00 01 00 00 C0 3F"},                     // 1: float 0x3FC00000
      {"push null, undefined", "96 02 00 02 03"},                    // 2, 3
      {"push r:3", "96 02 00 04 03"},                                // 4: register
      {"push true false", "96 04 00 05 01 05 00"},                   // 5: boolean
      // 6: double, high 32-bit half first, each half little-endian.
      {"push 1.0", "96 09 00 06 00 00 F0 3F 00 00 00 00"},           // 0x3FF00000 00000000
      {"push -2.5", "96 09 00 06 00 00 04 C0 00 00 00 00"},          // 0xC0040000 00000000
      {"push 1e3", "96 09 00 06 00 40 8F 40 00 00 00 00"},           // 0x408F4000 00000000
      {"push d:3", "96 09 00 06 00 00 08 40 00 00 00 00"},           // 0x40080000 00000000
      {"push 3000000000", "96 09 00 06 0B 5A E6 41 00 00 00 C0"},    // beyond int32: 0x41E65A0B C0000000
      {"push 7, -1, 0x10", "96 0F 00 07 07 00 00 00 07 FF FF FF FF 07 10 00 00 00"},  // 7: integer
      {"push i:4294967295", "96 05 00 07 FF FF FF FF"},
      {"push c5, c300, c16:2", "96 08 00 08 05 09 2C 01 09 02 00"},  // 8: constant8, 9: constant16
  };
  for (const Case& c : cases) EXPECT_EQ(Code(c.source), c.bytes) << c.source;
}

TEST(SwfasmActions, EveryActionWithoutOperandsByMnemonicAndName) {
  // The mnemonics come from the engine's action table: each word gives its
  // record (from 0x80 with an empty length), under swfasm's word and under
  // the format's name.
  for (const auto& info : vlm::avm1::kActionTable) {
    if (info.operands != vlm::avm1::ActionOperands::None) continue;
    char hex[9];
    std::snprintf(hex, sizeof hex, info.code >= 0x80 ? "%02X 00 00" : "%02X", info.code);
    std::string name = info.name;
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(Code(info.mnemonic), hex) << info.mnemonic;
    EXPECT_EQ(Code(name), hex) << name;
  }
}

TEST(SwfasmActions, ConstantPoolAndStringsThatUseIt) {
  // ConstantPool: count 2, "a", "b". Then "b" is pool entry 1; str= keeps a
  // string inline; "c" is not in the pool.
  EXPECT_EQ(Code("constants \"a\", \"b\"\n"
                 "push \"b\", str=\"b\", \"c\""),
            "88 06 00 02 00 61 00 62 00 "
            "96 08 00 08 01 00 62 00 00 63 00");
  // A later pool replaces the earlier one.
  EXPECT_EQ(Code("constants \"a\"\nconstants \"b\"\npush \"a\", \"b\""),
            "88 04 00 01 00 61 00 88 04 00 01 00 62 00 96 05 00 00 61 00 08 00");
}

TEST(SwfasmActions, BranchesOverLabels) {
  // 0: push true (5 bytes), 5: if, 10: jump, 15: done. The offsets count from
  // the end of the branch: if = 15 - 10 = 5, jump = 0 - 15 = -15.
  EXPECT_EQ(Code("top:\n"
                 "  push true\n"
                 "  if done\n"
                 "  jump top\n"
                 "done:\n"
                 "  stop"),
            "96 02 00 05 01 9D 02 00 05 00 99 02 00 F1 FF 07");
  // A jump to the next action is 0; numbers are offsets as written.
  EXPECT_EQ(Code("jump next\nnext:\njump -5\nif 0x7FFF"), "99 02 00 00 00 99 02 00 FB FF 9D 02 00 FF 7F");
  // A label after the last action points at the end-of-actions byte.
  EXPECT_EQ(ToHex(swfasm::AssembleActions(swfasm::ParseSource("jump out\nplay\nout:"))),
            "99 02 00 01 00 06 00");
}

TEST(SwfasmActions, WaitForFrameSkipsCountActions) {
  // The skip is a number of actions, not bytes: play and push come before
  // the label.
  EXPECT_EQ(Code("waitforframe 3 loaded\n"
                 "play\n"
                 "push 1\n"
                 "loaded:\n"
                 "stop\n"
                 "waitforframe2 end2\n"
                 "end2:"),
            "8A 03 00 03 00 02 06 96 05 00 07 01 00 00 00 07 8D 01 00 00");
}

TEST(SwfasmActions, OperandsOfTheOtherActions) {
  const Case cases[] = {
      {"gotoframe 5", "81 02 00 05 00"},
      {"geturl \"u\" \"_t\"", "83 05 00 75 00 5F 74 00"},
      {"geturl \"u\"", "83 03 00 75 00 00"},
      {"storeregister 2", "87 01 00 02"},
      {"settarget \"a\"", "8B 02 00 61 00"},
      {"gotolabel \"L\"", "8C 02 00 4C 00"},
      {"geturl2 0x40", "9A 01 00 40"},
      // Method in the low two bits, load target 0x40, load variables 0x80.
      {"geturl2 method=get loadvariables", "9A 01 00 81"},
      {"geturl2 method=post loadtarget", "9A 01 00 42"},
      {"gotoframe2 play=true", "9F 01 00 01"},
      {"gotoframe2 scene-bias=2", "9F 03 00 02 02 00"},
      {"call", "9E 00 00"},  // a code from 0x80 always has a length
      {"with {\n  stop\n}", "94 02 00 01 00 07"},
      {"end", "00"},
      // Actions without data, by their published codes.
      {"nextframe\npreviousframe\ntogglequality\nstopsounds", "04 05 08 09"},
      {"stringextract\ntointeger\nmbasciitochar\nrandomnumber", "15 18 37 30"},
      {"delete2\ndefinelocal2\ntargetpath\nnewmethod\nbiturshift", "3B 41 45 53 65"},
      {"instanceof\nenumerate2\nstrictequals\nstringgreater", "54 55 66 68"},
      {"throw\ncastop\nimplementsop\nextends", "2A 2B 2C 69"},
      // Raw: a record with its length computed or forced, or plain bytes.
      {"raw 0x96 00 61 00", "96 03 00 00 61 00"},
      {"raw 0x96 length=9 05 00", "96 09 00 05 00"},
      {"raw 01 ff", "01 FF"},
  };
  for (const Case& c : cases) EXPECT_EQ(Code(c.source), c.bytes) << c.source;
}

TEST(SwfasmActions, Macros) {
  const Case cases[] = {
      // GetURL "FSCommand:quit" "" (the arguments are the target).
      {"fscommand \"quit\"", "83 10 00 46 53 43 6F 6D 6D 61 6E 64 3A 71 75 69 74 00 00"},
      {"fscommand \"q\", \"1\"", "83 0E 00 46 53 43 6F 6D 6D 61 6E 64 3A 71 00 31 00"},
      // A value that is not a string goes through the stack and GetURL2.
      {"fscommand \"q\", r:1",
       "96 0F 00 00 46 53 43 6F 6D 6D 61 6E 64 3A 71 00 04 01 9A 01 00 00"},
      {"trace \"hi\"", "96 04 00 00 68 69 00 26"},
      {"trace", "26"},
      {"set \"x\", 1", "96 08 00 00 78 00 07 01 00 00 00 1D"},
      {"get \"x\"", "96 03 00 00 78 00 1C"},
  };
  for (const Case& c : cases) EXPECT_EQ(Code(c.source), c.bytes) << c.source;
}

TEST(SwfasmActions, FunctionsWithComputedSizes) {
  // DefineFunction: name, 1 parameter, code size 8 (push "hi" = 7, trace).
  EXPECT_EQ(Code("function greet(name) {\n"
                 "  trace \"hi\"\n"
                 "}"),
            "9B 0F 00 67 72 65 65 74 00 01 00 6E 61 6D 65 00 08 00 "
            "96 04 00 00 68 69 00 26");
  // DefineFunction2: this and global preloaded (registers 1, 2), arguments
  // suppressed: flags 0x0001 | 0x0008 | 0x0100. Parameters a, b in registers
  // 3, 4 and c in none: 5 registers. Body: push r:3, r:4 (7); add2; return.
  EXPECT_EQ(Code("function2 add(r:3=a, r:4=b, c) preload=this,global suppress=arguments {\n"
                 "  push r:3, r:4\n"
                 "  add2\n"
                 "  return\n"
                 "}"),
            "8E 14 00 61 64 64 00 03 00 05 09 01 03 61 00 04 62 00 00 63 00 09 00 "
            "96 04 00 04 03 04 04 47 3E");
  // Anonymous, registers given, flags written with '|'; the register used in
  // the nested function does not count for the outer one (2 = r:1 + 1).
  EXPECT_EQ(Code("function2 (r:1=x) preload=root|parent registers=9 {\n"
                 "}\n"
                 "function2 outer() {\n"
                 "  push r:1\n"
                 "  function2 inner() {\n"
                 "    push r:7\n"
                 "  }\n"
                 "}"),
            "8E 0B 00 00 01 00 09 C0 00 01 78 00 00 00 "
            "8E 0D 00 6F 75 74 65 72 00 00 00 02 00 00 1A 00 "
            "96 02 00 04 01 "
            "8E 0D 00 69 6E 6E 65 72 00 00 00 08 00 00 05 00 96 02 00 04 07");
  // size= overrides the computed size, as a number or a label.
  EXPECT_EQ(Code("function f() size=body_end\n"
                 "stop\n"
                 "body_end:\n"
                 "with size=3 {\n"
                 "}"),
            "9B 06 00 66 00 00 00 01 00 07 94 02 00 03 00");
}

TEST(SwfasmActions, TryCatchFinallySizes) {
  // Flags catch (1) | finally (2); sizes 9, 1, 2; catch variable "e".
  EXPECT_EQ(Code("try catch=\"e\" {\n"
                 "  push 1\n"
                 "  throw\n"
                 "} catch {\n"
                 "  pop\n"
                 "} finally {\n"
                 "  stop\n"
                 "  play\n"
                 "}"),
            "8F 09 00 03 09 00 01 00 02 00 65 00 "
            "96 05 00 07 01 00 00 00 2A 17 07 06");
  // Catch in register 2 (flag 4), no catch block, finally on lines of its own.
  EXPECT_EQ(Code("try catch=r:2 {\n"
                 "  stop\n"
                 "}\n"
                 "finally {\n"
                 "  play\n"
                 "}"),
            "8F 08 00 06 01 00 00 00 01 00 02 07 06");
}

TEST(SwfasmActions, ErrorsNameTheLine) {
  struct ErrorCase {
    const char* source;
    int line;
    const char* message;
  } cases[] = {
      {"actions {\n  stop\n  jump nowhere\n}", 3, "unknown label 'nowhere'"},
      {"actions {\nx:\n  stop\nx:\n}", 4, "already defined on line 2"},
      {"actions {\n  stopp\n}", 2, "unknown action 'stopp'"},
      {"actions {\n  gotoframe \"a\"\n}", 2, "must be a number"},
      {"actions {\n  settarget abc\n}", 2, "must be a string in quotes"},
      {"actions {\n  push 1\n  push foo\n}", 3, "'foo' is not a value"},
      {"actions {\n  push r:256\n}", 2, "out of range 0..255"},
      {"actions {\n  jump \"x\"\n}", 2, "a label or a byte offset"},
      {"actions {\n  stop 1\n}", 2, "unexpected argument '1'"},
      {"actions {\n  1: \n}", 2, "not a label name"},
      {"actions {\nback:\n  waitforframe 1 back\n}", 3, "must come after"},
      {"actions {\n  catch {\n  }\n}", 2, "must follow the block of a try"},
      {"actions {\n  function f {\n  }\n}", 2, "needs a parameter list"},
      {"actions {\n  function2 f() preload=this,self {\n  }\n}", 2, "'self' is not a preload flag"},
      {"actions {\n  try {\n  } catch\n}", 3, "'}' must be alone on its line"},
      {"actions {\n  push \"a\\0b\"\n}", 2, "zero byte"},
      {"actions\n", 1, "needs a block"},
      {"button 1 {\n  state up char=1\n}", 2, "needs char=ID and depth=N"},
      {"button 1 {\n  on click {\n  }\n}", 2, "unknown event 'click'"},
      {"button 1 {\n  on key \"ab\" {\n  }\n}", 2, "one ASCII character"},
      {"button1 1 {\n  state up char=1 depth=1 alpha=50\n}", 2, "no colour transform"},
      {"sprite 1 {\n  showframe\n  background #000000\n}", 3, "cannot be used inside a sprite"},
      {"version 5\nplace 1 char=1 {\n  onclip load {\n  }\n  onclip key \"a\" {\n  }\n}", 5,
       "need version 6"},
      {"place 1 char=1 {\n  stop\n}", 2, "expected onclip"},
      {"place 1 char=1 alpha=6400", 1, "out of range"},
  };
  for (const ErrorCase& c : cases) {
    try {
      swfasm::Assemble(c.source);
      ADD_FAILURE() << "no error for: " << c.source;
    } catch (const swfasm::SourceError& e) {
      EXPECT_EQ(e.Line(), c.line) << c.source << " -> " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.source << " -> " << e.what();
    }
  }
}

TEST(SwfasmTags, ActionTags) {
  const Case cases[] = {
      // DoAction: stop and the end byte.
      {"actions {\n  stop\n}", "02 03 07 00"},
      {"actions no-end {\n  stop\n}", "01 03 07"},
      // DoInitAction: sprite 3, then the actions.
      {"initactions 3 {\n  play\n}", "C4 0E 03 00 06 00"},
      {"export 3 \"clip\" 4 x", "0D 0E 02 00 03 00 63 6C 69 70 00 04 00 78 00"},
      // FileAttributes: UseNetwork is bit 0, ActionScript3 bit 3 of the first byte.
      {"fileattributes as3=false usenetwork=true", "44 11 01 00 00 00"},
      {"fileattributes as3=true", "44 11 08 00 00 00"},
      {"protect", "00 06"},
      {"scriptlimits recursion=1000 timeout=60", "44 10 E8 03 3C 00"},
  };
  for (const Case& c : cases) EXPECT_EQ(TagsOf(c.source), c.bytes) << c.source;
}

TEST(SwfasmTags, DefineButton2WithTwoConditions) {
  EXPECT_EQ(TagsOf("button 2 menu {\n"
                   "  state up,over char=1 depth=1\n"
                   "  state hit char=1 depth=2 alpha=50\n"
                   "  on press {\n"
                   "    stop\n"
                   "  }\n"
                   "  on release, key \"a\" {\n"
                   "    play\n"
                   "  }\n"
                   "}"),
            "A5 08 "        // DefineButton2 (34), 37 bytes
            "02 00 01 "     // id 2, TrackAsMenu
            "16 00 "        // 22 bytes from this field to the first condition
            // up|over, character 1, depth 1, empty matrix, empty colour transform
            "03 01 00 01 00 00 00 "
            // hit, character 1, depth 2, empty matrix; colour transform with
            // multipliers only, 10-bit terms 256 256 256 128:
            // 0 1 1010 0100000000 0100000000 0100000000 0010000000 + padding
            "08 01 00 02 00 00 69 00 40 10 02 00 "
            "00 "                    // end of the states
            "06 00 04 00 07 00 "     // 6 bytes to the next; OverUpToOverDown; stop
            "00 00 08 C2 06 00");    // last (0); OverDownToOverUp and key 'a' << 9; play
}

TEST(SwfasmTags, DefineButtonHasOneActionList) {
  EXPECT_EQ(TagsOf("button1 4 {\n"
                   "  state up char=1 depth=1 x=1\n"
                   "  actions {\n"
                   "    stop\n"
                   "  }\n"
                   "}"),
            // DefineButton (7), 13 bytes: id; up, char 1, depth 1, matrix with
            // a 20-twip x in 6-bit fields (0 0 00110 010100 000000 + padding);
            // end of records; stop; end of actions.
            "CD 01 04 00 01 01 00 01 00 0C A0 00 00 07 00");
}

TEST(SwfasmTags, DefineSpriteCountsItsOwnFrames) {
  Bytes movie = swfasm::Assemble(
      "sprite 3 {\n"
      "  place 1 char=1\n"
      "  showframe\n"
      "  label two\n"
      "  actions {\n"
      "    stop\n"
      "  }\n"
      "  showframe\n"
      "}\n"
      "showframe\n");
  EXPECT_EQ(movie[19], 1);  // the movie has one frame; the sprite's are its own
  EXPECT_EQ(ToHex(Bytes(movie.begin() + 21, movie.end())),
            "DB 09 03 00 02 00 "      // DefineSprite (39), 27 bytes: id 3, 2 frames
            "85 06 02 01 00 01 00 "   // PlaceObject2
            "40 00 "                  // ShowFrame
            "C4 0A 74 77 6F 00 "      // FrameLabel "two"
            "02 03 07 00 "            // DoAction
            "40 00 00 00 "            // ShowFrame, the sprite's End
            "40 00 00 00");           // the movie's ShowFrame and End
  EXPECT_EQ(TagsOf("sprite 1 no-end frame-count=9 {\n}"), "C4 09 01 00 09 00");
}

TEST(SwfasmTags, PlaceObject2ClipActions) {
  // Version 6: 4-byte event flags. Load is bit 0 of the first byte, KeyPress
  // bit 1 of the third; a key event carries its key code before the actions.
  EXPECT_EQ(TagsOf("version 6\n"
                   "place 1 char=3 name=\"mc\" {\n"
                   "  onclip load {\n"
                   "    stop\n"
                   "  }\n"
                   "  onclip key enter {\n"
                   "    play\n"
                   "  }\n"
                   "}"),
            "A7 06 A2 01 00 03 00 6D 63 00 "   // HasClipActions | HasName | HasCharacter
            "00 00 01 00 02 00 "               // reserved, all events
            "01 00 00 00 02 00 00 00 07 00 "   // load, 2 bytes: stop, end
            "00 00 02 00 03 00 00 00 0D 06 00 " // key press, 3 bytes: key 13, play, end
            "00 00 00 00");                    // end of clip actions
  // Version 5: 2-byte flags and end. EnterFrame 0x02 | MouseDown 0x10.
  EXPECT_EQ(TagsOf("version 5\n"
                   "place 1 char=3 {\n"
                   "  onclip enterframe, mousedown {\n"
                   "    stop\n"
                   "  }\n"
                   "}"),
            "93 06 82 01 00 03 00 00 00 12 00 12 00 02 00 00 00 07 00 00 00");
  // Colour transform with an added term only (1-bit fields: 1 0 0001, -1 0 0 0),
  // ratio and clip depth, in that order.
  EXPECT_EQ(TagsOf("place 2 move addred=-1 ratio=3 clipdepth=5"), "89 06 59 02 00 86 00 03 00 05 00");
}

TEST(SwfasmSource, ClosingLineMayOpenTheNextBlock) {
  std::vector<swfasm::Directive> d = swfasm::ParseSource("a {\n  x\n} b 1 {\n  y\n} c {\n}\nd\n");
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[1].keyword, "b");
  EXPECT_EQ(d[1].line, 3);
  ASSERT_EQ(d[1].args.size(), 1u);
  ASSERT_EQ(d[1].children.size(), 1u);
  EXPECT_EQ(d[1].children[0].keyword, "y");
  EXPECT_EQ(d[2].keyword, "c");
  EXPECT_TRUE(d[2].hasBlock);
  EXPECT_EQ(d[3].keyword, "d");
}

TEST(SwfasmExample, BundledMovieHasItsScriptAndButton) {
  std::ifstream in(std::string(VLM_SOURCE_DIR) + "/examples/hello.swfasm");
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  swfasm::Movie movie = swfasm::AssembleMovie(text.str());
  EXPECT_EQ(movie.frame.xMax, 550 * 20);
  EXPECT_EQ(movie.frame.yMax, 400 * 20);
  bool script = false, button = false;
  for (const swfasm::Tag& t : movie.tags) {
    std::string body(t.body.begin(), t.body.end());
    if (t.code == swfasm::kTagDoAction && body.find("FSCommand:velmora.test") != std::string::npos) script = true;
    if (t.code == swfasm::kTagDefineButton2 && body.find("clicked") != std::string::npos) button = true;
  }
  EXPECT_TRUE(script);
  EXPECT_TRUE(button);
}

}  // namespace

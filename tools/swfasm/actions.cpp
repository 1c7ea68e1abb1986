/*
 * Assembles parsed directive lines into AVM1 action bytes. AssembleActions creates a Code;
 * Assemble walks the lines, and Line looks up each keyword in the Mnemonics table and calls a
 * handler that writes records into out_. Operands that name labels leave placeholder fields and
 * Fixups, which Finish resolves once every label offset is known, before it appends the optional
 * end byte. starts_ records where each action begins, for counting skips. pool_ mirrors the latest
 * constants line for Push, and registers_ tracks register use per function body.
 */
#include "actions.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "avm1/action_table.h"
#include "values.h"

namespace swfasm {
namespace {

using vlm::avm1::ActionInfo;
using vlm::avm1::ActionOperands;

// The casts to unsigned char keep bytes above 0x7F from reaching the <cctype> functions as
// negative values, which those functions do not accept.
bool IsAlpha(char ch) { return std::isalpha(static_cast<unsigned char>(ch)) != 0; }
bool IsDigit(char ch) { return std::isdigit(static_cast<unsigned char>(ch)) != 0; }
bool IsHex(char ch) { return std::isxdigit(static_cast<unsigned char>(ch)) != 0; }

// rfind from position 0 only matches at index 0, so this tests the prefix without scanning the
// rest of the string.
bool StartsWith(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

// Label names: a letter or '_', then letters, digits and '_'. Operands that
// are not label names are read as numbers.
bool IsLabelName(const std::string& s) {
  if (s.empty() || !(IsAlpha(s[0]) || s[0] == '_')) return false;
  return std::all_of(s.begin(), s.end(), [](char ch) { return IsAlpha(ch) || IsDigit(ch) || ch == '_'; });
}

// A word as it was written, key=value included.
std::string RawText(const Token& t) { return t.hasKey ? t.key + "=" + t.text : t.text; }

// An integer literal (decimal or 0x hex, optional '-') small enough for
// ParseInteger; anything else is read as a double.
bool IsIntegerLiteral(const std::string& s) {
  // Skips one leading '-'. The hex form needs at least one digit after 0x, which is why the size
  // must exceed i + 2.
  size_t i = s.size() > 0 && s[0] == '-' ? 1 : 0;
  // Decimal literals are capped at 18 digits and hex at 15, so every accepted value stays below
  // 2^63. A 19-digit literal such as 9223372036854775807 is not an integer literal here and is
  // read by ParseDouble instead.
  if (s.size() > i + 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X'))
    return s.size() - i - 2 <= 15 && std::all_of(s.begin() + static_cast<long>(i) + 2, s.end(), IsHex);
  return s.size() > i && s.size() - i <= 18 && std::all_of(s.begin() + static_cast<long>(i), s.end(), IsDigit);
}

// Accepts NaN, Infinity and -Infinity by name. Otherwise only digits, '.', 'e', 'E', '+' and '-'
// may appear, and std::from_chars must consume the whole text, so '1.5x' or 'inf' gets the usage
// message.
double ParseDouble(const std::string& text, int line, const std::string& what) {
  if (text == "NaN") return std::numeric_limits<double>::quiet_NaN();
  if (text == "Infinity") return std::numeric_limits<double>::infinity();
  if (text == "-Infinity") return -std::numeric_limits<double>::infinity();
  bool wellFormed = !text.empty() && std::all_of(text.begin(), text.end(), [](char ch) {
    return IsDigit(ch) || ch == '.' || ch == 'e' || ch == 'E' || ch == '+' || ch == '-';
  });
  // std::from_chars does not take a leading '+', so it is skipped: '+2.5' parses as 2.5.
  const char* begin = text.data() + (StartsWith(text, "+") ? 1 : 0);
  const char* end = text.data() + text.size();
  double v = 0;
  // Disallowed characters force invalid_argument, so the single error path below reports them.
  auto [ptr, ec] = wellFormed ? std::from_chars(begin, end, v) : std::from_chars_result{begin, std::errc::invalid_argument};
  if (ec == std::errc::result_out_of_range) Fail(line, what + " " + text + " is out of range for a double");
  if (ec != std::errc() || ptr != end)
    Fail(line, what + " '" + text + "' is not a value: write a number, \"string\", true, false, null, "
                          "undefined, r:N, cN, f:N, d:N or i:N");
  return v;
}

// Push keeps a double as two little-endian 32-bit halves, the high half first.
void WriteDouble(ByteWriter& w, double v) {
  // Example: 1.0 has the bits 0x3FF0000000000000, written as 0x3FF00000 and then 0.
  uint64_t bits = std::bit_cast<uint64_t>(v);
  w.U32(static_cast<uint32_t>(bits >> 32));
  w.U32(static_cast<uint32_t>(bits));
}

// A value to fill in once every label is known.
struct Fixup {
  enum class Kind {
    Branch,  // SI16 at `at`: label - from (from = the end of the branch action)
    Size,    // UI16 at `at`: label - from (from = the start of the body)
    Skip,    // UI8 at `at`: actions from `from` (the end of waitforframe) up to the label
  } kind;
  // Offset in the output of the placeholder field.
  size_t at = 0;
  size_t from = 0;
  std::string label;
  // Source line, used by the unknown-label and range errors.
  int line = 0;
};

// Holds the output bytes and the state shared while one action stream is assembled: label offsets,
// action starts, pending fixups, the latest pool and a stack of register highs. Assemble,
// including its nested calls from handlers, must run before Finish, which resolves the fixups and
// takes the bytes.
class Code {
 public:
  void Assemble(const std::vector<Directive>& lines);
  Bytes Finish(bool endFlag);

  // Writes one action record: the code, and for codes 0x80 and up the length
  // of `data` followed by the data. Returns the offset of the data.
  size_t Record(uint8_t code, const Bytes& data, int line);
  // Bytes written as they are, counted as one action (for skip counts).
  void RawAction(const Bytes& bytes) {
    // The offset is recorded before appending, so skip counting treats this block as one action,
    // however many records its bytes hold.
    starts_.push_back(out_.Size());
    out_.Append(bytes);
  }
  size_t Size() const { return out_.Size(); }

  // One Push action holding the values, in order.
  void Push(const std::vector<Token>& values, int line);
  // Replaces the pool that Push searches. Each later constants line replaces it again, in the
  // order the lines are written, not the order in which they run.
  void SetPool(std::vector<std::string> pool) { pool_ = std::move(pool); }

  // A branch offset (label or signed byte count) for the SI16 at `at`.
  void BranchField(size_t at, const Token& t, int line, const std::string& what);
  // A skip count (label or number) for the UI8 at `at` of an action ending at `end`.
  void SkipField(size_t at, size_t end, const Token& t, int line, const std::string& what);
  // A body size for the UI16 at `at`: the given size= (number or label from
  // `from`), or else the bytes assembled since `from`.
  void BodySize(size_t at, size_t from, const std::optional<Token>& given, int line,
                const std::string& what);
  void PatchU8(size_t at, uint8_t v) { out_.PatchU8(at, v); }
  void PatchU16(size_t at, uint16_t v) { out_.PatchU16(at, v); }

  // Register use inside function2 bodies, for their default register count.
  void NoteRegister(int r) {
    // Outside any function body the stack is empty, and the register is not tracked.
    if (!registers_.empty()) registers_.back() = std::max(registers_.back(), r);
  }
  // -1 marks a body that names no register yet.
  void EnterFunction() { registers_.push_back(-1); }
  // Popping this body's high means registers named in a nested body never raise the count of the
  // enclosing one.
  int LeaveFunction() {
    int highest = registers_.back();
    registers_.pop_back();
    return highest;
  }

 private:
  // Assembles lines[i] (and the catch / finally blocks after a try); returns
  // the index of the last line used.
  size_t Line(const std::vector<Directive>& lines, size_t i);
  size_t Try(const std::vector<Directive>& lines, size_t i);
  void PushValue(const Token& t, ByteWriter& w, int line);

  ByteWriter out_;
  // One map serves the whole stream. A label inside a function or with body can be targeted from
  // outside it, and each name may be defined only once.
  std::map<std::string, std::pair<size_t, int>> labels_;  // offset, line
  // Stays sorted because actions are appended at increasing offsets; Finish binary-searches it.
  std::vector<size_t> starts_;                            // offset of every action
  std::vector<Fixup> fixups_;
  std::vector<std::string> pool_;
  std::vector<int> registers_;  // highest register named, per enclosing function
};

size_t Code::Record(uint8_t code, const Bytes& data, int line) {
  // Only codes from 0x80 carry a UI16 length, so their data is capped at 65535 bytes. Data on a
  // lower code is a handler's misuse rather than an input error, hence logic_error.
  if (code >= 0x80 && data.size() > 0xFFFF)
    Fail(line, "action data of " + std::to_string(data.size()) + " bytes is longer than 65535");
  if (code < 0x80 && !data.empty()) throw std::logic_error("action below 0x80 with data");
  starts_.push_back(out_.Size());
  out_.U8(code);
  if (code >= 0x80) out_.U16(static_cast<uint16_t>(data.size()));
  out_.Append(data);
  // Offset just past the header. For a code below 0x80 this is the end of the record.
  return out_.Size() - data.size();
}

void Code::Push(const std::vector<Token>& values, int line) {
  // Every value goes into one buffer, so the line becomes a single Push record with one length.
  if (values.empty()) Fail(line, "push needs at least one value");
  ByteWriter w;
  for (const Token& t : values) PushValue(t, w, line);
  Record(0x96, w.Data(), line);
}

void Code::PushValue(const Token& t, ByteWriter& w, int line) {
  // Pool references use tag 8 with a UI8 when the index fits and the caller allows it, and
  // otherwise tag 9 with a UI16. An index of 300 always takes the wide form.
  auto constant = [&w](int64_t index, bool wide) {
    if (wide || index > 0xFF) {
      w.U8(9);
      w.U16(static_cast<uint16_t>(index));
    } else {
      w.U8(8);
      w.U8(static_cast<uint8_t>(index));
    }
  };
  // str= forces an inline string even when the text is in the pool; any other key is an error.
  if (t.hasKey) {
    if (t.key == "str" && t.IsString()) {
      w.U8(0);
      w.String(t.text);
      return;
    }
    Fail(line, "push: unknown value '" + RawText(t) +
                   "' (str=\"...\" is a string that never uses the constant pool)");
  }
  if (t.IsString()) {
    // A quoted string equal to an entry of the latest constants line is written by index, the
    // first match winning. With the pool "a","b", the string "b" becomes tag 8 with index 1.
    auto entry = std::find(pool_.begin(), pool_.end(), t.text);
    if (entry != pool_.end()) {
      constant(entry - pool_.begin(), false);
    } else {
      w.U8(0);
      w.String(t.text);
    }
    return;
  }
  const std::string& s = t.text;
  if (s == "true" || s == "false") {
    w.U8(5);
    w.U8(s == "true" ? 1 : 0);
  } else if (s == "null") {
    w.U8(2);
  } else if (s == "undefined") {
    w.U8(3);
  } else if (StartsWith(s, "r:")) {
    // r:N writes a register reference and raises the enclosing function2's default register count.
    int r = static_cast<int>(ParseInteger(s.substr(2), 0, 255, line, "register"));
    NoteRegister(r);
    w.U8(4);
    w.U8(static_cast<uint8_t>(r));
  } else if (StartsWith(s, "c16:")) {
    // c16: always uses the UI16 form, even for small indices.
    constant(ParseInteger(s.substr(4), 0, 0xFFFF, line, "constant index"), true);
  } else if (s.size() > 1 && s[0] == 'c' && std::all_of(s.begin() + 1, s.end(), IsDigit)) {
    constant(ParseInteger(s.substr(1), 0, 0xFFFF, line, "constant index"), false);
  } else if (StartsWith(s, "f:")) {
    double v = ParseDouble(s.substr(2), line, "float");
    // A finite double beyond float range becomes infinite when narrowed, and that is rejected. NaN
    // and Infinity are written as given.
    float f = static_cast<float>(v);
    if (std::isfinite(v) && !std::isfinite(f)) Fail(line, "float " + s.substr(2) + " is out of range");
    w.U8(1);
    w.U32(std::bit_cast<uint32_t>(f));
  } else if (StartsWith(s, "d:")) {
    w.U8(6);
    WriteDouble(w, ParseDouble(s.substr(2), line, "double"));
  } else if (StartsWith(s, "i:")) {
    // Accepts both the signed and the unsigned 32-bit range. The cast keeps the low 32 bits, so
    // both -1 and 4294967295 write 0xFFFFFFFF.
    int64_t v = ParseInteger(s.substr(2), std::numeric_limits<int32_t>::min(),
                             std::numeric_limits<uint32_t>::max(), line, "integer");
    w.U8(7);
    w.U32(static_cast<uint32_t>(v));
  } else if (IsIntegerLiteral(s)) {
    int64_t v = ParseInteger(s, std::numeric_limits<int64_t>::min() + 1,
                             std::numeric_limits<int64_t>::max(), line, "integer");
    // A bare integer uses tag 7 when it fits 32 bits and the double form otherwise: 5 becomes tag
    // 7, while 3000000000 becomes tag 6 holding 3000000000.0.
    if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) {
      w.U8(7);
      w.U32(static_cast<uint32_t>(v));
    } else {
      w.U8(6);
      WriteDouble(w, static_cast<double>(v));
    }
  } else {
    // Everything else, such as 1.5, 1e3 or NaN, must parse as a double.
    w.U8(6);
    WriteDouble(w, ParseDouble(s, line, "push:"));
  }
}

void Code::BranchField(size_t at, const Token& t, int line, const std::string& what) {
  if (t.IsString() || t.hasKey) Fail(line, what + ": the target must be a label or a byte offset");
  // A label name becomes a Branch fixup measured from at + 2. That is the end of the SI16, and
  // also the end of the branch action, because the offset is its last field.
  if (IsLabelName(t.text)) {
    fixups_.push_back(Fixup{Fixup::Kind::Branch, at, at + 2, t.text, line});
  } else {
    int64_t offset = ParseInteger(t.text, -32768, 32767, line, what + " offset");
    // The byte count is stored as two's complement: -4 becomes 0xFFFC.
    PatchU16(at, static_cast<uint16_t>(static_cast<int16_t>(offset)));
  }
}

void Code::SkipField(size_t at, size_t end, const Token& t, int line, const std::string& what) {
  if (t.IsString() || t.hasKey) Fail(line, what + ": the skip must be a label or a count of actions");
  // A label is resolved in Finish by counting action starts; a number is written directly.
  if (IsLabelName(t.text))
    fixups_.push_back(Fixup{Fixup::Kind::Skip, at, end, t.text, line});
  else
    PatchU8(at, static_cast<uint8_t>(ParseInteger(t.text, 0, 255, line, what + " skip count")));
}

void Code::BodySize(size_t at, size_t from, const std::optional<Token>& given, int line,
                    const std::string& what) {
  // With size= the body is not measured. A label gives a Size fixup counted from the body start,
  // and a number is written as it is, even when it differs from the bytes assembled.
  if (given) {
    if (given->IsString()) Fail(line, "size must be a number or a label");
    if (IsLabelName(given->text))
      fixups_.push_back(Fixup{Fixup::Kind::Size, at, from, given->text, line});
    else
      PatchU16(at, static_cast<uint16_t>(ParseInteger(given->text, 0, 0xFFFF, line, "size")));
    return;
  }
  // Otherwise the size is whatever was assembled since `from`, so callers must call this only
  // after assembling the body.
  size_t n = Size() - from;
  if (n > 0xFFFF) Fail(line, what + " is " + std::to_string(n) + " bytes, more than 65535");
  PatchU16(at, static_cast<uint16_t>(n));
}

// ---- operands ----

const std::string& StringOperand(Args& a, size_t i, const std::string& what) {
  const Token& t = a.Positional(i, what);
  if (!t.IsString())
    Fail(a.Line(), a.Keyword() + ": " + what + " must be a string in quotes, not '" + t.text + "'");
  return t.text;
}

int64_t IntOperand(Args& a, size_t i, const std::string& what, int64_t lo, int64_t hi) {
  const Token& t = a.Positional(i, what);
  if (t.IsString()) Fail(a.Line(), a.Keyword() + ": " + what + " must be a number, not a string");
  return ParseInteger(t.text, lo, hi, a.Line(), a.Keyword() + ": " + what);
}

// The values of a line in the order written (push, trace, set, get).
const std::vector<Token>& Values(const Directive& d, size_t lo, size_t hi) {
  // Returns the arguments unchanged for handlers that turn them into Push values, after checking
  // that the count lies in lo..hi and that no block follows.
  if (d.hasBlock) Fail(d.line, d.keyword + " does not take a block");
  if (d.args.size() < lo || d.args.size() > hi) {
    std::string count = lo == hi ? std::to_string(lo) : std::to_string(lo) + " to " + std::to_string(hi);
    Fail(d.line, d.keyword + " takes " + count + " value(s), not " + std::to_string(d.args.size()));
  }
  return d.args;
}

// ---- handlers, one per mnemonic ----

using Handler = void (*)(const Directive&, Code&, uint8_t code);

void DoPlain(const Directive& d, Code& c, uint8_t code) {
  Args a(d);
  a.Finish();
  c.Record(code, {}, d.line);
}

void DoGotoFrame(const Directive& d, Code& c, uint8_t code) {
  Args a(d);
  ByteWriter w;
  // The range check runs before the cast, so the UI16 holds the frame exactly.
  w.U16(static_cast<uint16_t>(IntOperand(a, 0, "frame", 0, 0xFFFF)));
  a.Finish();
  c.Record(code, w.Data(), d.line);
}

void DoGetUrl(const Directive& d, Code& c, uint8_t code) {
  Args a(d);
  ByteWriter w;
  w.String(StringOperand(a, 0, "url"));
  // The target defaults to an empty string when only a URL is given.
  w.String(a.HasPositional(1) ? StringOperand(a, 1, "target") : "");
  a.Finish();
  c.Record(code, w.Data(), d.line);
}

// settarget, gotolabel: one string.
void DoStringOperand(const Directive& d, Code& c, uint8_t code) {
  Args a(d);
  ByteWriter w;
  // The code only chooses the word used in error messages.
  w.String(StringOperand(a, 0, code == 0x8B ? "target" : "label"));
  a.Finish();
  c.Record(code, w.Data(), d.line);
}

void DoWaitForFrame(const Directive& d, Code& c, uint8_t code) {
  Args a(d);
  ByteWriter w;
  w.U16(static_cast<uint16_t>(IntOperand(a, 0, "frame", 0, 0xFFFF)));
  // Placeholder for the skip count at data + 2, filled in by SkipField.
  w.U8(0);
  const Token& skip = a.Positional(1, "skip (label or count)");
  a.Finish();
  size_t data = c.Record(code, w.Data(), d.line);
  // c.Size() right after the record is the end of this action, which is where skip counting
  // starts.
  c.SkipField(data + 2, c.Size(), skip, d.line, d.keyword);
}

void DoWaitForFrame2(const Directive& d, Code& c, uint8_t code) {
  Args a(d);
  const Token& skip = a.Positional(0, "skip (label or count)");
  a.Finish();
  // The single data byte is the skip count, so its offset is the data offset of the record.
  size_t data = c.Record(code, Bytes{0}, d.line);
  c.SkipField(data, c.Size(), skip, d.line, d.keyword);
}

void DoBranch(const Directive& d, Code& c, uint8_t code) {
  Args a(d);
  const Token& target = a.Positional(0, "target (label or offset)");
  a.Finish();
  // Two zero bytes reserve the SI16 offset that BranchField patches or turns into a fixup.
  size_t data = c.Record(code, Bytes{0, 0}, d.line);
  c.BranchField(data, target, d.line, d.keyword);
}

void DoStoreRegister(const Directive& d, Code& c, uint8_t code) {
  Args a(d);
  int r = static_cast<int>(IntOperand(a, 0, "register", 0, 255));
  a.Finish();
  // StoreRegister counts toward the enclosing function2's default register count.
  c.NoteRegister(r);
  c.Record(code, Bytes{static_cast<uint8_t>(r)}, d.line);
}

void DoConstants(const Directive& d, Code& c, uint8_t code) {
  Args a(d);
  std::vector<std::string> pool;
  // Every positional argument must be a quoted string, and its position is its pool index.
  for (size_t i = 0; i < a.PositionalCount(); ++i) pool.push_back(StringOperand(a, i, "entry"));
  a.Finish();
  if (pool.size() > 0xFFFF) Fail(d.line, "a constant pool holds at most 65535 entries");
  ByteWriter w;
  w.U16(static_cast<uint16_t>(pool.size()));
  for (const std::string& s : pool) w.String(s);
  c.Record(code, w.Data(), d.line);
  // Set after Record, so Push lines that follow can refer to these entries by index.
  c.SetPool(std::move(pool));
}

void DoPush(const Directive& d, Code& c, uint8_t) {
  c.Push(Values(d, 1, 0xFFFF), d.line);
}

// geturl2 FLAGS, or geturl2 [method=none|get|post] [loadtarget] [loadvariables].
void DoGetUrl2(const Directive& d, Code& c, uint8_t code) {
  Args a(d);
  uint8_t flags = 0;
  const Token* first = d.args.empty() ? nullptr : &d.args[0];
  // A first bare word starting with a digit is read as the whole flag byte, as in geturl2 0 or
  // geturl2 0x40. Otherwise the options build the byte: method=post loadvariables gives 0x82.
  if (first && !first->hasKey && !first->IsString() && IsDigit(first->text[0])) {
    flags = static_cast<uint8_t>(IntOperand(a, 0, "flags", 0, 255));
  } else {
    if (std::optional<Token> method = a.Option("method")) {
      if (method->text == "get")
        flags |= 1;
      else if (method->text == "post")
        flags |= 2;
      else if (method->text != "none")
        Fail(d.line, "geturl2: method must be none, get or post, not '" + method->text + "'");
    }
    if (a.Flag("loadtarget")) flags |= 0x40;
    if (a.Flag("loadvariables")) flags |= 0x80;
  }
  a.Finish();
  c.Record(code, Bytes{flags}, d.line);
}

// gotoframe2 [play | play=BOOL] [scene-bias=N]
void DoGotoFrame2(const Directive& d, Code& c, uint8_t code) {
  Args a(d);
  bool play = a.Flag("play");
  // play=BOOL, when given, overrides the bare play flag.
  if (std::optional<Token> p = a.Option("play")) play = ParseBool(*p, d.line, "play");
  std::optional<Token> bias = a.Option("scene-bias");
  ByteWriter w;
  // Bit 1 tells that a UI16 scene bias follows, and bit 0 asks to play. play with scene-bias=3
  // writes the byte 3 and then the UI16 3.
  w.U8(static_cast<uint8_t>((bias ? 2 : 0) | (play ? 1 : 0)));
  if (bias) w.U16(static_cast<uint16_t>(ParseInteger(bias->text, 0, 0xFFFF, d.line, "scene-bias")));
  a.Finish();
  c.Record(code, w.Data(), d.line);
}

void DoWith(const Directive& d, Code& c, uint8_t code) {
  Args a(d);
  std::optional<Token> size = a.Option("size");
  a.Finish(true);
  // Without a block, the body lines must follow in the stream, and size= gives their length.
  if (!d.hasBlock && !size) Fail(d.line, "with needs a block { ... }, or size= for a body written out after it");
  size_t data = c.Record(code, Bytes{0, 0}, d.line);
  // The body starts right after the with record, and that is where the UI16 size counts from.
  size_t from = c.Size();
  c.Assemble(d.children);
  c.BodySize(data, from, size, d.line, "with block");
}

// "name(a, b)" spread over tokens: the name (possibly empty), the parameter
// words, and the tokens after the closing parenthesis.
struct Signature {
  // Empty for an anonymous function.
  std::string name;
  std::vector<std::string> params;
  // Tokens after the closing parenthesis, read as options.
  std::vector<Token> rest;
};

// Joins raw words with single spaces until one holds ')', then splits the text at the parentheses.
// For the words foo(a and b), the text is 'foo(a b)', giving the name foo and the params a and b.
// A quoted word, a second '(', text after ')' or a missing parenthesis all fail with the usage
// line.
Signature ReadSignature(const Directive& d) {
  std::string usage = d.keyword + " needs a parameter list: " + d.keyword +
                      (d.keyword == "function2" ? " NAME(r:1=A, B) { ... }" : " NAME(A, B) { ... }");
  std::string text;
  size_t k = 0;
  while (k < d.args.size() && text.find(')') == std::string::npos) {
    if (d.args[k].IsString()) Fail(d.line, usage);
    if (!text.empty()) text += ' ';
    text += RawText(d.args[k++]);
  }
  size_t open = text.find('(');
  size_t close = text.find(')');
  if (open == std::string::npos || close == std::string::npos || close != text.size() - 1 ||
      close < open || text.find('(', open + 1) != std::string::npos)
    Fail(d.line, usage);
  Signature sig;
  sig.name = text.substr(0, open);
  while (!sig.name.empty() && sig.name.back() == ' ') sig.name.pop_back();
  if (sig.name.find(' ') != std::string::npos) Fail(d.line, d.keyword + ": the name must be one word");
  std::string inner = text.substr(open + 1, close - open - 1);
  size_t pos = 0;
  // Parameters are split on spaces and empty pieces are dropped, so '()' gives no parameters.
  while (pos < inner.size()) {
    size_t end = inner.find(' ', pos);
    if (end == std::string::npos) end = inner.size();
    if (end > pos) sig.params.push_back(inner.substr(pos, end - pos));
    pos = end + 1;
  }
  sig.rest.assign(d.args.begin() + static_cast<long>(k), d.args.end());
  return sig;
}

// Writes a function action whose operands are in `w` (ending in the UI16 body
// size), assembles the line's block as its body and fills in the size.
// Returns the offset of the action's data and the highest register the body
// names (-1 for none).
std::pair<size_t, int> FunctionBody(const Directive& d, Code& c, uint8_t code, ByteWriter& w,
                                    const std::optional<Token>& size, const std::string& what) {
  // sizeAt is the offset of the body size inside the data; adding the data offset locates it in
  // the output.
  size_t sizeAt = w.Size();
  w.U16(0);
  size_t data = c.Record(code, w.Data(), d.line);
  size_t from = c.Size();
  // A fresh register entry for the body. Plain functions push one too, so registers named inside
  // them never reach an enclosing function2.
  c.EnterFunction();
  c.Assemble(d.children);
  int highest = c.LeaveFunction();
  // Called after the body is assembled, so a measured size covers exactly the body bytes.
  c.BodySize(data + sizeAt, from, size, d.line, what);
  return {data, highest};
}

void DoFunction(const Directive& d, Code& c, uint8_t code) {
  Signature sig = ReadSignature(d);
  // A copy whose args are only the tokens after ')', so Args sees the options alone.
  Directive options = d;
  options.args = sig.rest;
  Args a(options);
  std::optional<Token> size = a.Option("size");
  a.Finish(true);
  if (!d.hasBlock && !size) Fail(d.line, "function needs a block { ... }, or size= for a body written out after it");
  if (sig.params.size() > 0xFFFF) Fail(d.line, "too many parameters");

  ByteWriter w;
  w.String(sig.name);
  w.U16(static_cast<uint16_t>(sig.params.size()));
  for (const std::string& p : sig.params) w.String(p);
  FunctionBody(d, c, code, w, size, "function body");
}

// function2 NAME(r:1=a, b) [preload=...] [suppress=...] [registers=N] [size=X]
void DoFunction2(const Directive& d, Code& c, uint8_t code) {
  // Bits of the flag word by name. Their order matters below, because preloaded values take
  // registers in this order.
  static constexpr std::pair<const char*, uint16_t> kPreload[] = {
      {"this", 0x0001}, {"arguments", 0x0004}, {"super", 0x0010},
      {"root", 0x0040}, {"parent", 0x0080},    {"global", 0x0100}};
  static constexpr std::pair<const char*, uint16_t> kSuppress[] = {
      {"this", 0x0002}, {"arguments", 0x0008}, {"super", 0x0020}};

  Signature sig = ReadSignature(d);
  uint16_t flags = 0;
  std::optional<int> registers;
  std::optional<Token> size;
  std::string list;  // the option whose names are being read: "preload", "suppress" or none
  std::set<std::string> seen;
  auto addNames = [&](const std::string& text) {
    size_t pos = 0;
    // pos <= size makes an empty text or a trailing '|' produce an empty name, which matches no
    // entry and fails. preload=this|global sets 0x0101.
    while (pos <= text.size()) {
      size_t end = std::min(text.find('|', pos), text.size());
      std::string name = text.substr(pos, end - pos);
      bool found = false;
      auto pick = [&](const auto& table) {
        for (auto [n, bit] : table) {
          if (name == n) {
            flags |= bit;
            found = true;
          }
        }
      };
      if (list == "preload")
        pick(kPreload);
      else
        pick(kSuppress);
      if (!found)
        Fail(d.line, "function2: '" + name + "' is not a " + list + " flag (" +
                         (list == "preload" ? "this, arguments, super, root, parent, global"
                                            : "this, arguments, super") + ")");
      pos = end + 1;
    }
  };
  for (const Token& t : sig.rest) {
    if (t.hasKey) {
      if (!seen.insert(t.key).second) Fail(d.line, "option '" + t.key + "' given twice");
      // Any keyed option ends a preload or suppress list, so bare words after it are errors.
      list.clear();
      if (t.key == "preload" || t.key == "suppress") {
        list = t.key;
        addNames(t.text);
      } else if (t.key == "registers") {
        registers = static_cast<int>(ParseInteger(t.text, 0, 255, d.line, "registers"));
      } else if (t.key == "size") {
        size = t;
      } else {
        Fail(d.line, "function2: unknown option '" + t.key + "'");
      }
    } else if (!list.empty() && !t.IsString()) {
      addNames(t.text);  // preload=this,arguments: the comma split the list into words
    } else {
      Fail(d.line, "function2: unexpected argument '" + t.text + "'");
    }
  }
  if (!d.hasBlock && !size) Fail(d.line, "function2 needs a block { ... }, or size= for a body written out after it");

  // Preloaded values take registers 1, 2, ... in the order of kPreload.
  int highest = -1;
  // Each preload flag takes the next register from 1. preload=this|global gives 2, so the default
  // count is at least 3.
  int preloaded = 0;
  for (auto [n, bit] : kPreload)
    if (flags & bit) highest = ++preloaded;
  ByteWriter params;
  for (const std::string& p : sig.params) {
    int reg = 0;
    std::string name = p;
    // r:N=NAME places the parameter in register N. A plain NAME, or r:0=NAME, writes 0 and leaves
    // the register count alone.
    if (StartsWith(p, "r:")) {
      size_t eq = p.find('=');
      if (eq == std::string::npos) Fail(d.line, "function2: parameter '" + p + "' needs a name: r:N=NAME");
      reg = static_cast<int>(ParseInteger(p.substr(2, eq - 2), 0, 255, d.line, "parameter register"));
      name = p.substr(eq + 1);
      if (reg > 0) highest = std::max(highest, reg);
    }
    if (name.empty() || name.find('=') != std::string::npos)
      Fail(d.line, "function2: parameter '" + p + "' must be NAME or r:N=NAME");
    params.U8(static_cast<uint8_t>(reg));
    params.String(name);
  }
  if (sig.params.size() > 0xFFFF) Fail(d.line, "too many parameters");

  ByteWriter w;
  w.String(sig.name);
  w.U16(static_cast<uint16_t>(sig.params.size()));
  // The register count byte follows the name and parameter count. Its offset is kept so it can be
  // patched once the body is known.
  size_t countAt = w.Size();
  w.U8(0);
  w.U16(flags);
  w.Append(params.Data());
  auto [data, bodyHighest] = FunctionBody(d, c, code, w, size, "function2 body");
  highest = std::max(highest, bodyHighest);
  // The default count is the highest register used by preloads, parameters or body, plus one, so a
  // function that uses none gets 0. Register 255 would need 256 registers, which a UI8 cannot
  // hold.
  if (!registers) {
    if (highest > 254)
      Fail(d.line, "function2 uses register 255, so it needs 256 registers; give registers=");
    registers = highest + 1;
  }
  c.PatchU8(data + countAt, static_cast<uint8_t>(*registers));
}

// raw 0xCODE [length=N] BYTES: one record with a length field for codes from
// 0x80 (or whenever length= is given). raw BYTES: the bytes as they are.
void DoRaw(const Directive& d, Code& c, uint8_t) {
  Args a(d);
  std::optional<Token> length = a.Option("length");
  std::vector<Token> tokens = a.RestPositional(0);
  a.Finish();
  if (tokens.empty()) Fail(d.line, "raw needs bytes, or an action code and bytes: raw 0x96 00 61 00");
  const Token& first = tokens[0];
  // The form is chosen by prefix alone: an unquoted first word starting 0x is an action code, so
  // raw 96 00 writes two bytes as they are.
  bool record = !first.IsString() && (StartsWith(first.text, "0x") || StartsWith(first.text, "0X"));
  Bytes body;
  AppendByteTokens(tokens, record ? 1 : 0, body, d.line);
  if (!record) {
    if (length) Fail(d.line, "raw: length= needs an action code first, as in raw 0x96 length=9 ...");
    c.RawAction(body);
    return;
  }
  uint8_t code = static_cast<uint8_t>(ParseInteger(first.text, 0, 255, d.line, "action code"));
  ByteWriter w;
  w.U8(code);
  // length= is written as given, even when it differs from the bytes that follow. Without it, only
  // codes from 0x80 get a length field.
  if (length)
    w.U16(static_cast<uint16_t>(ParseInteger(length->text, 0, 0xFFFF, d.line, "length")));
  else if (code >= 0x80) {
    if (body.size() > 0xFFFF) Fail(d.line, "raw: more than 65535 bytes of action data");
    w.U16(static_cast<uint16_t>(body.size()));
  }
  w.Append(body);
  // RawAction counts the whole record as one action for skip counts.
  c.RawAction(w.Data());
}

// ---- macros ----

// fscommand "cmd" ["args"]: GetURL "FSCommand:cmd" "args". With a value that
// is not a string: push "FSCommand:cmd", value; geturl2 0.
void DoFsCommand(const Directive& d, Code& c, uint8_t) {
  const std::vector<Token>& v = Values(d, 1, 2);
  if (!v[0].IsString() || v[0].hasKey) Fail(d.line, "fscommand: the command must be a string, as in fscommand \"quit\"");
  std::string url = "FSCommand:" + v[0].text;
  // With no second value, or a quoted one, the command becomes one GetURL: fscommand "quit" writes
  // the URL FSCommand:quit and an empty target.
  if (v.size() == 1 || (v[1].IsString() && !v[1].hasKey)) {
    ByteWriter w;
    w.String(url);
    w.String(v.size() > 1 ? v[1].text : "");
    c.Record(0x83, w.Data(), d.line);
    return;
  }
  // The command becomes a quoted string token, so Push writes it by pool index when the pool holds
  // it.
  Token command;
  command.kind = Token::Kind::String;
  command.text = url;
  c.Push({command, v[1]}, d.line);
  // GetURL2 with flag byte 0 follows the Push of the URL and the value.
  c.Record(0x9A, Bytes{0}, d.line);
}

// trace alone is the Trace action; trace VALUE pushes the value first.
void DoTrace(const Directive& d, Code& c, uint8_t code) {
  const std::vector<Token>& v = Values(d, 0, 1);
  if (!v.empty()) c.Push(v, d.line);
  c.Record(code, {}, d.line);
}

// set NAME, VALUE / get NAME: push and SetVariable / GetVariable.
void DoSetOrGet(const Directive& d, Code& c, uint8_t code) {
  // set (0x1D) takes a name and a value; get (0x1C) takes only the name.
  size_t n = code == 0x1D ? 2 : 1;
  c.Push(Values(d, n, n), d.line);
  c.Record(code, {}, d.line);
}

// Words that are not one action of the table, looked up first: trace with a
// value, the macros and raw bytes.
struct Macro {
  const char* name;
  uint8_t code;
  Handler handler;
};

// Macros replace any table entry with the same key, because Mnemonics assigns them with operator[]
// after the table. raw's code is never read by its handler.
constexpr Macro kMacros[] = {
    {"trace", 0x26, DoTrace},
    {"raw", 0x00, DoRaw},
    {"fscommand", 0x83, DoFsCommand},
    {"set", 0x1D, DoSetOrGet},
    {"get", 0x1C, DoSetOrGet},
};

// The handler that writes an operand layout; null for try, which Code::Try
// reads with the catch and finally blocks after it.
Handler HandlerFor(ActionOperands operands) {
  switch (operands) {
    case ActionOperands::None: return DoPlain;
    case ActionOperands::Frame: return DoGotoFrame;
    case ActionOperands::Url: return DoGetUrl;
    case ActionOperands::TargetName:
    case ActionOperands::FrameLabel: return DoStringOperand;
    case ActionOperands::WaitForFrame: return DoWaitForFrame;
    case ActionOperands::WaitForFrame2: return DoWaitForFrame2;
    case ActionOperands::Push: return DoPush;
    case ActionOperands::Branch: return DoBranch;
    case ActionOperands::GetUrl2: return DoGetUrl2;
    case ActionOperands::GotoFrame2: return DoGotoFrame2;
    case ActionOperands::Register: return DoStoreRegister;
    case ActionOperands::Pool: return DoConstants;
    case ActionOperands::With: return DoWith;
    case ActionOperands::Function: return DoFunction;
    case ActionOperands::Function2: return DoFunction2;
    case ActionOperands::Try: return nullptr;
  }
  return nullptr;
}

struct Mnemonic {
  uint8_t code;
  Handler handler;
};

// Every action of the engine's action table by its mnemonic and by its
// lower-case name (constantpool, definefunction), then the macros.
const std::map<std::string, Mnemonic>& Mnemonics() {
  // Built once, on first use. emplace keeps the first entry for a key, so when a mnemonic and a
  // lower-case name collide, the earlier action wins.
  static const std::map<std::string, Mnemonic> table = [] {
    std::map<std::string, Mnemonic> m;
    for (const ActionInfo& info : vlm::avm1::kActionTable) {
      Mnemonic entry{info.code, HandlerFor(info.operands)};
      std::string lower = info.name;
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      m.emplace(info.mnemonic, entry);
      m.emplace(lower, entry);
    }
    for (const Macro& macro : kMacros) m[macro.name] = Mnemonic{macro.code, macro.handler};
    return m;
  }();
  return table;
}

void Code::Assemble(const std::vector<Directive>& lines) {
  // Line returns the last index it consumed, so the ++i steps past a try's catch and finally
  // lines.
  for (size_t i = 0; i < lines.size(); ++i) {
    int line = lines[i].line;
    try {
      i = Line(lines, i);
    } catch (const std::out_of_range& e) {
      // A value passed parsing but does not fit the field it is written to.
      Fail(line, e.what());
    }
  }
}

size_t Code::Line(const std::vector<Directive>& lines, size_t i) {
  const Directive& d = lines[i];
  if (d.head.IsString()) Fail(d.line, "an action line must start with a mnemonic, not a string");
  std::string head = RawText(d.head);

  // A head ending in ':' (and longer than ':' alone) defines a label at the current output offset,
  // which is the start of the next action.
  if (head.size() > 1 && head.back() == ':') {
    std::string name = head.substr(0, head.size() - 1);
    if (!IsLabelName(name))
      Fail(d.line, "'" + name + "' is not a label name (a letter or _, then letters, digits and _)");
    if (!d.args.empty() || d.hasBlock) Fail(d.line, "a label stands alone on its line");
    auto [it, added] = labels_.emplace(name, std::make_pair(Size(), d.line));
    if (!added)
      Fail(d.line, "label '" + name + "' is already defined on line " + std::to_string(it->second.second));
    return i;
  }

  // "function name(a)" may be written "function(a)" or "function2(r:1=a)":
  // the parameter list then starts inside the first token.
  const Directive* line = &d;
  Directive split;
  size_t paren = head.find('(');
  // split is a copy, so d stays untouched. The head 'function2(r:1=a' becomes the keyword
  // function2 and a first argument '(r:1=a', which ReadSignature joins with the rest. A head
  // starting with '(' is not split.
  if (paren != std::string::npos && paren > 0) {
    split = d;
    split.keyword = head.substr(0, paren);
    Token params;
    params.text = head.substr(paren);
    split.args.insert(split.args.begin(), params);
    line = &split;
  }
  const std::string& keyword = line->keyword;
  // catch and finally lines are read only by Try, from the lines after a try's block.
  if (keyword == "catch" || keyword == "finally")
    Fail(d.line, keyword + " must follow the block of a try");
  auto found = Mnemonics().find(keyword);
  if (found == Mnemonics().end()) Fail(d.line, "unknown action '" + head + "'");
  // A null handler marks try; Try reads further lines and returns the last one it used.
  if (!found->second.handler) return Try(lines, i);
  found->second.handler(*line, *this, found->second.code);
  return i;
}

// try [catch=r:N | catch="name"] [trysize=N] [catchsize=N] [finallysize=N] { ... }
// followed by optional catch { ... } and finally { ... } blocks.
size_t Code::Try(const std::vector<Directive>& lines, size_t i) {
  const Directive& d = lines[i];
  Args a(d);
  std::optional<Token> catchVar = a.Option("catch");
  // trysize, catchsize and finallysize line up with blocks[0..2] and with the three UI16 sizes in
  // the record.
  std::optional<Token> sizes[3] = {a.Option("trysize"), a.Option("catchsize"), a.Option("finallysize")};
  a.Finish(true);
  if (!d.hasBlock && !sizes[0])
    Fail(d.line, "try needs a block { ... }, or trysize= for a body written out after it");
  const Directive* blocks[3] = {d.hasBlock ? &d : nullptr, nullptr, nullptr};
  size_t next = i + 1;
  // catch and finally are looked for only when the try has a block, only in that order, and only
  // right after it.
  if (d.hasBlock) {
    if (next < lines.size() && lines[next].keyword == "catch") blocks[1] = &lines[next++];
    if (next < lines.size() && lines[next].keyword == "finally") blocks[2] = &lines[next++];
  }
  for (int k = 1; k < 3; ++k) {
    if (!blocks[k]) continue;
    Args blockArgs(*blocks[k]);
    blockArgs.Finish(true);
    if (!blocks[k]->hasBlock) Fail(blocks[k]->line, blocks[k]->keyword + " needs a block { ... }");
  }

  // catch=r:N stores the caught value in a register. Any other catch value is written as a name
  // string, and an absent one as an empty string.
  bool inRegister = catchVar && !catchVar->IsString() && StartsWith(catchVar->text, "r:");
  // Bit 2 marks the register form. Bit 1 is set by a finally block or finallysize, and bit 0 by a
  // catch block or catchsize.
  uint8_t flags = static_cast<uint8_t>((inRegister ? 4 : 0) | (blocks[2] || sizes[2] ? 2 : 0) |
                                       (blocks[1] || sizes[1] ? 1 : 0));
  ByteWriter w;
  w.U8(flags);
  // Three UI16 placeholders for the try, catch and finally sizes, at data + 1, + 3 and + 5.
  w.U16(0);
  w.U16(0);
  w.U16(0);
  if (inRegister) {
    int r = static_cast<int>(ParseInteger(catchVar->text.substr(2), 0, 255, d.line, "catch register"));
    NoteRegister(r);
    w.U8(static_cast<uint8_t>(r));
  } else {
    w.String(catchVar ? catchVar->text : "");
  }
  size_t data = Record(0x8F, w.Data(), d.line);
  static const char* kWhat[3] = {"try block", "catch block", "finally block"};
  // The blocks are laid out one after another after the record, and each size is measured from
  // where its own block starts.
  for (int k = 0; k < 3; ++k) {
    size_t from = Size();
    if (blocks[k]) Assemble(blocks[k]->children);
    if (blocks[k] || sizes[k]) {
      // Label sizes are refused here, so a try size is either a number or measured.
      if (sizes[k] && IsLabelName(sizes[k]->text))
        Fail(d.line, std::string("try: ") + kWhat[k] + " size must be a number");
      BodySize(data + 1 + 2 * static_cast<size_t>(k), from, sizes[k],
               blocks[k] ? blocks[k]->line : d.line, kWhat[k]);
    }
  }
  // The last line consumed, so Assemble continues after the catch or finally block.
  return next - 1;
}

Bytes Code::Finish(bool endFlag) {
  // Runs after every line is assembled, so labels defined after the line that names them still
  // resolve.
  for (const Fixup& f : fixups_) {
    auto it = labels_.find(f.label);
    if (it == labels_.end()) Fail(f.line, "unknown label '" + f.label + "'");
    int64_t target = static_cast<int64_t>(it->second.first);
    int64_t distance = target - static_cast<int64_t>(f.from);
    switch (f.kind) {
      // A branch whose action ends at 25, aimed at a label at 10, gives -15, stored as 0xFFF1.
      case Fixup::Kind::Branch:
        if (distance < -32768 || distance > 32767)
          Fail(f.line, "label '" + f.label + "' is " + std::to_string(distance) +
                           " bytes away, beyond a branch's reach of -32768..32767");
        PatchU16(f.at, static_cast<uint16_t>(static_cast<int16_t>(distance)));
        break;
      // Counts bytes from the body start to the label: a body at 40 and a label at 100 give 60.
      case Fixup::Kind::Size:
        if (distance < 0 || distance > 0xFFFF)
          Fail(f.line, "label '" + f.label + "' is " + std::to_string(distance) +
                           " bytes from the start of the body; a size must lie in 0..65535");
        PatchU16(f.at, static_cast<uint16_t>(distance));
        break;
      // Counts action starts in [from, target). A waitforframe2 ending at 14, with actions at 14,
      // 15 and 16 and the label at 17, gives 3.
      case Fixup::Kind::Skip: {
        if (distance < 0) Fail(f.line, "skip label '" + f.label + "' must come after the action");
        auto first = std::lower_bound(starts_.begin(), starts_.end(), f.from);
        auto last = std::lower_bound(starts_.begin(), starts_.end(), static_cast<size_t>(target));
        int64_t count = last - first;
        if (count > 255)
          Fail(f.line, "label '" + f.label + "' is " + std::to_string(count) + " actions away; a skip holds 0..255");
        PatchU8(f.at, static_cast<uint8_t>(count));
        break;
      }
    }
  }
  // The end byte is appended after all patches, past every fixup field.
  if (endFlag) out_.U8(0);
  return out_.Take();
}

}  // namespace

// Assembles every line first, then resolves labels and returns the bytes. Each call uses a fresh
// Code, so labels and the pool never carry over between calls.
Bytes AssembleActions(const std::vector<Directive>& lines, bool endFlag) {
  Code code;
  code.Assemble(lines);
  return code.Finish(endFlag);
}

}  // namespace swfasm

#include "source.h"

#include <cctype>

namespace swfasm {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == ','; }

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

// Reads a quoted string starting at line[pos] == '"'; leaves pos after the
// closing quote.
std::string ReadString(std::string_view line, size_t& pos, int lineNumber) {
  std::string out;
  ++pos;
  while (true) {
    if (pos >= line.size()) throw SourceError(lineNumber, "unterminated string");
    char c = line[pos++];
    if (c == '"') return out;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (pos >= line.size()) throw SourceError(lineNumber, "unterminated string");
    char e = line[pos++];
    switch (e) {
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case '0': out += '\0'; break;
      case 'x':
        if (pos + 1 >= line.size() || !IsHexDigit(line[pos]) || !IsHexDigit(line[pos + 1]))
          throw SourceError(lineNumber, "\\x needs two hex digits");
        out += static_cast<char>(HexValue(line[pos]) * 16 + HexValue(line[pos + 1]));
        pos += 2;
        break;
      default:
        throw SourceError(lineNumber, std::string("unknown escape \\") + e + " in string");
    }
  }
}

}  // namespace

std::vector<Token> TokenizeLine(std::string_view line, int lineNumber) {
  std::vector<Token> tokens;
  size_t pos = 0;
  while (true) {
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    if (pos >= line.size()) break;
    if (line[pos] == '#' &&
        (tokens.empty() || pos + 1 >= line.size() || !IsHexDigit(line[pos + 1])))
      break;
    Token t;
    if (line[pos] == '"') {
      t.kind = Token::Kind::String;
      t.text = ReadString(line, pos, lineNumber);
    } else {
      size_t start = pos;
      while (pos < line.size() && !IsBlank(line[pos]) && line[pos] != '"') ++pos;
      std::string word(line.substr(start, pos - start));
      size_t eq = word.find('=');
      if (eq != std::string::npos && eq > 0) {
        t.hasKey = true;
        t.key = word.substr(0, eq);
        t.text = word.substr(eq + 1);
        if (t.text.empty() && pos < line.size() && line[pos] == '"') {
          t.kind = Token::Kind::String;
          t.text = ReadString(line, pos, lineNumber);
        }
      } else {
        t.text = word;
      }
      if (pos < line.size() && line[pos] == '"')
        throw SourceError(lineNumber, "a string must be separated from '" + word + "' by a blank");
    }
    if (pos < line.size() && !IsBlank(line[pos]))
      throw SourceError(lineNumber, "missing blank after a string");
    tokens.push_back(std::move(t));
  }
  return tokens;
}

namespace {

struct LineCursor {
  std::string_view text;
  size_t pos = 0;
  int number = 0;
  // A "} WORD ... {" line closes a block and opens the next one beside it;
  // the tokens after the "}" wait here for the enclosing level to read.
  std::vector<Token> continuation;
  int continuationLine = 0;

  bool Next(std::string_view& line) {
    if (pos >= text.size()) return false;
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    line = text.substr(pos, end - pos);
    pos = end + 1;
    ++number;
    return true;
  }
};

bool IsBareWord(const Token& t, const char* word) {
  return t.kind == Token::Kind::Word && !t.hasKey && t.text == word;
}

// Builds a directive from the tokens of one line; a trailing "{" marks a block
// whose lines the caller reads.
Directive MakeDirective(std::vector<Token> tokens, int line) {
  if (IsBareWord(tokens[0], "{")) throw SourceError(line, "'{' must end a line");
  Directive d;
  d.line = line;
  d.head = tokens[0];
  if (!d.head.IsString() && !d.head.hasKey) d.keyword = d.head.text;
  d.args.assign(tokens.begin() + 1, tokens.end());
  if (!d.args.empty() && IsBareWord(d.args.back(), "{")) {
    d.args.pop_back();
    d.hasBlock = true;
  }
  for (const Token& t : d.args)
    if (IsBareWord(t, "{") || IsBareWord(t, "}"))
      throw SourceError(d.line, "'" + t.text + "' may only end a line or stand alone");
  return d;
}

std::vector<Directive> ParseLines(LineCursor& cursor, const Directive* parent);

// Reads the block of `d` (if it opens one), then any blocks chained to it by
// "} WORD ... {" lines, appending them all to `out`.
void AddWithBlocks(Directive d, LineCursor& cursor, std::vector<Directive>& out) {
  while (true) {
    if (d.hasBlock) d.children = ParseLines(cursor, &d);
    out.push_back(std::move(d));
    if (cursor.continuation.empty()) return;
    d = MakeDirective(std::move(cursor.continuation), cursor.continuationLine);
    cursor.continuation.clear();
  }
}

// Reads directives until the end of the text (depth 0) or a closing "}".
std::vector<Directive> ParseLines(LineCursor& cursor, const Directive* parent) {
  std::vector<Directive> out;
  std::string_view line;
  while (cursor.Next(line)) {
    std::vector<Token> tokens = TokenizeLine(line, cursor.number);
    if (tokens.empty()) continue;
    if (IsBareWord(tokens[0], "}")) {
      if (!parent) throw SourceError(cursor.number, "'}' without an open block");
      if (tokens.size() > 1) {
        if (!IsBareWord(tokens.back(), "{") || tokens.size() < 3)
          throw SourceError(cursor.number,
                            "'}' must be alone on its line, or close a block and open the next "
                            "one as in '} catch {'");
        cursor.continuation.assign(tokens.begin() + 1, tokens.end());
        cursor.continuationLine = cursor.number;
      }
      return out;
    }
    AddWithBlocks(MakeDirective(std::move(tokens), cursor.number), cursor, out);
  }
  if (parent)
    throw SourceError(parent->line, "block of '" + parent->keyword + "' is never closed with '}'");
  return out;
}

}  // namespace

std::vector<Directive> ParseSource(std::string_view text) {
  LineCursor cursor{text};
  return ParseLines(cursor, nullptr);
}

}  // namespace swfasm

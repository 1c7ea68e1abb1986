#pragma once
// The source text as a tree of directives.
//
// A source is a list of lines. Each non-blank line is one directive: a keyword
// followed by arguments. A directive whose last token is "{" opens a block;
// the lines up to the matching "}" line become its children. A line
// "} WORD ... {" closes a block and opens the next as a sibling directive, so
// "try {" ... "} catch {" ... "}" reads as two directives, try and catch. What
// a keyword and its children mean is decided later by the assembler.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace swfasm {

// A problem in the source, with the 1-based line it was found on.
class SourceError : public std::runtime_error {
 public:
  SourceError(int line, const std::string& message)
      : std::runtime_error(message), line_(line) {}
  int Line() const { return line_; }

 private:
  int line_;
};

struct Token {
  enum class Kind { Word, String };
  Kind kind = Kind::Word;
  // For key=value tokens, the part before "="; empty otherwise.
  std::string key;
  bool hasKey = false;
  // The word, the value after "=", or the decoded contents of a string.
  std::string text;
  bool IsString() const { return kind == Kind::String; }
};

struct Directive {
  int line = 0;
  // The first token of the line, and its text as the keyword when it is a
  // bare word (otherwise the keyword is empty: inside a byte block a line may
  // start with a string).
  Token head;
  std::string keyword;
  std::vector<Token> args;
  bool hasBlock = false;
  std::vector<Directive> children;
};

// Splits one line into tokens. Blanks and commas separate tokens. "..." is a string with
// the escapes \\ \" \n \r \t \0 and \xHH. A bare word of the form key=value, or
// key= followed directly by a string, is a keyed token. A '#' begins a
// comment when it starts the line, or when it starts a later token and is not
// followed by a hex digit: "background #FF8800  # orange" is a directive with
// a colour and a comment, and a line "#FF8800" is all comment.
std::vector<Token> TokenizeLine(std::string_view line, int lineNumber);

// Parses the whole source into top-level directives. Throws SourceError.
std::vector<Directive> ParseSource(std::string_view text);

}  // namespace swfasm

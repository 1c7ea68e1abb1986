/*
 * Splits a command line in one left-to-right pass: the program name by its own rule, then each
 * argument. Within an argument, the quoted flag carries across pieces, so a"b c"d becomes the
 * single argument ab cd.
 */
#include "core/command_line.h"

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& s) {
  std::vector<std::string> out;
  size_t i = 0;
  const size_t n = s.size();

  // Program name.
  std::string prog;
  if (i < n && s[i] == '"') {
    ++i;
    while (i < n && s[i] != '"') prog += s[i++];
    // Example: "C:\a b\x.exe"q gives the name C:\a b\x.exe followed by q.
    if (i < n) ++i;  // closing quote
    // Anything glued to the closing quote still belongs to the name.
    while (i < n && !IsBlank(s[i])) prog += s[i++];
  } else {
    while (i < n && !IsBlank(s[i])) prog += s[i++];
  }
  // An empty command line still gives one empty program name, so the result is never empty.
  out.push_back(prog);

  while (true) {
    while (i < n && IsBlank(s[i])) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    while (i < n) {
      char c = s[i];
      if (c == '\\') {
        size_t slashes = 0;
        // Example: three backslashes then a quote give one backslash and a literal quote; two give
        // one backslash, and the quote then toggles quoting.
        while (i < n && s[i] == '\\') { ++slashes; ++i; }
        if (i < n && s[i] == '"') {
          arg.append(slashes / 2, '\\');
          if (slashes % 2) {
            arg += '"';
            ++i;
          }
          // An even count leaves the quote to act as a delimiter below.
        } else {
          arg.append(slashes, '\\');
        }
        continue;
      }
      if (c == '"') {
        // Inside quotes, "" gives a literal quote and quoting stays on.
        if (quoted && i + 1 < n && s[i + 1] == '"') {
          arg += '"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      if (!quoted && IsBlank(c)) break;
      arg += c;
      ++i;
    }
    // A bare "" is still pushed, as an empty argument.
    out.push_back(arg);
  }
  return out;
}

std::vector<std::string> CommandLineArguments(const std::string& commandLine) {
  std::vector<std::string> all = SplitCommandLine(commandLine);
  if (!all.empty()) all.erase(all.begin());
  return all;
}

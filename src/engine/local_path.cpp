/*
 * Decides which file a movie may read. A query or fragment is cut off, a file: URL is decoded and
 * reduced to a local path, and any other scheme is refused. The path is then split into segments
 * with "." and ".." applied. An absolute path must begin with base's segments. What remains is
 * joined onto base with base's separator, and every refusal is nullopt.
 */
#include "local_path.h"

#include <cctype>
#include <vector>

namespace vlm::engine {

namespace {

bool IsSep(char c) { return c == '/' || c == '\\'; }

// "C:" and the like.
bool HasDrive(const std::string& s) {
  return s.size() >= 2 && std::isalpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

// A URL scheme of two or more letters ("http:", "file:"); one letter is a
// drive.
std::string SchemeOf(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '+' || s[i] == '-' || s[i] == '.'))
    ++i;
  if (i < 2 || i >= s.size() || s[i] != ':' || !std::isalpha(static_cast<unsigned char>(s[0]))) return "";
  std::string scheme = s.substr(0, i);
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme;
}

std::string PercentDecode(const std::string& s) {
  auto hex = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  };
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Only a % followed by two hex digits is decoded, so "a%20b" becomes "a b" while "%zz" stays
    // as written.
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The path's segments with "." and ".." applied; nullopt when ".." climbs
// above the start.
std::optional<std::vector<std::string>> Segments(const std::string& path) {
  std::vector<std::string> out;
  size_t start = 0;
  // Looping while start <= size also reads the text after the last separator; doubled or trailing
  // separators give empty segments, which are skipped.
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSep(path[end])) ++end;
    std::string seg = path.substr(start, end - start);
    start = end + 1;
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      if (out.empty()) return std::nullopt;
      out.pop_back();
      continue;
    }
    out.push_back(seg);
  }
  return out;
}

bool SameSegment(const std::string& a, const std::string& b, bool noCase) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (noCase) {
      x = static_cast<char>(std::tolower(static_cast<unsigned char>(x)));
      y = static_cast<char>(std::tolower(static_cast<unsigned char>(y)));
    }
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> ResolveUnderBase(const std::string& base, const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  const std::string scheme = SchemeOf(path);
  if (scheme == "file") {
    path = PercentDecode(path.substr(5));
    // file:///C:/x and file:///x name absolute paths; file://localhost/x too.
    if (path.rfind("//localhost/", 0) == 0) path = path.substr(11);
    else if (path.rfind("//", 0) == 0 && !(path.size() > 2 && IsSep(path[2]))) return std::nullopt;  // another machine
    while (path.size() >= 2 && IsSep(path[0]) && IsSep(path[1])) path.erase(0, 1);
    // A separator before a drive, as in "/C:/x", is dropped so the path counts as a drive path
    // below.
    if (path.size() >= 3 && IsSep(path[0]) && HasDrive(path.substr(1))) path.erase(0, 1);
  } else if (!scheme.empty()) {
    return std::nullopt;
  }
  if (path.empty()) return std::nullopt;

  // A base with a drive or any backslash counts as Windows: joins then use '\' and the base
  // comparison below ignores case.
  const bool windowsBase = HasDrive(base) || base.find('\\') != std::string::npos;
  const char sep = windowsBase ? '\\' : '/';
  std::vector<std::string> rel;
  if (HasDrive(path) || IsSep(path[0])) {
    // An absolute path is read only when it lies inside base.
    auto full = Segments(path);
    auto root = Segments(base);
    // The path must be strictly longer than base, since naming base itself leaves no file to read.
    if (!full || !root || full->size() <= root->size()) return std::nullopt;
    if (HasDrive(path) != HasDrive(base)) return std::nullopt;
    for (size_t i = 0; i < root->size(); ++i)
      if (!SameSegment((*full)[i], (*root)[i], windowsBase)) return std::nullopt;
    rel.assign(full->begin() + static_cast<std::ptrdiff_t>(root->size()), full->end());
  } else {
    auto segs = Segments(path);
    if (!segs || segs->empty()) return std::nullopt;
    rel = *segs;
  }
  // Trailing separators of base are trimmed except a lone one, so "/" plus "a" gives "/a" and
  // "/m/" plus "x/y" gives "/m/x/y".
  std::string out = base;
  while (!out.empty() && IsSep(out.back()) && out.size() > 1) out.pop_back();
  for (const auto& seg : rel) {
    if (out.empty() || !IsSep(out.back())) out += sep;
    out += seg;
  }
  return out;
}

}  // namespace vlm::engine

/*
 * Reads a line-based `key = value` project file into a Project and turns it into the runtime's
 * settings record. Each settings key in the Keys table owns one record line and, for choices, maps
 * project words to record tokens; TokenFor checks a value and yields the token. Payload, resource,
 * icon and version keys fill other Project fields with resolved paths or text. RecordLines lays
 * the parsed tokens over the default record, filling the title from the movie's file name, and
 * RecordText joins the lines with CRLF. DescribeSettingsLine reads a record line back as a key and
 * value, and StarterProject writes a project that lists every key at its default.
 */
#include "project_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>

#include "framework/errors.h"
#include "shell/settings_record.h"

namespace vlm::project {
namespace {

// The default record, line by line: what the packer writes for every option
// left out, and for an option that is off (tokens the runtime does not
// recognise, such as "NO", "SOT0" or "HI", mean "off" to it).
constexpr std::array<const char*, kRecordLines> kDefaults = {
    "NO",   "BT1", "",    "SOT0", "FLA", "600", "650",  "CEN",  "0",    "0",    "HI", "SM0",
    "LC2",  "RC1", "ESC", "TR0",  "125", "FI0", "10",   "FO0",  "10",   "NO",   "KAR0", "SCA0",
    "",     "",    "TRC0", "SIT0", "SIT0", "SC1", "",   "",     "LM0",  "No"};

// The kind decides how TokenFor turns a value into a record token, how DescribeSettingsLine reads
// the token back and what AllowedValues tells the user.
enum class Kind { Choice, Number, Title, Base, PanelColor, BackgroundColor };

// A project-file word and the record token it stands for; words are matched after lowercasing the
// value, tokens are matched exactly.
struct Choice {
  const char* word;
  const char* token;
};

// One settings key: line is its index in the record, choices and otherWord apply to Choice keys,
// and min and max bound Number keys.
struct Key {
  const char* name;
  int line;
  Kind kind;
  std::vector<Choice> choices = {};
  // Choice: the word whose effect the runtime gives any other text.
  const char* otherWord = nullptr;
  int32_t min = 0, max = 0;  // Number
};

// One line on what each key does, for the starter project (vlmpack --init).
const char* KeyHelp(std::string_view name) {
  // Built once; a name missing from the map gives an empty help line.
  static const std::map<std::string_view, const char*> help = {
      {"transparent-background", "make background-color see-through (a 32-bit display is switched to 16 bits, and stays so)"},
      {"frame", "the window frame; none is borderless"},
      {"title", "window caption, taskbar text and the tray menu's Exit item"},
      {"stacking", "on-top keeps the window above other windows"},
      {"size", "movie: the movie's frame size; custom: width x height; minimized: off screen until first switched to; design: 565 x 405"},
      {"height", "outer height in pixels, with size = custom"},
      {"width", "outer width in pixels, with size = custom"},
      {"position", "where the window opens; custom puts it at left, top at every activation"},
      {"top", "screen position in pixels, with position = custom"},
      {"left", "screen position in pixels, with position = custom"},
      {"quality", "the player's rendering quality"},
      {"menu", "the player's right-click menu"},
      {"left-button", "drag: the left button drags the window; player-off: the movie gets no mouse or keyboard input"},
      {"right-button", "drag: the right button drags the window; block: right presses never reach the movie"},
      {"closing", "which close requests are obeyed: no-escape ignores Escape; exit-command-only obeys only the movie's exit command"},
      {"translucent", "alpha-blend the window at opacity"},
      {"opacity", "0 invisible, 255 opaque, with translucent = on"},
      {"fade-in", "fade in to opacity at the first activation (needs translucent = on)"},
      {"fade-in-step", "opacity added per fade-in step; smaller is slower"},
      {"fade-out", "fade out when the window closes (needs translucent = on)"},
      {"fade-out-step", "opacity removed per fade-out step"},
      {"base", "the player's base URL while the movie loads; empty for none"},
      {"scaling", "show-all keeps the movie's proportions; exact-fit stretches it"},
      {"native-size", "keep the movie at its own frame size, centred"},
      {"panel-color", "the colour around a movie that does not fill the window; none keeps the window's grey"},
      {"background-color", "the movie's background colour, and the colour transparent-background makes see-through"},
      {"tray-icon", "an icon in the notification area with an Exit menu"},
      {"taskbar-button", "off removes the program's taskbar button"},
      {"popup-style", "create the window as a pop-up without a caption bar"},
      {"loop", "play the movie in a loop"},
  };
  const auto it = help.find(name);
  return it == help.end() ? "" : it->second;
}

const std::vector<Key>& Keys() {
  static const std::vector<Key> keys = {
      {"transparent-background", 0, Kind::Choice, {{"on", "TBG"}, {"off", "NO"}}, "off"},
      {"frame",
       1,
       Kind::Choice,
       {{"single", "BT1"},
        {"sizeable", "BT2"},
        {"dialog", "BT3"},
        {"tool", "BT4"},
        {"sizeable-tool", "BT5"},
        {"none", "BT6"}},
       "sizeable"},
      {"title", 2, Kind::Title},
      {"stacking", 3, Kind::Choice, {{"normal", "SOT0"}, {"on-top", "SOT1"}}, "normal"},
      {"size",
       4,
       Kind::Choice,
       {{"design", "NO"}, {"maximized", "MAX"}, {"minimized", "MIN"}, {"movie", "FLA"}, {"custom", "CUS"}},
       "design"},
      {"height", 5, Kind::Number, {}, nullptr, 1, 32767},
      {"width", 6, Kind::Number, {}, nullptr, 1, 32767},
      {"position",
       7,
       Kind::Choice,
       {{"desktop-center", "NO"}, {"screen-center", "CEN"}, {"custom", "CUS"}},
       "desktop-center"},
      {"top", 8, Kind::Number, {}, nullptr, -32768, 32767},
      {"left", 9, Kind::Number, {}, nullptr, -32768, 32767},
      {"quality", 10, Kind::Choice, {{"high", "HI"}, {"low", "LO"}}, "high"},
      {"menu", 11, Kind::Choice, {{"on", "SM1"}, {"off", "SM0"}}, "off"},
      {"left-button", 12, Kind::Choice, {{"normal", "LC2"}, {"drag", "LC1"}, {"player-off", "ALLOFF"}}, "normal"},
      {"right-button", 13, Kind::Choice, {{"normal", "RC2"}, {"drag", "RC1"}, {"block", "RC3"}}, "normal"},
      {"closing",
       14,
       Kind::Choice,
       {{"allow", "NO"}, {"no-escape", "NOKE"}, {"exit-command-only", "AF4"}, {"escape", "ESC"}},
       "allow"},
      {"translucent", 15, Kind::Choice, {{"on", "TR1"}, {"off", "TR0"}}, "off"},
      {"opacity", 16, Kind::Number, {}, nullptr, 0, 255},
      {"fade-in", 17, Kind::Choice, {{"on", "FI1"}, {"off", "FI0"}}, "off"},
      // A step below 1 would never finish a fade, so the packer asks for 1 up.
      {"fade-in-step", 18, Kind::Number, {}, nullptr, 1, 255},
      {"fade-out", 19, Kind::Choice, {{"on", "FO1"}, {"off", "FO0"}}, "off"},
      {"fade-out-step", 20, Kind::Number, {}, nullptr, 1, 255},
      {"base", 21, Kind::Base},
      {"scaling", 22, Kind::Choice, {{"show-all", "KAR0"}, {"exact-fit", "KAR1"}}, "show-all"},
      {"native-size", 23, Kind::Choice, {{"on", "SCA1"}, {"off", "SCA0"}}, "off"},
      {"panel-color", 24, Kind::PanelColor},
      {"background-color", 25, Kind::BackgroundColor},
      {"tray-icon", 27, Kind::Choice, {{"on", "SIT1"}, {"off", "SIT0"}}, "off"},
      // The record's line says whether to remove the button: on keeps it.
      {"taskbar-button", 28, Kind::Choice, {{"on", "SIT0"}, {"off", "SIT1"}}, "on"},
      {"popup-style", 29, Kind::Choice, {{"on", "SC1"}, {"off", "SC0"}}, "off"},
      {"loop", 32, Kind::Choice, {{"on", "LM1"}, {"off", "LM0"}}, "off"},
  };
  return keys;
}

// A linear search with an exact, case-sensitive match; ParseProject passes the lowercased key.
const Key* FindKey(std::string_view name) {
  for (const auto& k : Keys())
    if (name == k.name) return &k;
  return nullptr;
}

// Returns null for a record line that no key owns, which DescribeSettingsLine reports as not read.
const Key* KeyForLine(int line) {
  for (const auto& k : Keys())
    if (k.line == line) return &k;
  return nullptr;
}

// The payload keys and the resource each one fills.
struct PayloadKey {
  const char* name;
  const char* resource;  // nullptr for the movie
};
// movie sets Project::movie; the others add an entry under their fixed resource name, which
// `resource NAME` may not reuse.
constexpr PayloadKey kPayloadKeys[] = {
    {"movie", nullptr},
    {"about-picture", kAboutPictureResource},
    {"about-text", kAboutTextResource},
    {"about-movie", kAboutMovieResource},
};

// Changes ASCII letters only, so bytes of multi-byte UTF-8 text pass through unchanged.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Only spaces and tabs count as blanks; a CR left inside a line is rejected by ParseProject
// instead.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "#" and six hexadecimal digits.
bool IsColor(std::string_view v) {
  // Only the length, the leading '#' and the hex digits are checked; the letter case is left as
  // typed.
  if (v.size() != 7 || v[0] != '#') return false;
  for (char c : v.substr(1))
    if (!IsHex(c)) return false;
  return true;
}

// A plain decimal whole number within [min, max].
std::optional<int32_t> ParseNumber(std::string_view v, int32_t min, int32_t max) {
  size_t i = 0;
  bool negative = false;
  if (!v.empty() && (v[0] == '-' || v[0] == '+')) {
    negative = v[0] == '-';
    i = 1;
  }
  // A lone sign or empty text is refused, and at most ten digits keep n inside int64 before the
  // range check; "+007" gives 7.
  if (i == v.size() || v.size() - i > 10) return std::nullopt;
  int64_t n = 0;
  for (; i < v.size(); ++i) {
    if (v[i] < '0' || v[i] > '9') return std::nullopt;
    n = n * 10 + (v[i] - '0');
  }
  if (negative) n = -n;
  if (n < min || n > max) return std::nullopt;
  return static_cast<int32_t>(n);
}

std::string Join(const std::vector<std::string>& words, const char* sep) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : sep) + w;
  return out;
}

// Title and Base take any text and get an empty hint, which StarterProject then leaves out.
std::string AllowedValues(const Key& k) {
  switch (k.kind) {
    case Kind::Choice: {
      std::vector<std::string> words;
      for (const auto& c : k.choices) words.push_back(c.word);
      return "use one of: " + Join(words, ", ");
    }
    case Kind::Number:
      return "use a whole number from " + std::to_string(k.min) + " to " + std::to_string(k.max);
    case Kind::PanelColor:
      return "use #RRGGBB (six hexadecimal digits) or none";
    case Kind::BackgroundColor:
      return "use #RRGGBB (six hexadecimal digits) or nothing";
    case Kind::Title:
    case Kind::Base:
      break;
  }
  return "";
}

// The full key list for the unknown-key error, including the keys handled outside the Keys table.
std::string KnownKeys() {
  std::vector<std::string> names;
  for (const auto& k : Keys()) names.push_back(k.name);
  for (const auto& p : kPayloadKeys) names.push_back(p.name);
  names.push_back("resource NAME");
  for (const char* k : {"icon", "product", "version", "company", "description", "copyright"}) names.push_back(k);
  return Join(names, ", ");
}

// The record token for a settings key's value, or nullopt when the value is
// not allowed.
std::optional<std::string> TokenFor(const Key& k, const std::string& value) {
  // Choice values match case-insensitively; Number values are rewritten in canonical form, so
  // "+007" is stored as "7".
  switch (k.kind) {
    case Kind::Choice: {
      const std::string word = Lower(value);
      for (const auto& c : k.choices)
        if (word == c.word) return std::string(c.token);
      return std::nullopt;
    }
    case Kind::Number: {
      const auto n = ParseNumber(value, k.min, k.max);
      if (!n) return std::nullopt;
      return std::to_string(*n);
    }
    case Kind::Title:
      return value;
    case Kind::Base:
      // An empty base is written as the token "NO", which DescribeSettingsLine shows as none.
      return value.empty() ? std::string("NO") : value;
    case Kind::PanelColor:
      if (Lower(value) == "none") return std::string("NO");
      if (IsColor(value)) return value;
      return std::nullopt;
    case Kind::BackgroundColor:
      if (value.empty() || IsColor(value)) return value;
      return std::nullopt;
  }
  return std::nullopt;
}

// Paths are UTF-8 text (see vlmpack's command line).
std::filesystem::path PathOf(const std::string& utf8) {
  // Building the path from char8_t makes the bytes count as UTF-8 rather than as the narrow code
  // page.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// An absolute path is kept; a relative one is joined to the project file's folder, so "a.swf" in
// "shows/p.txt" becomes shows/a.swf. A project file named without a folder leaves the value as
// given.
std::string ResolvePath(const std::string& projectFile, const std::string& value) {
  const std::filesystem::path p = PathOf(value);
  if (p.is_absolute()) return value;
  const std::filesystem::path dir = PathOf(projectFile).parent_path();
  if (dir.empty()) return value;
  const std::u8string joined = (dir / p).u8string();
  return std::string(joined.begin(), joined.end());
}

// "#RRGGBB" of a Windows colour 0x00BBGGRR.
std::string HtmlColor(uint32_t c) {
  // The colour's low byte is red: 0x00332211 gives "#112233".
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return text;
}

// Text as a project-file value: quoted when the quotes are needed to keep
// its outer blanks (or its own outer quotes).
std::string AsValue(const std::string& text) {
  // Quotes are added exactly when ParseProject would otherwise trim the blanks or strip the text's
  // own outer quotes: "\"x\"" becomes "\"\"x\"\"", which parses back to "\"x\"".
  if (text.empty()) return text;
  const bool quote = IsBlank(text.front()) || IsBlank(text.back()) ||
                     (text.size() >= 2 && text.front() == '"' && text.back() == '"');
  return quote ? "\"" + text + "\"" : text;
}

// The record is the runtime's 8-bit text: a title taken from a file name
// (UTF-8) is stored in the Western Windows code page, the one most such
// programs run with; characters it lacks become '?'. Bytes that are not
// UTF-8 are kept as they are.
std::string TitleText(const std::u8string& name) {
  // kHigh[k] is the code point that the byte 0x80 + k stands for, with zero marking a byte that
  // has no character; code points below 0x80 and from 0xA0 to 0xFF map to the byte of the same
  // value.
  static const char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                     0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  std::string out;
  for (size_t i = 0; i < name.size();) {
    const auto b = static_cast<unsigned char>(name[i]);
    const int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    // A lead byte that starts no sequence, or a sequence that is cut short or broken, is copied as
    // the single raw byte.
    bool ok = len > 0 && i + len <= name.size();
    uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; ok && k < len; ++k) {
      const auto c = static_cast<unsigned char>(name[i + k]);
      ok = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!ok) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    i += len;
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out += static_cast<char>(cp);
      continue;
    }
    char mapped = '?';
    for (int k = 0; k < 32; ++k)
      if (kHigh[k] && kHigh[k] == cp) mapped = static_cast<char>(0x80 + k);
    out += mapped;
  }
  return out;
}

// Appended where a line the runtime cannot parse ends its reading of the record.
constexpr const char* kStops = ": the runtime stops applying the settings at this line";

}  // namespace

bool ValidResourceName(std::string_view name) {
  // A name must hold 1 to kMaxResourceNameLength characters from A-Z, a-z, 0-9, '_', '.' and '-'.
  if (name.empty() || name.size() > kMaxResourceNameLength) return false;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string ResourceNameProblem(std::string_view name) {
  if (ValidResourceName(name)) return "";
  // An over-long name is quoted by its first 16 characters only, to keep the message short.
  if (name.size() > kMaxResourceNameLength)
    return "resource name '" + std::string(name.substr(0, 16)) + "...' is too long (" +
           std::to_string(name.size()) + " characters; at most " + std::to_string(kMaxResourceNameLength) + ")";
  return "bad resource name '" + std::string(name) + "': use one or more of the characters A-Z a-z 0-9 _ . -";
}

Project ParseProject(std::string_view text, const std::string& file) {
  Project project;
  project.file = file;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a UTF-8 byte-order mark

  std::vector<std::string_view> rawLines;
  // Using <= makes text ending in a newline yield a final empty line and empty text yield one
  // line, so line numbers match an editor's.
  for (size_t start = 0; start <= text.size();) {
    const size_t nl = std::min(text.find('\n', start), text.size());
    std::string_view raw = text.substr(start, nl - start);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    rawLines.push_back(raw);
    start = nl + 1;
  }

  // Keys are stored lowercased and resource names uppercased, so "Title" after "title", or
  // "resource a" after "resource A", counts as given twice.
  std::map<std::string, int> seen;  // key (or "resource NAME") -> line
  for (size_t index = 0; index < rawLines.size(); ++index) {
    const int number = static_cast<int>(index) + 1;
    const std::string_view raw = rawLines[index];
    const std::string where = file + ":" + std::to_string(number) + ": ";
    if (raw.find('\0') != std::string_view::npos) throw Error(where + "the line holds a NUL byte");
    // A lone CR would put a line break into the record line.
    if (raw.find('\r') != std::string_view::npos) throw Error(where + "the line holds a carriage return");
    const std::string_view line = Trim(raw);
    // Only a line whose first non-blank character is '#' is a comment; a '#' after a value stays
    // part of the value.
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      if (line[0] == '[') throw Error(where + "sections are not used: write `key = value` lines only");
      throw Error(where + "expected `key = value`, got '" + std::string(line) + "'");
    }
    const std::string keyText(Trim(line.substr(0, eq)));
    std::string value(Trim(line.substr(eq + 1)));
    // Double quotes around a value keep its outer blanks: title = "  Show  ".
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);

    std::string key = Lower(keyText);
    std::string resourceName;
    // Only "resource" followed by a blank starts a resource key, so "resources = x" stays an
    // unknown key; the name is taken from the key as typed and trimmed.
    if (key.rfind("resource", 0) == 0 && key.size() > 8 && IsBlank(key[8])) {
      resourceName = std::string(Trim(std::string_view(keyText).substr(8)));
      key = "resource " + Upper(resourceName);
    }
    if (key.empty()) throw Error(where + "a key is missing before '='");
    if (key == "resource") throw Error(where + "resource needs a name: `resource NAME = FILE`");
    // The duplicate check runs before the value is checked, so a second bad line reports the
    // duplicate.
    if (const auto it = seen.find(key); it != seen.end())
      throw Error(where + keyText + " is given twice (first at line " + std::to_string(it->second) + ")");
    seen.emplace(key, number);

    if (!resourceName.empty()) {
      const std::string upper = Upper(resourceName);
      if (const std::string problem = ResourceNameProblem(resourceName); !problem.empty())
        throw Error(where + problem);
      // Names are compared in upper case, so "resource movie" is refused just like MOVIE.
      if (upper == kMovieResource || upper == kSettingsResource)
        throw Error(where + "resource name " + upper + " is reserved: the movie is `movie = FILE`" +
                    " and the settings come from this file");
      for (const auto& p : kPayloadKeys)
        if (p.resource && upper == p.resource)
          throw Error(where + "resource name " + upper + " is set with `" + p.name + " = FILE`");
      if (value.empty()) throw Error(where + keyText + " needs a file name");
      // Each resource keeps its line number alongside the upper-case name and resolved path.
      project.resources.push_back({upper, ResolvePath(file, value), number});
      continue;
    }

    bool payload = false;
    for (const auto& p : kPayloadKeys) {
      if (key != p.name) continue;
      payload = true;
      if (value.empty()) throw Error(where + key + " needs a file name");
      // Payload keys other than movie become resources under their fixed names.
      if (p.resource) project.resources.push_back({p.resource, ResolvePath(file, value), number});
      else project.movie = ResolvePath(file, value);
    }
    if (payload) continue;

    if (key == "icon") {
      if (value.empty()) throw Error(where + "icon needs a file name");
      project.icon = ResolvePath(file, value);
      continue;
    }
    // The version fields take any text, including empty; the version is checked only when the
    // resource is built.
    if (std::string* field = key == "product"       ? &project.product
                             : key == "version"     ? &project.version
                             : key == "company"     ? &project.company
                             : key == "description" ? &project.description
                             : key == "copyright"   ? &project.copyright
                                                    : nullptr) {
      *field = value;
      continue;
    }

    const Key* k = FindKey(key);
    if (!k) throw Error(where + "unknown key '" + keyText + "'; the keys are: " + KnownKeys());
    const auto token = TokenFor(*k, value);
    if (!token) throw Error(where + key + " = " + value + ": not allowed; " + AllowedValues(*k));
    // Only keys the file gives are set; RecordLines fills every other line from the defaults.
    project.lines[static_cast<size_t>(k->line)] = *token;
  }
  return project;
}

const std::array<std::string, kRecordLines>& DefaultRecord() {
  // The default tokens are copied into strings once, on first use.
  static const std::array<std::string, kRecordLines> record = [] {
    std::array<std::string, kRecordLines> r;
    for (int i = 0; i < kRecordLines; ++i) r[i] = kDefaults[i];
    return r;
  }();
  return record;
}

std::vector<std::string> RecordLines(const Project& project, const std::string& moviePath) {
  std::vector<std::string> lines(DefaultRecord().begin(), DefaultRecord().end());
  for (int i = 0; i < kRecordLines; ++i)
    if (project.lines[i]) lines[i] = *project.lines[i];
  // With no title given, the movie's file name without folder or extension is used, converted to
  // the record's code page: "shows/Été.swf" gives "Été".
  if (!project.lines[2]) {
    const std::string title = moviePath.empty() ? "" : TitleText(PathOf(moviePath).stem().u8string());
    // The three-character string holds CR, LF and NUL; a name with any of them would break the
    // record's line structure.
    if (title.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
      throw Error(project.file + ": the movie's file name cannot serve as the title: give `title = ...`");
    lines[2] = title;
  }
  return lines;
}

std::string RecordText(const std::vector<std::string>& lines) {
  std::string text;
  // Every line, the last included, ends with CRLF.
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

std::string DescribeSettingsLine(int index, const std::string& text) {
  const Key* k = KeyForLine(index);
  // Lines with no key, and every line past 32, are reported as not read by the runtime.
  if (!k || index > 32) return "(not read by the runtime)";
  const std::string name = k->name;
  switch (k->kind) {
    case Kind::Choice:
      for (const auto& c : k->choices)
        if (text == c.token) return name + " = " + c.word;
      // A token matching no choice is reported as the key's otherWord: frame "BT9" shows as frame
      // = sizeable.
      return name + " = " + k->otherWord + " (unrecognised text, taken as " + k->otherWord + ")";
    case Kind::Title:
      return name + " = " + AsValue(text);
    case Kind::Base:
      return text == "NO" ? name + " = (none)" : name + " = " + AsValue(text);
    case Kind::Number: {
      int32_t n = 0;
      try {
        n = StrToInt(text);
      } catch (const vcl::EConvertError& e) {
        // Height and width are read only with a custom size, so a bad number there is reported as
        // harmless unless size = custom.
        if (index == 5 || index == 6)
          return name + ": " + e.what() + " (ignored unless size = custom, where the runtime stops here)";
        return name + ": " + e.what() + kStops;
      }
      std::string out = name + " = " + std::to_string(n);
      if (index == 5 || index == 6) out += " (used with size = custom)";
      if ((index == 18 || index == 20) && n < 1) out += " (below 1: the runtime fades by 1)";
      // The runtime keeps only the low byte: 300 is applied as 300 & 0xFF = 44.
      if (index == 16 && (n < 0 || n > 255)) out += " (outside 0..255: applied as " + std::to_string(n & 0xFF) + ")";
      return out;
    }
    case Kind::PanelColor:
    case Kind::BackgroundColor: {
      // "NO" means no panel colour; only the panel colour accepts it, while the background colour
      // goes to SettingsColor.
      if (k->kind == Kind::PanelColor && text == "NO") return name + " = none";
      uint32_t color = 0;
      try {
        color = SettingsColor(text);
      } catch (const vcl::EConvertError& e) {
        return name + ": " + e.what() + kStops;
      }
      if (k->kind == Kind::PanelColor)
        return name + " = " + HtmlColor(color) + (text.empty() ? " (empty line: black)" : "");
      return name + " = " + text + " (colour key " + HtmlColor(color) + ")";
    }
  }
  return "";
}

std::string StarterProject(const std::string& movie) {
  std::string out =
      "# velmora project file: one `key = value` per line; a line starting with # is a comment.\n"
      "# Every setting below is at its default: change what you need, then pack with\n"
      "#   vlmpack --project THIS-FILE -o Program.exe      (or Program.scr for a screen saver)\n"
      "# Relative paths are taken from this file's folder.\n\n";
  // Without a movie the movie line is written commented out; a given path is quoted where AsValue
  // needs quotes.
  out += movie.empty() ? "# The movie to pack (required):\n# movie = my-movie.swf\n" : "movie = " + AsValue(movie) + "\n";
  out +=
      "# about-picture = about.bmp      screen saver's About picture (Windows bitmap)\n"
      "# about-text = about.txt         About text, shown with the picture\n"
      "# about-movie = preview.swf      movie of the Display control panel's preview\n"
      "# resource NAME = FILE           any other file, for the movie's extract commands\n"
      "\n# The program in Explorer: its icon and version information.\n"
      "# icon = program.ico\n"
      "# product = My Show\n"
      "# version = 1.0.0.0\n"
      "# company = \n"
      "# description = \n"
      "# copyright = \n";
  for (const auto& k : Keys()) {
    out += "\n# " + std::string(KeyHelp(k.name));
    const std::string allowed = AllowedValues(k);
    if (!allowed.empty()) out += " (" + allowed + ")";
    out += "\n";
    // The value shown comes from the default token: a choice shows the word with that token, a
    // number shows the token itself and a base of "NO" shows as empty.
    const std::string token = kDefaults[k.line];
    std::optional<std::string> value;
    switch (k.kind) {
      case Kind::Choice:
        for (const auto& c : k.choices)
          if (token == c.token) value = c.word;
        break;
      case Kind::Number:
        value = token;
        break;
      case Kind::Base:
        if (token == "NO") value = "";
        break;
      case Kind::Title:
      case Kind::PanelColor:
      case Kind::BackgroundColor:
        // A value is kept only when TokenFor accepts the token unchanged; the empty default panel
        // colour fails this and is written as the commented black line, while the empty background
        // colour passes.
        if (TokenFor(k, token) == token) value = token;
        break;
    }
    if (k.kind == Kind::Title)
      out += "# title = (left out: the movie's file name without its extension)\n";
    else if (!value)  // an empty panel colour: the runtime reads it as black
      out += "# " + std::string(k.name) + " = #000000   (left out: black)\n";
    else
      out += std::string(k.name) + " =" + (value->empty() ? "" : " " + *value) + "\n";
  }
  return out;
}

// Expects the name already in upper case; any name that is not one of the fixed resources is an
// extra file.
std::string ResourceRole(std::string_view upperName) {
  if (upperName == kMovieResource) return "movie";
  if (upperName == kSettingsResource) return "settings";
  if (upperName == kAboutPictureResource) return "about picture";
  if (upperName == kAboutTextResource) return "about text";
  if (upperName == kAboutMovieResource) return "about movie (screen-saver preview)";
  return "extra file";
}

}  // namespace vlm::project

// The packer's readable project file, and the settings record it turns into.
//
// A project file is lines of `key = value`, with `#` comment lines and blank
// lines (docs/project-file.md). Each settings key sets one line of the
// runtime's 34-line settings record; keys left out keep the values of a
// default record. The payload keys name the movie, the About dialog's files
// and extra resources, with relative paths taken from the project file's
// folder.
//
// The record is written for the runtime, which matches its lines as whole,
// case-sensitive tokens; DescribeSettingsLine() reads a line back the way the
// runtime will, for `vlmpack --show`.
#pragma once

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vlm::project {

// A project file that cannot be used. The message starts with "FILE:LINE: "
// (or "FILE: " for the file as a whole).
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int kRecordLines = 34;

// Resource names of the payload.
inline constexpr const char* kMovieResource = "FLASHRES";
inline constexpr const char* kSettingsResource = "INIRES";
inline constexpr const char* kAboutPictureResource = "ABOUT_BMP";
inline constexpr const char* kAboutTextResource = "ABOUT_TXT";
inline constexpr const char* kAboutMovieResource = "ABOUT_SWF";

// A resource directory stores a name's length in 16 bits.
inline constexpr std::size_t kMaxResourceNameLength = 0xFFFF;

// A resource name as the packer accepts it: one to 65535 of A-Z a-z 0-9 _ . -
bool ValidResourceName(std::string_view name);
// Why a name is not accepted, as a message naming it ("" when it is valid).
std::string ResourceNameProblem(std::string_view name);

struct ProjectResource {
  std::string name;  // upper-cased
  std::string path;  // resolved against the project file's folder
  int line = 0;      // where the project file named it
};

struct Project {
  std::string file;  // the project file's path, for messages
  // The record lines the project sets; the others keep the default record's.
  std::array<std::optional<std::string>, kRecordLines> lines;
  std::string movie;  // resolved path; empty when the project names none
  std::vector<ProjectResource> resources;  // about-* and `resource NAME = FILE`, in file order
  // The program's face in Explorer: an .ico file (resolved path) and its
  // version information; empty when not given.
  std::string icon;
  std::string product, version, company, description, copyright;
};

// Parses the text of a project file. `file` is its path: it prefixes every
// message, and relative paths are taken from its folder.
Project ParseProject(std::string_view text, const std::string& file);

// The default record: the value an option that is not given takes, line by
// line. Line 2 (the title) is empty here; RecordLines() fills it.
const std::array<std::string, kRecordLines>& DefaultRecord();

// The 34 record lines of a project. Without a `title` key the title is the
// movie's file name without its extension (moviePath as it will be packed;
// empty gives an empty title). Throws Error when that name cannot be a title
// (it holds a line break).
std::vector<std::string> RecordLines(const Project& project, const std::string& moviePath);

// The lines joined, each followed by CR LF: the bytes of resource INIRES.
std::string RecordText(const std::vector<std::string>& lines);

// What the runtime makes of line `index` holding `text`, in project-file
// terms: "frame = single", "opacity = 200", "(not read by the runtime)", or a
// warning when the runtime will stop at the line because it does not convert.
std::string DescribeSettingsLine(int index, const std::string& text);

// A new project file's text: every key at its default with a comment saying
// what it does and what it takes; `movie` names the given movie (a path
// relative to the project's folder) or is left as a commented example.
std::string StarterProject(const std::string& movie);

// The role of a packed resource: "movie", "settings", "about picture", ...,
// "extra file".
std::string ResourceRole(std::string_view upperName);

}  // namespace vlm::project

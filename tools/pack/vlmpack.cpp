// vlmpack: stores a movie, its settings and extra files as resources in a copy
// of the velmora runtime, and lists, shows or extracts the resources of a
// packed file. The settings come either as a raw record or from a project
// file (project_file.h), which also names the movie and the extra files.
//
// Everything is read and checked first, the new image is built in memory, and
// the output is written to a temporary file beside it that is then renamed
// over the destination, so a failure never leaves a partial output behind.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "pe_image.h"
#include "program_identity.h"
#include "project_file.h"
#include "shell/settings_record.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#include <shellapi.h>
#else
#include <unistd.h>
#endif

#ifndef O_BINARY
// Windows C runtimes define O_BINARY to stop newline translation; defining it as 0 elsewhere lets
// the same open flags compile where files have no text mode.
#define O_BINARY 0
#endif

namespace fs = std::filesystem;
namespace pe = vlm::pe;
namespace project = vlm::project;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Printed by --version, followed by a newline.
constexpr const char* kVersion = "vlmpack 1.1 (velmora packer)";
using project::kMovieResource;
using project::kSettingsResource;
// The file name FindRuntime looks for, first beside vlmpack, then in ../win from vlmpack's folder.
constexpr const char* kRuntimeName = "velmora.exe";
// The runtime reads the frame size from the first 25 bytes of the movie.
constexpr std::size_t kMinMovieSize = 25;

// Printed as it stands by --help or -h; a raw string, so its quotes and backslashes need no
// escaping.
constexpr const char* kHelp = R"(Usage:
  vlmpack [--runtime FILE] --movie FILE [--settings FILE] [--resource NAME=FILE]... -o OUTPUT
  vlmpack [--runtime FILE] --project FILE [--movie FILE] [--resource NAME=FILE]... -o OUTPUT
  vlmpack --project FILE [--movie FILE] --print-record
  vlmpack --list FILE
  vlmpack --show FILE
  vlmpack --extract NAME -o OUT FILE
  vlmpack --init PROJECT.vlm [--movie FILE]
  vlmpack MOVIE.swf | PROJECT.vlm
  vlmpack --help | --version

Packs a SWF movie into a copy of the velmora runtime, giving one stand-alone
program (.exe) or screen saver (.scr). Packing an already packed file replaces
its movie, settings and extra files.

Given nothing but a movie or a project file (as when one is dropped on
vlmpack's icon), vlmpack writes the program beside it, named after it
(movie.swf gives movie.exe); on Windows the outcome is shown in a message box.

Options:
  --runtime FILE        runtime to copy; by default velmora.exe next to vlmpack,
                        then ../win/velmora.exe from vlmpack's folder
  --movie FILE          the SWF movie (FWS or CWS, at least 25 bytes), stored as
                        resource FLASHRES
  --settings FILE       settings text, stored byte for byte as resource INIRES;
                        without it (and without --project) a first pack gets
                        the default record, titled after the movie
  --project FILE        project file (key = value lines): the settings, the
                        movie and extra files; --movie replaces its movie and
                        --resource adds to or replaces its files. Not with
                        --settings
  --print-record        with --project: print the settings record (34 lines,
                        CR LF) that packing would store, and write nothing
  --resource NAME=FILE  any file, stored as resource NAME (upper-cased; letters,
                        digits, '_', '.', '-'; not FLASHRES or INIRES); may be
                        repeated, and a later NAME replaces an earlier one
  -o, --output FILE     the program to write; may be the runtime file itself
  --list FILE           print the resources of any PE file: type, name,
                        language, size
  --show FILE           print the settings record of a packed program, each
                        line with its meaning, and its RT_RCDATA resources
  --extract NAME        write the bytes of resource NAME (string type
                        RT_RCDATA) of FILE to the -o file
  --icon FILE.ico       the program's icon, in place of the runtime's
  --product NAME, --product-version X.Y.Z.W, --company NAME,
  --description TEXT, --copyright TEXT
                        the program's version information, as Explorer
                        shows it (each replaces the project's value)
  --init PROJECT.vlm    write a new project file with every setting at its
                        default and a comment on each; with --movie it names
                        that movie. Never replaces an existing file
  --help                print this help
  --version             print the version

Options taking a value also accept --option=VALUE. Resources are stored under
the string type RT_RCDATA, language neutral.

Exit status: 0 success; 1 an input is missing or invalid, or writing failed;
2 the command line is wrong.
)";

// A wrong command line (exit 2).
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// Missing or invalid input, or a failed write (exit 1). The message starts
// with the file it concerns.
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One --resource NAME=FILE from the command line, already checked by ParseResourceOption.
struct ExtraResource {
  std::string name;  // upper-cased
  std::string path;
};

// What the command line gave, as ParseCommandLine fills it. An empty string means "not given",
// which once() relies on to catch an option given twice, and which the mode checks use to see what
// was asked for.
struct Options {
  // Chosen only after every argument is read; Pack stays when no other mode applies.
  enum class Mode { Pack, PrintRecord, List, Show, Extract, Init, Help, Version } mode = Mode::Pack;
  // Started with nothing but a movie or project file (dropped on the
  // program's icon): the output goes beside it.
  bool dropped = false;
  std::string init_file;
  std::string runtime;
  std::string movie;
  std::string settings;
  std::string project;
  // Set by --print-record; the mode becomes PrintRecord only once the later checks pass.
  bool print_record = false;
  std::string show_file;
  std::vector<ExtraResource> resources;
  std::string output;
  std::string list_file;
  std::string extract_name;
  // Filled from the single positional argument, not from an option.
  std::string extract_file;
  std::string icon;
  // Filled by --product and the other version options; Pack fills the fields still empty from the
  // project.
  vlm::pack::VersionInfo version_info;
};

// ASCII-only: bytes outside a-z, UTF-8 sequences included, pass unchanged, so "about_bmp" gives
// "ABOUT_BMP".
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// Paths travel as UTF-8 text (on Windows the command line is read through the
// wide API and converted), and become file-system paths only here, so names
// outside any code page work on both systems.
fs::path P(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }
// The inverse of P: a path back to UTF-8 text, for messages and for the strings Options and
// Project hold.
std::string U8(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

// On Windows the narrow fopen would read the path in the ANSI code page, so the UTF-8 text goes
// through P to a wide path; elsewhere the UTF-8 bytes are passed as they are.
std::FILE* OpenForReading(const std::string& path) {
#ifdef _WIN32
  return _wfopen(P(path).c_str(), L"rb");
#else
  return std::fopen(path.c_str(), "rb");
#endif
}

// Splits at the first '=', so the file may itself hold '=': "X=a=b" gives name X and path "a=b".
// The reserved names are compared after upper-casing, so "flashres=m.swf" is refused too.
ExtraResource ParseResourceOption(const std::string& text) {
  const auto eq = text.find('=');
  if (eq == std::string::npos) throw UsageError("--resource expects NAME=FILE, got '" + text + "'");
  ExtraResource r{text.substr(0, eq), text.substr(eq + 1)};
  if (const std::string problem = project::ResourceNameProblem(r.name); !problem.empty())
    throw UsageError(problem);
  if (r.path.empty()) throw UsageError("--resource " + r.name + "= names no file");
  r.name = Upper(r.name);
  if (r.name == kMovieResource)
    throw UsageError("resource name FLASHRES is reserved for the movie: use --movie");
  if (r.name == kSettingsResource)
    throw UsageError("resource name INIRES is reserved for the settings: use --settings");
  return r;
}

// Case-insensitive in ASCII: "Game.VLM" ends with ".vlm".
bool EndsWithNoCase(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && Upper(s.substr(s.size() - suffix.size())) == Upper(suffix);
}

// The drop form: one argument that is no option. A project file (.vlm) packs
// the project, anything else is taken for the movie; either way the program
// is written beside it, named after it.
std::optional<Options> DroppedFile(const std::vector<std::string>& args) {
  // Only one non-empty argument that does not start with '-' counts as a drop; anything else goes
  // to the ordinary parser.
  if (args.size() != 1 || args[0].empty() || args[0][0] == '-') return std::nullopt;
  Options o;
  o.dropped = true;
  const fs::path file = P(args[0]);
  // Only the .vlm extension, in any case, selects a project; every other file is packed as the
  // movie and checked as one later.
  if (EndsWithNoCase(args[0], ".vlm"))
    o.project = args[0];
  else
    o.movie = args[0];
  // replace_extension swaps only the last extension: "dir/movie.swf" gives "dir/movie.exe", and a
  // name with no extension gets ".exe" added.
  o.output = U8(fs::path(file).replace_extension(".exe"));
  return o;
}

// Reads every argument first, noting which modes were asked for, then settles the mode in a fixed
// order: help, version, init, list, show, extract, print-record, pack. Each mode refuses the
// options of the others.
Options ParseCommandLine(const std::vector<std::string>& args) {
  // Tried before option parsing, so one bare path never reaches the "unexpected argument" check
  // below.
  if (auto dropped = DroppedFile(args)) return *dropped;
  Options o;
  std::vector<std::string> positional;
  bool list = false, extract = false, show = false, help = false, version = false, init = false;
  const int argc = static_cast<int>(args.size());
  for (int i = 0; i < argc; ++i) {
    std::string arg = args[i];
    std::string inline_value;
    bool has_inline = false;
    // Only a long option is split at '=': "-o=x" stays whole and is refused as an unknown option,
    // and a positional "a=b" keeps its '='.
    if (arg.rfind("--", 0) == 0) {
      const auto eq = arg.find('=');
      if (eq != std::string::npos) {
        inline_value = arg.substr(eq + 1);
        arg.resize(eq);
        has_inline = true;
      }
    }
    // The inline value when there is one, else the next argument, advancing i so that argument is
    // not parsed again as an option; an option at the end with no value is a usage error.
    auto value = [&]() -> std::string {
      if (has_inline) return inline_value;
      if (i + 1 >= argc) throw UsageError(arg + " needs a value");
      return args[++i];
    };
    // An already filled slot means the option came twice; an empty value is refused, which keeps
    // "empty means not given" true for every later check.
    auto once = [&](std::string& slot) {
      if (!slot.empty()) throw UsageError(arg + " given twice");
      slot = value();
      if (slot.empty()) throw UsageError(arg + " needs a non-empty value");
    };
    // Help and version are only flagged here, so after the loop they win over any conflict; errors
    // the loop itself throws, such as an unknown option, still come first.
    if (arg == "--help" || arg == "-h") {
      help = true;
    } else if (arg == "--version") {
      version = true;
    } else if (arg == "--runtime") {
      once(o.runtime);
    } else if (arg == "--movie") {
      once(o.movie);
    } else if (arg == "--settings") {
      once(o.settings);
    } else if (arg == "--project") {
      once(o.project);
    } else if (arg == "--print-record") {
      // A flag: "--print-record=x" is refused rather than x being dropped silently.
      if (has_inline) throw UsageError("--print-record takes no value");
      o.print_record = true;
    } else if (arg == "--resource") {
      // A repeated NAME replaces the earlier entry's path in place and keeps its position:
      // "--resource A=1 --resource A=2" stores A from file 2.
      ExtraResource r = ParseResourceOption(value());
      bool replaced = false;
      for (auto& existing : o.resources)
        if (existing.name == r.name) {
          existing.path = r.path;
          replaced = true;
        }
      if (!replaced) o.resources.push_back(std::move(r));
    } else if (arg == "-o" || arg == "--output") {
      once(o.output);
    } else if (arg == "--list") {
      list = true;
      // The file to list is this option's value, not a positional argument.
      once(o.list_file);
    } else if (arg == "--show") {
      show = true;
      once(o.show_file);
    } else if (arg == "--extract") {
      extract = true;
      // The value is the resource name; the file to read it from is the one positional argument,
      // checked after the loop.
      once(o.extract_name);
    } else if (arg == "--icon") {
      once(o.icon);
    } else if (arg == "--product") {
      once(o.version_info.productName);
    } else if (arg == "--product-version") {
      once(o.version_info.version);
      // Checked here so a malformed version is a usage error (exit 2) rather than one found while
      // packing.
      if (!vlm::pack::ParseVersionNumber(o.version_info.version))
        throw UsageError("--product-version " + o.version_info.version +
                         ": use 1 to 4 numbers from 0 to 65535 joined by dots");
    } else if (arg == "--company") {
      once(o.version_info.company);
    } else if (arg == "--description") {
      once(o.version_info.description);
    } else if (arg == "--copyright") {
      once(o.version_info.copyright);
    } else if (arg == "--init") {
      init = true;
      once(o.init_file);
    } else if (arg.size() > 1 && arg[0] == '-') {
      throw UsageError("unknown option " + arg + " (see vlmpack --help)");
    } else {
      // Positional arguments are used only by --extract; every other mode refuses them below.
      positional.push_back(arg);
    }
  }

  if (help) {
    o.mode = Options::Mode::Help;
    return o;
  }
  if (version) {
    o.mode = Options::Mode::Version;
    return o;
  }
  if (init) {
    // Of the packing options only --movie may accompany --init: it names the movie in the new
    // project.
    if (!o.runtime.empty() || !o.settings.empty() || !o.resources.empty() || !o.project.empty() ||
        o.print_record || list || show || extract || !o.output.empty() || !positional.empty())
      throw UsageError("--init takes a project file to write and at most --movie FILE");
    o.mode = Options::Mode::Init;
    return o;
  }
  // True when any option only packing uses is present; -o is left out because --extract needs it
  // too.
  const bool packing = !o.runtime.empty() || !o.movie.empty() || !o.settings.empty() || !o.resources.empty() ||
                       !o.project.empty() || o.print_record || !o.icon.empty() || !o.version_info.Empty();
  // --list reads only its own file; any other mode, packing option, output or positional argument
  // is refused.
  if (list && (extract || show || packing || !o.output.empty() || !positional.empty()))
    throw UsageError("--list takes one file and no other options");
  if (list) {
    o.mode = Options::Mode::List;
    return o;
  }
  // The same rule for --show; --list was already handled, so it need not be tested.
  if (show && (extract || packing || !o.output.empty() || !positional.empty()))
    throw UsageError("--show takes one file and no other options");
  if (show) {
    o.mode = Options::Mode::Show;
    return o;
  }
  if (extract) {
    // Checks run in this order, so a combined packing option is reported before a bad name, a
    // missing -o or a missing file.
    if (packing) throw UsageError("--extract cannot be combined with packing options");
    // The name must meet the same rules as a --resource name.
    if (const std::string problem = project::ResourceNameProblem(o.extract_name); !problem.empty())
      throw UsageError(problem + " for --extract");
    if (o.output.empty()) throw UsageError("--extract needs -o OUT");
    if (positional.size() != 1) throw UsageError("--extract needs exactly one FILE to read from");
    o.mode = Options::Mode::Extract;
    o.extract_file = positional.front();
    return o;
  }
  // Past the extract case no mode takes a positional argument.
  if (!positional.empty()) throw UsageError("unexpected argument '" + positional.front() + "'");
  // Both would supply INIRES; refused whatever the mode, print-record included.
  if (!o.project.empty() && !o.settings.empty())
    throw UsageError("--project and --settings both give the settings: use one of them");
  // Handled before the movie requirement: printing the record needs no movie, and with none the
  // title comes out empty.
  if (o.print_record) {
    if (o.project.empty()) throw UsageError("--print-record needs --project FILE");
    if (!o.output.empty()) throw UsageError("--print-record writes nothing: leave out -o");
    o.mode = Options::Mode::PrintRecord;
    return o;
  }
  // A project alone passes here; whether it names a movie is known only once it is read, in Pack.
  if (o.movie.empty() && o.project.empty())
    throw UsageError("no movie given: use --movie FILE or --project FILE (see vlmpack --help)");
  if (o.output.empty()) throw UsageError("no output given: use -o OUTPUT");
  return o;
}

// The most any one file may bring: a resource's size is a 32-bit field and a
// 32-bit program cannot map more than 2 GiB, and a SWF's own length field
// stops at 4 GiB anyway. Checked before reading, so a huge file or an endless
// device is refused without filling the memory.
constexpr std::uint64_t kMaxInputBytes = 0x7FFFFFFF;

// For example "m.swf: the movie is too large (3000000000 bytes); a packed program holds at most
// 2147483647 bytes per file".
std::string TooLarge(const std::string& path, const char* role, const std::string& size) {
  return path + ": the " + role + " is too large (" + size + "); a packed program holds at most " +
         std::to_string(kMaxInputBytes) + " bytes per file";
}

// checkHead, when given, sees the first bytes read (up to 64 KiB) and may
// refuse the file before the rest is read.
Bytes ReadFile(const std::string& path, const char* role,
               const std::function<void(const Bytes& head)>& checkHead = nullptr) {
  // Opened before the size test, so a missing or unreadable file reports the open error.
  std::FILE* f = OpenForReading(path);
  if (!f) throw InputError(path + ": cannot open " + role + ": " + std::strerror(errno));
  std::error_code ec;
  // Only a regular file has a size worth asking for; a device or pipe, or a file_size error,
  // leaves the limit to the count in the read loop.
  if (fs::is_regular_file(P(path), ec)) {
    const std::uintmax_t size = fs::file_size(P(path), ec);
    if (!ec && size > kMaxInputBytes) {
      std::fclose(f);
      throw InputError(TooLarge(path, role, std::to_string(size) + " bytes"));
    }
  }
  Bytes data;
  // 64 KiB on the stack; the first chunk is also the head checkHead sees.
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const std::size_t n = std::fread(chunk, 1, sizeof chunk, f);
    // Tested before appending, so data never grows past kMaxInputBytes.
    if (data.size() + n > kMaxInputBytes) {
      // A device or pipe that does not end where a regular file would.
      std::fclose(f);
      throw InputError(TooLarge(path, role, "more than " + std::to_string(kMaxInputBytes) + " bytes"));
    }
    // Set before the insert: only the first pass runs checkHead. An empty file gives it empty
    // data, which a movie check refuses as "not a SWF".
    const bool first = data.empty();
    data.insert(data.end(), chunk, chunk + n);
    // The fclose after the loop would be skipped by a throw, so a refusing checkHead has the file
    // closed here before the exception goes on.
    if (first && checkHead) {
      try {
        checkHead(data);
      } catch (...) {
        std::fclose(f);
        throw;
      }
    }
    // fread returns short only at end of file or on an error; ferror below tells which.
    if (n < sizeof chunk) break;
  }
  const bool failed = std::ferror(f) != 0;
  // Saved before fclose, which may change errno.
  const int err = errno;
  std::fclose(f);
  if (failed) throw InputError(path + ": cannot read " + role + ": " + std::strerror(err));
  return data;
}

// Where writing `path` ends up: through any symbolic links to the file they
// name, so the link itself is kept. Only a regular file (or nothing yet) may
// be written: a device, pipe or folder is refused.
std::string ResolveOutput(const std::string& path) {
  // Walks a chain of links by hand, each target taken relative to the folder of the link that
  // named it.
  fs::path p = P(path);
  for (int hops = 0;; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(p, ec)) break;
    // Gives up after 40 hops, so a loop of links ends in an error rather than running forever.
    if (hops == 40) throw InputError(path + ": too many levels of symbolic links");
    const fs::path target = fs::read_symlink(p, ec);
    if (ec) throw InputError(path + ": cannot read the symbolic link: " + ec.message());
    // A relative target is relative to the link's folder, not to the current folder.
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  std::error_code ec;
  // A path that does not exist yet, or whose status cannot be read, passes; only an existing
  // non-regular file is refused.
  const fs::file_status st = fs::status(p, ec);
  if (!ec && fs::exists(st) && !fs::is_regular_file(st)) {
    const char* what = fs::is_directory(st) ? "a folder" : "a device, pipe or other special file";
    throw InputError(path + ": is " + std::string(what) + ", not a regular file; vlmpack writes only regular files");
  }
  // The final target is returned, so WriteFileReplacing renames over the file and the link stays a
  // link.
  return U8(p);
}

// Refuses an output that is one of the inputs (the same file by identity,
// whatever the names), which writing would destroy.
void CheckOutputIsNoInput(const std::string& output,
                          const std::vector<std::pair<std::string, std::string>>& inputs) {
  // equivalent compares file identity, so a hard link or a different spelling of the same file is
  // caught. Inputs not given are skipped, and a pair that cannot be compared sets ec and passes;
  // any fault with that input shows when it is read.
  for (const auto& [role, input] : inputs) {
    std::error_code ec;
    if (!input.empty() && fs::equivalent(P(output), P(input), ec) && !ec)
      throw InputError(output + ": is the same file as the " + role + " " + input +
                       "; writing it would destroy the " + role + ": choose another output");
  }
}

// Writes `data` to a new file beside `path`, then renames it over `path`.
// The permissions of `mode_from` (if given) are copied to the new file.
void WriteFileReplacing(const std::string& path, const Bytes& data, const std::string& mode_from) {
  // The temporary goes in the destination's folder so the final rename stays on one file system.
  const fs::path target = P(path);
  fs::path dir = target.parent_path();
  // A bare file name has an empty parent; "." keeps the temporary in the current folder.
  if (dir.empty()) dir = ".";
  std::random_device seed;
  std::mt19937 rng(seed());
  fs::path temp;
  int fd = -1;
  // O_CREAT with O_EXCL never opens an existing file, so EEXIST only means the random name is
  // taken, as with ".game.exe.vlmpack-123456", and another is tried, up to 100 times; any other
  // error stops at once.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = dir / P("." + U8(target.filename()) + ".vlmpack-" + std::to_string(rng() % 1000000));
#ifdef _WIN32
    fd = ::_wopen(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_BINARY, 0666);
#else
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_BINARY, 0666);
#endif
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0)
    throw InputError(path + ": cannot create a temporary file in " + U8(dir) + ": " +
                     std::strerror(errno));

  // Closes the descriptor if still open and removes the temporary before throwing, so the
  // destination keeps its old content.
  auto fail = [&](const std::string& what, int err) {
    if (fd >= 0) ::close(fd);
    std::error_code ignored;
    fs::remove(temp, ignored);
    throw InputError(path + ": " + what + ": " + std::strerror(err));
  };
  std::size_t done = 0;
  while (done < data.size()) {
    // At most 1 MiB per call, so the count fits the unsigned size Windows' _write takes; writes
    // are repeated until every byte is out.
    const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(data.size() - done, 1u << 20));
    const auto n = ::write(fd, data.data() + done, chunk);
    // A write of zero bytes sets no errno, so it is reported as a full disk.
    if (n <= 0) fail("cannot write", n < 0 ? errno : ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  // close can report a write error held back until then; fd is cleared first so fail does not
  // close it a second time.
  if (::close(fd) != 0) {
    const int err = errno;
    fd = -1;
    fail("cannot write", err);
  }
  fd = -1;
  // Pack passes the runtime here so the program keeps its permissions, such as the execute bit;
  // Init and Extract pass nothing. A failure to copy them is ignored.
  if (!mode_from.empty()) {
    std::error_code ec;
    const auto status = fs::status(P(mode_from), ec);
    if (!ec) fs::permissions(temp, status.permissions(), ec);
  }
  std::error_code ec;
#ifdef _WIN32
  // Replacing an existing file needs MoveFileEx's flag on Windows.
  if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
    ec = std::error_code(static_cast<int>(GetLastError()), std::system_category());
  // On failure the temporary is removed here; fd is already closed.
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    throw InputError(path + ": cannot replace the file: " + ec.message());
  }
#else
  // A POSIX rename replaces an existing target in one step, so readers see the old file or the new
  // one, never a mixture.
  fs::rename(temp, target, ec);
  // fd is -1 by now, so fail only removes the temporary.
  if (ec) fail("cannot replace the file", ec.value());
#endif
}

// The running program's own path: GetModuleFileNameW on Windows, /proc/self/exe elsewhere, then
// argv0 if it holds a folder separator. A bare name found through PATH gives an empty path.
fs::path OwnExecutable(const char* argv0) {
#ifdef _WIN32
  // 32768 wide characters covers the longest extended-length path.
  std::wstring buf(32768, L'\0');
  const unsigned long n = GetModuleFileNameW(nullptr, buf.data(), static_cast<unsigned long>(buf.size()));
  // A result equal to the buffer size means the name was cut short, so it is not used.
  if (n > 0 && n < buf.size()) return fs::path(buf.substr(0, n));
#else
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) return self;
#endif
  const std::string a = argv0 ? argv0 : "";
  // A relative argv0 is made absolute against the current folder, which is where it was started
  // from.
  if (a.find_first_of("/\\") != std::string::npos) return fs::absolute(P(a));
  return {};
}

std::string FindRuntime(const char* argv0) {
  const fs::path self = OwnExecutable(argv0);
  if (self.empty())
    throw InputError("cannot tell where vlmpack is installed to find the runtime: use --runtime FILE");
  const fs::path dir = self.parent_path();
  // lexically_normal folds the "..": "/opt/vlm/bin" gives "/opt/vlm/win/velmora.exe".
  const fs::path candidates[] = {dir / kRuntimeName, (dir / ".." / "win" / kRuntimeName).lexically_normal()};
  for (const auto& c : candidates) {
    std::error_code ec;
    if (fs::is_regular_file(c, ec)) return U8(c);
  }
  throw InputError(std::string("no runtime found (looked for ") + U8(candidates[0]) + " and " +
                   U8(candidates[1]) + "): use --runtime FILE");
}

void CheckMovieSignature(const std::string& path, const Bytes& movie) {
  // Fewer than 3 bytes matches no signature and falls to "not a SWF".
  auto starts = [&](const char* sig) { return movie.size() >= 3 && std::memcmp(movie.data(), sig, 3) == 0; };
  // Needs only three bytes, so it can run on the head ReadFile passes before the rest of the file
  // is read.
  if (starts("ZWS"))
    throw InputError(path +
                     ": LZMA-compressed movies (ZWS) are not supported; publish it uncompressed or "
                     "zlib-compressed");
  if (!starts("FWS") && !starts("CWS"))
    throw InputError(path + ": not a SWF movie (no FWS or CWS signature)");
}

void CheckMovie(const std::string& path, const Bytes& movie) {
  CheckMovieSignature(path, movie);
  // Tested after the signature, so a 10-byte file that is no SWF is reported as not a SWF rather
  // than as too short.
  if (movie.size() < kMinMovieSize)
    throw InputError(path + ": SWF movie is only " + std::to_string(movie.size()) + " bytes; at least " +
                     std::to_string(kMinMovieSize) + " are needed to read its frame size");
}

pe::Image LoadImage(const std::string& path, const char* role) {
  try {
    // Parse errors are prefixed with the file's path and become InputError, exit 1.
    return pe::Image::Parse(ReadFile(path, role));
  } catch (const pe::Error& e) {
    throw InputError(path + ": " + e.what());
  }
}

project::Project LoadProject(const std::string& path) {
  const Bytes text = ReadFile(path, "project");
  try {
    // The file's bytes are viewed as text as they are, with no encoding conversion here.
    return project::ParseProject(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), path);
  } catch (const project::Error& e) {
    throw InputError(e.what());
  }
}

// The movie to pack: --movie wins over the project's `movie`.
std::string MoviePath(const Options& o, const project::Project* proj) {
  // An empty result means neither --movie nor the project's movie key gave one.
  if (!o.movie.empty()) return o.movie;
  return proj ? proj->movie : std::string();
}

Bytes RecordBytes(const project::Project& proj, const std::string& movie) {
  try {
    // RecordLines throws when no title is given and the movie's file name holds a line break; that
    // becomes InputError here.
    const std::string text = project::RecordText(project::RecordLines(proj, movie));
    return Bytes(text.begin(), text.end());
  } catch (const project::Error& e) {
    throw InputError(e.what());
  }
}

// A resource to store: its name, the file it comes from, what to call that
// file in messages, and whether the project named it.
struct Payload {
  // role names the file in messages and in the output-is-input check.
  std::string name, path, role;
  // Only files from the project's keys get the About checks in CheckAboutFile.
  bool from_project = false;
};

// The project's files, then the command line's --resource files, a later
// name replacing an earlier one in place.
std::vector<Payload> ExtraPayload(const Options& o, const project::Project* proj) {
  std::vector<Payload> out;
  // Replaces in place and keeps the position: a project ABOUT_TXT then "--resource about_txt=x"
  // stores x once, with from_project false, so no About check applies.
  auto add = [&](Payload p) {
    for (auto& existing : out)
      if (existing.name == p.name) {
        existing = std::move(p);
        return;
      }
    out.push_back(std::move(p));
  };
  if (proj)
    for (const auto& r : proj->resources) add({r.name, r.path, project::ResourceRole(r.name), true});
  for (const auto& r : o.resources) add({r.name, r.path, "resource file", false});
  return out;
}

// What the runtime needs of the About dialog's files, checked when they come
// from the project's about-* keys (a --resource file is stored as it is).
void CheckAboutFile(const Payload& p, const Bytes& bytes) {
  // A --resource file is stored unchecked, even under an About name.
  if (!p.from_project) return;
  // A Windows bitmap starts with the two bytes "BM"; a file shorter than that is refused as well.
  if (p.name == project::kAboutPictureResource && (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M'))
    throw InputError(p.path + ": not a Windows bitmap (no BM signature); the About picture must be a .bmp file");
  // An About movie must pass the same checks as the main movie.
  if (p.name == project::kAboutMovieResource) CheckMovie(p.path, bytes);
}

// Reads the project, settles the movie, runtime and output, refuses an output that is an input,
// then reads and checks every input, builds the image in memory and writes it once at the end.
int Pack(const Options& o, const char* argv0) {
  std::optional<project::Project> proj;
  if (!o.project.empty()) proj = LoadProject(o.project);
  // --movie, when given, overrides the project's movie.
  const std::string moviePath = MoviePath(o, proj ? &*proj : nullptr);
  // ParseCommandLine ensured a movie or a project, so reaching this means the project had no movie
  // key, which is why the message names the project.
  if (moviePath.empty())
    throw InputError(o.project + ": no movie given: add `movie = FILE` to the project or use --movie FILE");

  // FindRuntime runs only when --runtime was not given.
  const std::string runtime = o.runtime.empty() ? FindRuntime(argv0) : o.runtime;
  // The output may be the runtime itself (a repack in place), never any
  // other input.
  const std::string output = ResolveOutput(o.output);
  std::vector<std::pair<std::string, std::string>> inputs = {
      {"movie", moviePath}, {"settings", o.settings}, {"project", o.project},
      {"icon", !o.icon.empty() ? o.icon : proj ? proj->icon : std::string()}};
  // ExtraPayload depends only on o and proj, so this call and the one below give the same list.
  for (const auto& p : ExtraPayload(o, proj ? &*proj : nullptr)) inputs.emplace_back(p.role, p.path);
  CheckOutputIsNoInput(output, inputs);
  pe::Image image = LoadImage(runtime, "runtime");

  // A file that is no movie (or an endless device) is refused by its first
  // bytes, before the rest is read.
  Bytes movie = ReadFile(moviePath, "movie", [&](const Bytes& head) { CheckMovieSignature(moviePath, head); });
  // The full check, the signature again and the minimum size, now on the whole file.
  CheckMovie(moviePath, movie);
  std::vector<std::pair<std::string, Bytes>> entries;
  entries.emplace_back(kMovieResource, std::move(movie));
  // The settings come from the project's record, else the --settings file byte for byte, else the
  // runtime's own INIRES is kept (so a repack keeps its settings), else a default record is made.
  if (proj) entries.emplace_back(kSettingsResource, RecordBytes(*proj, moviePath));
  else if (!o.settings.empty()) entries.emplace_back(kSettingsResource, ReadFile(o.settings, "settings"));
  else if (!pe::FindNamedRcdata(image.resources(), kSettingsResource))
    // The runtime cannot start without a settings record: a first pack with
    // only a movie gets the default one, titled after the movie.
    entries.emplace_back(kSettingsResource, RecordBytes(project::Project{}, moviePath));
  // Whether this pack stores an About picture or text.
  bool picture = false, text = false;
  for (const auto& p : ExtraPayload(o, proj ? &*proj : nullptr)) {
    Bytes bytes = ReadFile(p.path, p.role.c_str());
    CheckAboutFile(p, bytes);
    picture |= p.name == project::kAboutPictureResource;
    text |= p.name == project::kAboutTextResource;
    entries.emplace_back(p.name, std::move(bytes));
  }
  // Only a note, not an error; a picture already in the runtime counts.
  if (text && !picture && !pe::FindNamedRcdata(image.resources(), project::kAboutPictureResource))
    std::cerr << "vlmpack: note: the About dialog shows its text only together with a picture (ABOUT_BMP)\n";

  // The program's icon and version information: the command line's, else
  // the project's.
  const std::string icon = !o.icon.empty() ? o.icon : proj ? proj->icon : std::string();
  // An icon error is prefixed with the icon's path and becomes exit 1.
  if (!icon.empty()) {
    try {
      vlm::pack::SetProgramIcon(image.resources(), vlm::pack::ParseIconFile(ReadFile(icon, "icon")));
    } catch (const vlm::pack::IdentityError& e) {
      throw InputError(icon + ": " + e.what());
    }
  }
  // Command-line values win; the project fills only fields still empty.
  vlm::pack::VersionInfo info = o.version_info;
  if (proj) {
    auto fill = [](std::string& field, const std::string& fromProject) {
      if (field.empty()) field = fromProject;
    };
    fill(info.productName, proj->product);
    fill(info.version, proj->version);
    fill(info.company, proj->company);
    fill(info.description, proj->description);
    fill(info.copyright, proj->copyright);
  }
  if (!info.Empty()) {
    try {
      // Gets the output's file name as typed, not the link target ResolveOutput found.
      vlm::pack::SetVersionInfo(image.resources(), info, U8(P(o.output).filename()));
    } catch (const vlm::pack::IdentityError& e) {
      // The message names the project when there is one, else --product-version.
      throw InputError((o.project.empty() ? std::string("--product-version") : o.project) + ": " + e.what());
    }
  }

  // Names joined for the closing message, in entry order: movie, settings, then extras.
  std::string names;
  for (auto& [name, bytes] : entries) {
    names += (names.empty() ? "" : ", ") + name;
    // Set after the icon and version steps; each name is stored under the string type RT_RCDATA.
    pe::SetNamedRcdata(image.resources(), name, std::move(bytes));
  }

  pe::WriteResult result;
  try {
    // Builds the whole new file in memory; nothing has been written yet.
    result = image.Write();
  } catch (const pe::Error& e) {
    throw InputError(runtime + ": " + e.what());
  }
  // Notes are only printed, on stderr; packing goes on.
  for (const auto& note : result.notes) std::cerr << "vlmpack: " << runtime << ": note: " << note << "\n";
  // The runtime is passed for its permissions, which the output then takes.
  WriteFileReplacing(output, result.file, runtime);
  // Names the output as typed, even when a link was resolved.
  std::cout << "vlmpack: wrote " << o.output << " (" << result.file.size() << " bytes; " << names << ")\n";
  return 0;
}

// Needs no runtime and writes no file: the record goes to stdout, nothing else does.
int PrintRecord(const Options& o) {
  const project::Project proj = LoadProject(o.project);
  // --movie, when given, overrides the project's movie and with it the default title.
  const Bytes record = RecordBytes(proj, MoviePath(o, &proj));
#ifdef _WIN32
  // A stdout in text mode would turn each LF into CR LF, giving CR CR LF; binary mode keeps the
  // record's bytes exact.
  _setmode(_fileno(stdout), _O_BINARY);  // the record's CR LF, unchanged
#endif
  std::fwrite(record.data(), 1, record.size(), stdout);
  std::fflush(stdout);
  return 0;
}

int Show(const Options& o) {
  const pe::Image image = LoadImage(o.show_file, "file");
  const pe::ResourceData* ini = pe::FindNamedRcdata(image.resources(), kSettingsResource);
  // With no INIRES the settings part is just this line; the version and resource listing still
  // follow.
  if (!ini) {
    std::printf("Settings: none (no INIRES resource; the runtime would report \"Resource INIRES not found\")\n");
  } else {
    const std::vector<std::string> lines =
        SplitSettingsLines(std::string(ini->bytes.begin(), ini->bytes.end()));
    // The count is printed either way; only a count other than 34 adds the note of what a packed
    // record holds.
    if (lines.size() == static_cast<std::size_t>(project::kRecordLines))
      std::printf("Settings (INIRES, %zu lines):\n", lines.size());
    else
      std::printf("Settings (INIRES, %zu lines; a packed record has %d):\n", lines.size(), project::kRecordLines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // Quoted so spaces at either end show; %-14s pads shorter values into a column.
      const std::string quoted = "\"" + lines[i] + "\"";
      std::printf("%4zu  %-14s  %s\n", i, quoted.c_str(),
                  project::DescribeSettingsLine(static_cast<int>(i), lines[i]).c_str());
    }
    // With fewer than 33 lines, the range from the first absent index up to 32 is named.
    if (lines.size() < 33)
      std::printf("      lines %zu to 32 are missing: what they set keeps its design value\n", lines.size());
  }

  // Type 16 is RT_VERSION in TypeLabel's table; only the first name and its first language are
  // read.
  const auto versions = image.resources().find(pe::ResId::Number(16));
  // Both levels are checked non-empty before begin() is dereferenced.
  if (versions != image.resources().end() && !versions->second.empty() &&
      !versions->second.begin()->second.empty()) {
    std::printf("Version information:\n");
    for (const auto& [name, value] :
         vlm::pack::ReadVersionStrings(versions->second.begin()->second.begin()->second.bytes))
      std::printf("  %-18s %s\n", name.c_str(), value.c_str());
  }
  std::printf("Resources (type RT_RCDATA):\n");
  // Packed files sit under the string type name, not under the numbered type 10.
  const auto rcdata = image.resources().find(pe::ResId::Text(std::u16string(pe::kRcdataTypeName)));
  if (rcdata == image.resources().end() || rcdata->second.empty()) {
    std::printf("  none: not a packed program\n");
    return 0;
  }
  // A name with no language entries is skipped; otherwise the first language's size is shown.
  for (const auto& [name, langs] : rcdata->second) {
    if (langs.empty()) continue;
    const std::string label = name.Display();
    // ResourceRole expects an upper-cased name, hence Upper on the displayed one.
    std::printf("  %-20s %10zu bytes  %s\n", label.c_str(), langs.begin()->second.bytes.size(),
                project::ResourceRole(Upper(label)).c_str());
  }
  return 0;
}

// A numbered type the table knows gets its Windows name in parentheses after the Display text;
// string types and unknown numbers show only the Display text.
std::string TypeLabel(const pe::ResId& type) {
  static const std::map<std::uint16_t, const char*> known = {
      {1, "RT_CURSOR"},      {2, "RT_BITMAP"},     {3, "RT_ICON"},          {4, "RT_MENU"},
      {5, "RT_DIALOG"},      {6, "RT_STRING"},     {7, "RT_FONTDIR"},       {8, "RT_FONT"},
      {9, "RT_ACCELERATOR"}, {10, "RT_RCDATA"},    {11, "RT_MESSAGETABLE"}, {12, "RT_GROUP_CURSOR"},
      {14, "RT_GROUP_ICON"}, {16, "RT_VERSION"},   {17, "RT_DLGINCLUDE"},   {19, "RT_PLUGPLAY"},
      {20, "RT_VXD"},        {21, "RT_ANICURSOR"}, {22, "RT_ANIICON"},      {23, "RT_HTML"},
      {24, "RT_MANIFEST"}};
  std::string label = type.Display();
  if (type.is_number()) {
    const auto it = known.find(type.number());
    if (it != known.end()) label += std::string("(") + it->second + ")";
  }
  return label;
}

int List(const Options& o) {
  const pe::Image image = LoadImage(o.list_file, "file");
  std::printf("%-24s %-24s %6s %10s\n", "TYPE", "NAME", "LANG", "SIZE");
  // Every type, name and language, one line each, in the container's order.
  for (const auto& [type, names] : image.resources())
    for (const auto& [name, langs] : names)
      for (const auto& [lang, data] : langs)
        std::printf("%-24s %-24s %6u %10zu\n", TypeLabel(type).c_str(), name.Display().c_str(),
                    unsigned{lang}, data.bytes.size());
  return 0;
}

int Init(const Options& o) {
  std::error_code ec;
  // is_symlink as well, because exists follows links: a dangling link would look absent and then
  // be written through.
  if (fs::exists(P(o.init_file), ec) || fs::is_symlink(P(o.init_file), ec))
    throw InputError(o.init_file + ": already exists; vlmpack --init writes only a new file");
  std::string movie;
  if (!o.movie.empty()) {
    // The project names its movie relative to its own folder.
    const fs::path dir = fs::absolute(P(o.init_file)).parent_path();
    // lexically_proximate gives "media/m.swf" for a movie in a media folder beside the project,
    // and keeps the absolute path when no relative one exists, such as on another drive.
    movie = U8(fs::absolute(P(o.movie)).lexically_proximate(dir));
  }
  const std::string text = project::StarterProject(movie);
  // WriteFileReplacing would replace an existing file; the check above is what keeps one from
  // being overwritten.
  WriteFileReplacing(o.init_file, Bytes(text.begin(), text.end()), "");
  std::cout << "vlmpack: wrote " << o.init_file << ": every setting at its default; pack it with\n"
            << "  vlmpack --project " << o.init_file << " -o PROGRAM.exe\n";
  return 0;
}

int Extract(const Options& o) {
  const pe::Image image = LoadImage(o.extract_file, "file");
  // The resource is looked for before the output is touched, so a missing name writes nothing.
  const pe::ResourceData* data = pe::FindNamedRcdata(image.resources(), o.extract_name);
  // Upper-cased only for the message.
  if (!data) throw InputError(o.extract_file + ": no RT_RCDATA resource named " + Upper(o.extract_name));
  const std::string output = ResolveOutput(o.output);
  // Only the packed file is an input here.
  CheckOutputIsNoInput(output, {{"packed file", o.extract_file}});
  WriteFileReplacing(output, data->bytes, "");
  std::cout << "vlmpack: wrote " << o.output << " (" << data->bytes.size() << " bytes)\n";
  return 0;
}

// A message as it may reach a terminal: control characters from file names
// or project values are shown escaped (\x1b), never acted on.
std::string Printable(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes below 0x20 and DEL become \xNN (ESC gives "\x1b", newline "\x0a"); bytes from 0x80 up
    // pass unchanged, so UTF-8 names stay readable.
    if (u < 0x20 || u == 0x7F) {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// Maps each error class to the exit status kHelp documents: UsageError 2, any other failure 1;
// every message goes to stderr prefixed "vlmpack: ".
int Run(const std::vector<std::string>& args, const char* argv0) {
  try {
    const Options o = ParseCommandLine(args);
    switch (o.mode) {
      case Options::Mode::Help:
        std::cout << kHelp;
        return 0;
      case Options::Mode::Version:
        std::cout << kVersion << "\n";
        return 0;
      case Options::Mode::List:
        return List(o);
      case Options::Mode::Show:
        return Show(o);
      case Options::Mode::PrintRecord:
        return PrintRecord(o);
      case Options::Mode::Extract:
        return Extract(o);
      case Options::Mode::Init:
        return Init(o);
      case Options::Mode::Pack:
        return Pack(o, argv0);
    }
  } catch (const UsageError& e) {
    std::cerr << "vlmpack: " << Printable(e.what()) << "\n";
    return 2;
  } catch (const InputError& e) {
    std::cerr << "vlmpack: " << Printable(e.what()) << "\n";
    return 1;
  } catch (const std::bad_alloc&) {
    // Handled ahead of std::exception so an allocation failure gets a fixed message.
    std::cerr << "vlmpack: out of memory\n";
    return 1;
  } catch (const std::exception& e) {
    // Any other failure, such as a std::filesystem error from a call made without an error code,
    // counts as an input failure.
    std::cerr << "vlmpack: " << Printable(e.what()) << "\n";
    return 1;
  }
  // Every Mode value returns from its case above.
  return 1;
}

#ifdef _WIN32
std::string Utf8(const std::wstring& w) {
  if (w.empty()) return {};
  // The first call only measures the UTF-8 length; the second converts into a string of exactly
  // that size.
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring Wide(const std::string& u8) {
  if (u8.empty()) return {};
  // Same two-step pattern: measure the wide length, then convert into it.
  const int n = MultiByteToWideChar(CP_UTF8, 0, u8.data(), static_cast<int>(u8.size()), nullptr, 0);
  std::wstring out(n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, u8.data(), static_cast<int>(u8.size()), out.data(), n);
  return out;
}
#endif

}  // namespace

#ifdef _WIN32
// The command line is read through the wide API, so paths outside the ANSI
// code page arrive intact; the console gets UTF-8.
int main() {
  // The messages are UTF-8, so the console is told to read them as UTF-8.
  SetConsoleOutputCP(CP_UTF8);
  int count = 0;
  // Element 0 is the program itself and is skipped; if the call fails, args stays empty and Run
  // reports that no movie was given.
  LPWSTR* wargv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; wargv && i < count; ++i) args.push_back(Utf8(wargv[i]));
  if (wargv) LocalFree(wargv);
  // argv0 is null here because OwnExecutable asks Windows for the module's path.
  if (!DroppedFile(args)) return Run(args, nullptr);

  // Dropped on the icon: a console would flash away unread, so the outcome
  // is shown in a message box, and a console of our own is hidden.
  DWORD processes[2];
  // A count of 1 means this process is alone on its console, so Windows made the console for it;
  // hiding it then hides no terminal a user opened.
  if (GetConsoleProcessList(processes, 2) == 1) ShowWindow(GetConsoleWindow(), SW_HIDE);
  std::ostringstream out, err;
  // Output and errors are caught in memory to fill the message box.
  std::streambuf* oldOut = std::cout.rdbuf(out.rdbuf());
  std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
  const int code = Run(args, nullptr);
  // Restored before the buffers go out of scope, so no stream is left pointing at them.
  std::cout.rdbuf(oldOut);
  std::cerr.rdbuf(oldErr);
  std::string text = out.str() + err.str();
  while (!text.empty() && text.back() == '\n') text.pop_back();
  // The icon follows the exit code: information on success, error otherwise.
  MessageBoxW(nullptr, Wide(text).c_str(), L"vlmpack", MB_OK | (code == 0 ? MB_ICONINFORMATION : MB_ICONERROR));
  return code;
}
#else
int main(int argc, char** argv) {
  // argv[0] is skipped and passed apart as argv0; with argc 0 the list is empty and argv0 is null.
  return Run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), argc > 0 ? argv[0] : nullptr);
}
#endif

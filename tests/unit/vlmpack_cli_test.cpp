// Runs the vlmpack program itself: exit codes, messages, and the files it
// writes, on a synthetic runtime image.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "pe_image.h"
#include "program_identity.h"

namespace fs = std::filesystem;
namespace pe = vlm::pe;
using Bytes = std::vector<std::uint8_t>;
using namespace std::string_literals;

namespace vlm_test {
Bytes SampleRuntime();  // pe_image_test.cpp
}

namespace {

const std::string kVlmpack = VLM_BINARY_DIR "/vlmpack";

Bytes ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}
void WriteBytes(const fs::path& p, const Bytes& b) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}
Bytes Of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A minimal SWF header: signature, version, length, then a frame rectangle.
Bytes Movie(std::size_t size, const char* signature = "FWS") {
  Bytes m(size, 0x42);
  for (int i = 0; i < 3 && i < static_cast<int>(size); ++i) m[i] = signature[i];
  return m;
}

struct Result {
  int status;
  std::string out, err;
};

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class VlmpackCli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vlmpack_cli_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    runtime_ = Path("velmora.exe");
    WriteBytes(runtime_, vlm_test::SampleRuntime());
    fs::permissions(runtime_, fs::perms(0755));
    movie_ = Path("movie.swf");
    WriteBytes(movie_, Movie(100));
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  Result Exec(const std::string& program, const std::vector<std::string>& args) const {
    std::string cmd = Quote(program);
    for (const auto& a : args) cmd += " " + Quote(a);
    const fs::path out = dir_ / ".stdout", err = dir_ / ".stderr";
    cmd += " >" + Quote(out.string()) + " 2>" + Quote(err.string());
    const int raw = std::system(cmd.c_str());
    Result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, {}, {}};
    const Bytes o = ReadBytes(out), e = ReadBytes(err);
    r.out.assign(o.begin(), o.end());
    r.err.assign(e.begin(), e.end());
    fs::remove(out);
    fs::remove(err);
    return r;
  }
  Result Vlmpack(const std::vector<std::string>& args) const { return Exec(kVlmpack, args); }

  // Files in the work directory, to see that nothing is left behind.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
  std::string runtime_, movie_;
};

// One line on stderr, starting with "vlmpack: ".
void ExpectOneErrorLine(const Result& r, const std::string& contains) {
  EXPECT_EQ(r.err.rfind("vlmpack: ", 0), 0u) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find(contains), std::string::npos) << "expected \"" << contains << "\" in: " << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(VlmpackCli, UsageErrorsExitTwo) {
  const std::string out = Path("out.exe");
  const std::vector<std::string> pack = {"--runtime", runtime_, "--movie", movie_, "-o", out};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> a = pack;
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  };
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "no movie given"},
      {{"--movie"}, "--movie needs a value"},
      {{"--movie", movie_}, "no output given"},
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {with({"stray"}), "unexpected argument 'stray'"},
      {with({"--movie", movie_}), "--movie given twice"},
      {with({"--resource", "LOGO"}), "NAME=FILE"},
      {with({"--resource", "=x"}), "bad resource name ''"},
      {with({"--resource", "A B=x"}), "bad resource name 'A B'"},
      {with({"--resource", "na/me=x"}), "bad resource name 'na/me'"},
      {with({"--resource", "LOGO="}), "names no file"},
      {with({"--resource", "flashres=x"}), "FLASHRES is reserved"},
      {with({"--resource=IniRes=x"}), "INIRES is reserved"},
      {{"--list", runtime_, "extra"}, "--list takes one file"},
      {{"--extract", "FLASHRES", runtime_}, "--extract needs -o"},
      {{"--extract", "FLASHRES", "-o", out}, "exactly one FILE"},
      {{"--project", "p.vlm", "--settings", "s.ini", "-o", out}, "--project and --settings both give"},
      {{"--print-record", "--movie", movie_}, "--print-record needs --project FILE"},
      {{"--project", "p.vlm", "--print-record", "-o", out}, "--print-record writes nothing"},
      {{"--print-record=yes", "--project", "p.vlm"}, "--print-record takes no value"},
      {{"--show", runtime_, "--movie", movie_}, "--show takes one file"},
      {{"--show", runtime_, "extra"}, "--show takes one file"},
      {{"--project", "p.vlm"}, "no output given"},
  };
  for (const auto& c : cases) {
    const Result r = Vlmpack(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    ExpectOneErrorLine(r, c.message);
  }
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(VlmpackCli, BadInputExitsOneNamingTheFileAndKeepsExistingOutput) {
  const std::string out = Path("out.exe");
  WriteBytes(out, Of("previous output"));
  WriteBytes(Path("zws.swf"), Movie(100, "ZWS"));
  WriteBytes(Path("gif.swf"), Of("GIF89a and the rest of a picture"));
  WriteBytes(Path("short.swf"), Movie(24));
  WriteBytes(Path("notpe.exe"), Of("MZ but far too short"));
  const struct {
    std::string runtime, movie, message;
  } cases[] = {
      {runtime_, Path("missing.swf"), Path("missing.swf") + ": cannot open movie"},
      {runtime_, Path("zws.swf"), Path("zws.swf") + ": LZMA-compressed movies (ZWS) are not supported"},
      {runtime_, Path("gif.swf"), Path("gif.swf") + ": not a SWF movie"},
      {runtime_, Path("short.swf"), Path("short.swf") + ": SWF movie is only 24 bytes; at least 25"},
      {Path("notpe.exe"), movie_, Path("notpe.exe") + ": DOS header runs past end of file"},
      {Path("missing.exe"), movie_, Path("missing.exe") + ": cannot open runtime"},
  };
  const auto before = Listing();
  for (const auto& c : cases) {
    const Result r = Vlmpack({"--runtime", c.runtime, "--movie", c.movie, "-o", out});
    EXPECT_EQ(r.status, 1) << c.message;
    ExpectOneErrorLine(r, c.message);
    EXPECT_EQ(ReadBytes(out), Of("previous output"));
  }
  EXPECT_EQ(Listing(), before) << "no temporary file left behind";

  const Result r = Vlmpack({"--runtime", runtime_, "--movie", movie_, "-o", Path("no/such/dir/out.exe")});
  EXPECT_EQ(r.status, 1);
  ExpectOneErrorLine(r, Path("no/such/dir/out.exe"));
}

TEST_F(VlmpackCli, PacksListsAndExtractsByteForByte) {
  const Bytes movie = Movie(5000, "CWS");
  WriteBytes(movie_, movie);
  const Bytes settings = Of("[Settings]\r\nFullScreen=1\r\n\0tail\xff"s);
  WriteBytes(Path("settings.ini"), settings);
  WriteBytes(Path("logo.png"), Of("\x89PNG"));
  const std::string out = Path("movie.scr");
  const Bytes runtime_before = ReadBytes(runtime_);

  const Result r = Vlmpack({"--runtime", runtime_, "--movie", movie_, "--settings", Path("settings.ini"),
                            "--resource", "logo.png=" + Path("logo.png"), "--output=" + out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  EXPECT_NE(r.out.find(out), std::string::npos);
  EXPECT_NE(r.out.find("FLASHRES, INIRES, LOGO.PNG"), std::string::npos) << r.out;
  EXPECT_EQ(ReadBytes(runtime_), runtime_before);
  EXPECT_EQ(fs::status(out).permissions(), fs::perms(0755)) << "keeps the runtime's mode";

  const pe::Image packed = pe::Image::Parse(ReadBytes(out));
  EXPECT_EQ(pe::FindNamedRcdata(packed.resources(), "FLASHRES")->bytes, movie);
  EXPECT_EQ(pe::FindNamedRcdata(packed.resources(), "INIRES")->bytes, settings);
  EXPECT_EQ(pe::FindNamedRcdata(packed.resources(), "LOGO.PNG")->bytes, Of("\x89PNG"));

  const Result list = Vlmpack({"--list", out});
  ASSERT_EQ(list.status, 0) << list.err;
  for (const char* row :
       {"RT_RCDATA  *FLASHRES  *0  *5000\n", "RT_RCDATA  *INIRES  *0  *32\n",
        "RT_RCDATA  *LOGO.PNG  *0  *4\n", "#14\\(RT_GROUP_ICON\\)  *MAINICON  *1033  *10\n"})
    EXPECT_TRUE(std::regex_search(list.out, std::regex(row))) << row << " in:\n" << list.out;

  const std::vector<std::pair<std::string, Bytes>> extracts = {{"flashres", movie}, {"INIRES", settings}};
  for (const auto& [name, expected] : extracts) {
    const Result x = Vlmpack({"--extract", name, "-o", Path("extracted"), out});
    ASSERT_EQ(x.status, 0) << x.err;
    EXPECT_EQ(ReadBytes(Path("extracted")), expected) << name;
  }
  const Result missing = Vlmpack({"--extract", "NOPE", "-o", Path("extracted"), out});
  EXPECT_EQ(missing.status, 1);
  ExpectOneErrorLine(missing, out + ": no RT_RCDATA resource named NOPE");
}

TEST_F(VlmpackCli, RepacksInPlaceReplacingEntries) {
  WriteBytes(Path("a.txt"), Of("first"));
  WriteBytes(Path("b.txt"), Of("second"));
  for (std::size_t size : {3000u, 40u, 20000u}) {
    WriteBytes(movie_, Movie(size));
    const Result r = Vlmpack({"--runtime", runtime_, "--movie", movie_, "--resource", "X=" + Path("a.txt"),
                              "--resource", "x=" + Path("b.txt"), "-o", runtime_});
    ASSERT_EQ(r.status, 0) << r.err;
    const pe::Image img = pe::Image::Parse(ReadBytes(runtime_));
    EXPECT_EQ(pe::FindNamedRcdata(img.resources(), "FLASHRES")->bytes, Movie(size));
    EXPECT_EQ(pe::FindNamedRcdata(img.resources(), "X")->bytes, Of("second")) << "the later --resource wins";
    // FLASHRES, X, and the default INIRES that a first pack without settings gets.
    const auto* ini = pe::FindNamedRcdata(img.resources(), "INIRES");
    ASSERT_NE(ini, nullptr);
    const std::string record(ini->bytes.begin(), ini->bytes.end());
    EXPECT_EQ(record.substr(0, 20), "NO\r\nBT1\r\nmovie\r\nSOT0") << "titled after movie.swf";
    const auto& rcdata = img.resources().at(pe::ResId::Text(u"RT_RCDATA"));
    EXPECT_EQ(rcdata.size(), 3u);
    for (const auto& [name, langs] : rcdata) EXPECT_EQ(langs.size(), 1u) << name.Display();
  }
  EXPECT_EQ(Listing(), (std::vector<std::string>{"a.txt", "b.txt", "movie.swf", "velmora.exe"}));
}

TEST_F(VlmpackCli, FindsRuntimeBesideItselfOrInTheWinBuildTree) {
  const fs::path beside = dir_ / "beside", tree = dir_ / "tree", none = dir_ / "none";
  for (const auto& d : {beside, tree / "host", tree / "win", none}) fs::create_directories(d);
  for (const auto& d : {beside, tree / "host", none}) fs::copy_file(kVlmpack, d / "vlmpack");
  fs::copy_file(runtime_, beside / "velmora.exe");
  fs::copy_file(runtime_, tree / "win" / "velmora.exe");

  for (const auto& program : {beside / "vlmpack", tree / "host" / "vlmpack"}) {
    const Result r = Exec(program.string(), {"--movie", movie_, "-o", Path("out.exe")});
    EXPECT_EQ(r.status, 0) << program << ": " << r.err;
    EXPECT_NO_THROW(pe::Image::Parse(ReadBytes(Path("out.exe"))));
    fs::remove(Path("out.exe"));
  }
  const Result r = Exec((none / "vlmpack").string(), {"--movie", movie_, "-o", Path("out.exe")});
  EXPECT_EQ(r.status, 1);
  ExpectOneErrorLine(r, "no runtime found (looked for " + (none / "velmora.exe").string() + " and " +
                            (dir_ / "win" / "velmora.exe").string() + ")");
}

TEST_F(VlmpackCli, HelpDocumentsEveryOptionAndExitCodes) {
  const Result help = Vlmpack({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* word : {"--runtime", "--movie", "--settings", "--resource", "-o, --output", "--list",
                           "--extract", "--version", "FLASHRES", "INIRES", "Exit status", "--project",
                           "--print-record", "--show"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  const Result version = Vlmpack({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("vlmpack ", 0), 0u);
}

// A project in its own folder, naming its files relative to itself.
TEST_F(VlmpackCli, PacksAProjectAndShowsItBack) {
  fs::create_directories(dir_ / "proj" / "media");
  WriteBytes(dir_ / "proj" / "media" / "waves.swf", Movie(300));
  WriteBytes(dir_ / "proj" / "about.bmp", Of("BM and some pixels"));
  WriteBytes(dir_ / "proj" / "about.txt", Of("Waves\r\nby us\r\n"));
  WriteBytes(dir_ / "proj" / "data.bin", Of("data"));
  WriteBytes(dir_ / "proj" / "show.vlm", Of("# the waves screen saver\n"
                                            "movie = media/waves.swf\n"
                                            "frame = none\n"
                                            "translucent = on\n"
                                            "opacity = 200\n"
                                            "background-color = #FF8000\n"
                                            "about-picture = about.bmp\n"
                                            "about-text = about.txt\n"
                                            "resource data.bin = data.bin\n"));
  const std::string project = Path("proj/show.vlm"), out = Path("waves.scr");

  const Result printed = Vlmpack({"--project", project, "--print-record"});
  ASSERT_EQ(printed.status, 0) << printed.err;
  const std::string record =
      "NO\r\nBT6\r\nwaves\r\nSOT0\r\nFLA\r\n600\r\n650\r\nCEN\r\n0\r\n0\r\nHI\r\nSM0\r\nLC2\r\nRC1\r\nESC\r\n"
      "TR1\r\n200\r\nFI0\r\n10\r\nFO0\r\n10\r\nNO\r\nKAR0\r\nSCA0\r\n\r\n#FF8000\r\nTRC0\r\nSIT0\r\nSIT0\r\nSC1\r\n"
      "\r\n\r\nLM0\r\nNo\r\n";
  EXPECT_EQ(printed.out, record);
  EXPECT_FALSE(fs::exists(out));

  const Result r = Vlmpack({"--runtime", runtime_, "--project", project, "-o", out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("FLASHRES, INIRES, ABOUT_BMP, ABOUT_TXT, DATA.BIN"), std::string::npos) << r.out;
  const pe::Image packed = pe::Image::Parse(ReadBytes(out));
  EXPECT_EQ(pe::FindNamedRcdata(packed.resources(), "INIRES")->bytes, Of(record));
  EXPECT_EQ(pe::FindNamedRcdata(packed.resources(), "FLASHRES")->bytes, Movie(300));
  EXPECT_EQ(pe::FindNamedRcdata(packed.resources(), "ABOUT_BMP")->bytes, Of("BM and some pixels"));
  EXPECT_EQ(pe::FindNamedRcdata(packed.resources(), "ABOUT_TXT")->bytes, Of("Waves\r\nby us\r\n"));
  EXPECT_EQ(pe::FindNamedRcdata(packed.resources(), "DATA.BIN")->bytes, Of("data"));

  const Result shown = Vlmpack({"--show", out});
  ASSERT_EQ(shown.status, 0) << shown.err;
  for (const char* row : {"Settings (INIRES, 34 lines):\n", "   1  \"BT6\"           frame = none\n",
                          "   2  \"waves\"         title = waves\n", "  16  \"200\"           opacity = 200\n",
                          "  25  \"#FF8000\"       background-color = #FF8000 (colour key #FF8000)\n",
                          "  33  \"No\"            (not read by the runtime)\n", "Resources (type RT_RCDATA):\n"})
    EXPECT_NE(shown.out.find(row), std::string::npos) << row << " in:\n" << shown.out;
  for (const char* row : {"  FLASHRES +300 bytes  movie\n", "  INIRES +[0-9]+ bytes  settings\n",
                          "  ABOUT_BMP +18 bytes  about picture\n", "  ABOUT_TXT +14 bytes  about text\n",
                          "  DATA.BIN +4 bytes  extra file\n"})
    EXPECT_TRUE(std::regex_search(shown.out, std::regex(row))) << row << " in:\n" << shown.out;

  // The command line's --movie replaces the project's movie (and so the
  // default title); --resource adds files or replaces the project's.
  WriteBytes(Path("other.swf"), Movie(400));
  WriteBytes(Path("pic2.bmp"), Of("anything goes with --resource"));
  const Result over = Vlmpack({"--runtime", runtime_, "--project", project, "--movie", Path("other.swf"),
                               "--resource", "about_bmp=" + Path("pic2.bmp"), "-o", out});
  ASSERT_EQ(over.status, 0) << over.err;
  const pe::Image repacked = pe::Image::Parse(ReadBytes(out));
  EXPECT_EQ(pe::FindNamedRcdata(repacked.resources(), "FLASHRES")->bytes, Movie(400));
  EXPECT_EQ(pe::FindNamedRcdata(repacked.resources(), "ABOUT_BMP")->bytes, Of("anything goes with --resource"));
  const Bytes ini = pe::FindNamedRcdata(repacked.resources(), "INIRES")->bytes;
  EXPECT_EQ(std::string(ini.begin(), ini.end()).substr(0, 16), "NO\r\nBT6\r\nother\r\n");
}

TEST_F(VlmpackCli, ProjectErrorsExitOneAndWriteNothing) {
  const std::string out = Path("out.exe");
  WriteBytes(Path("notbmp.bin"), Of("GIF89a"));
  const struct {
    std::string project, message;
  } cases[] = {
      {"movie = movie.swf\nframe = round\n",
       Path("p.vlm") + ":2: frame = round: not allowed; use one of: single, sizeable"},
      {"frame = none\n", Path("p.vlm") + ": no movie given: add `movie = FILE`"},
      {"movie = missing.swf\n", Path("missing.swf") + ": cannot open movie"},
      {"movie = movie.swf\nabout-picture = notbmp.bin\n", Path("notbmp.bin") + ": not a Windows bitmap"},
      {"movie = movie.swf\nabout-movie = notbmp.bin\n", Path("notbmp.bin") + ": not a SWF movie"},
      {"movie = movie.swf\nresource x = nothing.bin\n", Path("nothing.bin") + ": cannot open extra file"},
  };
  for (const auto& c : cases) {
    WriteBytes(Path("p.vlm"), Of(c.project));
    const Result r = Vlmpack({"--runtime", runtime_, "--project", Path("p.vlm"), "-o", out});
    EXPECT_EQ(r.status, 1) << c.message;
    ExpectOneErrorLine(r, c.message);
    EXPECT_FALSE(fs::exists(out));
  }
  const Result missing = Vlmpack({"--project", Path("none.vlm"), "--print-record"});
  EXPECT_EQ(missing.status, 1);
  ExpectOneErrorLine(missing, Path("none.vlm") + ": cannot open project");
}

TEST_F(VlmpackCli, ShowWarnsAboutLinesTheRuntimeStopsAtAndMissingSettings) {
  // A hand-written record of 10 lines whose line 8 is not a number.
  WriteBytes(Path("short.ini"), Of("TBG\r\nBT1\r\nHand\r\nSOT0\r\nFLA\r\n600\r\n650\r\nCEN\r\nabc\r\n0\r\n"));
  const Result packed = Vlmpack(
      {"--runtime", runtime_, "--movie", movie_, "--settings", Path("short.ini"), "-o", Path("hand.exe")});
  ASSERT_EQ(packed.status, 0) << packed.err;
  const Result shown = Vlmpack({"--show", Path("hand.exe")});
  ASSERT_EQ(shown.status, 0) << shown.err;
  for (const char* row : {"Settings (INIRES, 10 lines; a packed record has 34):\n",
                          "   8  \"abc\"           top: 'abc' is not a valid integer value: the runtime stops "
                          "applying the settings at this line\n",
                          "      lines 10 to 32 are missing"})
    EXPECT_NE(shown.out.find(row), std::string::npos) << row << " in:\n" << shown.out;

  const Result bare = Vlmpack({"--show", runtime_});
  ASSERT_EQ(bare.status, 0) << bare.err;
  EXPECT_NE(bare.out.find("Settings: none (no INIRES resource"), std::string::npos) << bare.out;
  EXPECT_NE(bare.out.find("  none: not a packed program\n"), std::string::npos) << bare.out;
}

}  // namespace

namespace {

// Writing must never destroy what it reads, nor replace something that is not
// a regular file, nor read without bound.
TEST_F(VlmpackCli, NeverOverwritesAnInputOrASpecialFile) {
  const Bytes movie = ReadBytes(movie_);
  const std::string link = Path("movie-link.swf"), hard = Path("movie-hard.swf");
  fs::create_symlink(movie_, link);
  fs::create_hard_link(movie_, hard);
  WriteBytes(Path("logo.png"), Of("\x89PNG"));
  for (const std::string& out : {movie_, link, hard, Path("./movie.swf")}) {
    const Result r = Vlmpack({"--runtime", runtime_, "--movie", movie_, "-o", out});
    EXPECT_EQ(r.status, 1) << out;
    ExpectOneErrorLine(r, "is the same file as the movie");
  }
  {
    const Result r = Vlmpack({"--runtime", runtime_, "--movie", movie_, "--resource",
                              "LOGO=" + Path("logo.png"), "-o", Path("logo.png")});
    EXPECT_EQ(r.status, 1);
    ExpectOneErrorLine(r, "is the same file as the resource file");
    EXPECT_EQ(ReadBytes(Path("logo.png")), Of("\x89PNG"));
  }
  EXPECT_EQ(ReadBytes(movie_), movie);
  EXPECT_TRUE(fs::is_symlink(link));

  // Extracting a resource over the packed file it comes from.
  const std::string packed = Path("p.exe");
  ASSERT_EQ(Vlmpack({"--runtime", runtime_, "--movie", movie_, "-o", packed}).status, 0);
  const Bytes packedBytes = ReadBytes(packed);
  const Result r = Vlmpack({"--extract", "FLASHRES", "-o", packed, packed});
  EXPECT_EQ(r.status, 1);
  ExpectOneErrorLine(r, "is the same file as the packed file");
  EXPECT_EQ(ReadBytes(packed), packedBytes);

  // A repack in place stays allowed: the runtime is read whole first.
  EXPECT_EQ(Vlmpack({"--runtime", packed, "--movie", movie_, "-o", packed}).status, 0);

  // A FIFO or a folder is refused and stays what it was.
  const std::string fifo = Path("fifo"), folder = Path("folder");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(folder);
  for (const auto& [out, what] : {std::pair{fifo, "a device, pipe or other special file"}, {folder, "a folder"}}) {
    const Result f = Vlmpack({"--runtime", runtime_, "--movie", movie_, "-o", out});
    EXPECT_EQ(f.status, 1) << out;
    ExpectOneErrorLine(f, std::string("is ") + what + ", not a regular file");
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(VlmpackCli, WritesThroughASymbolicLinkAndKeepsIt) {
  fs::create_directory(Path("real"));
  const std::string target = Path("real/out.exe"), link = Path("out.exe");
  WriteBytes(target, Of("old"));
  fs::create_symlink("real/out.exe", link);  // relative, as links often are
  const Result r = Vlmpack({"--runtime", runtime_, "--movie", movie_, "-o", link});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(link));
  const Bytes written = ReadBytes(target);
  EXPECT_GT(written.size(), 100u);
  EXPECT_EQ(written[0], 'M');
  // A dangling link makes its target.
  fs::remove(target);
  ASSERT_EQ(Vlmpack({"--runtime", runtime_, "--movie", movie_, "-o", link}).status, 0);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::is_regular_file(target));
}

TEST_F(VlmpackCli, RefusesOversizedInputsBeforeReadingThem) {
  const std::string big = Path("big.swf");
  WriteBytes(big, Movie(100));
  fs::resize_file(big, (std::uintmax_t{1} << 31) + 1);  // sparse: no disk used
  const Result r = Vlmpack({"--runtime", runtime_, "--movie", big, "-o", Path("o.exe")});
  EXPECT_EQ(r.status, 1);
  ExpectOneErrorLine(r, big + ": the movie is too large (2147483649 bytes)");
  const Result res = Vlmpack({"--runtime", runtime_, "--movie", movie_, "--resource", "BIG=" + big, "-o",
                              Path("o.exe")});
  EXPECT_EQ(res.status, 1);
  ExpectOneErrorLine(res, big + ": the resource file is too large");
  // An endless device is no movie: refused by its first bytes.
  const Result dev = Vlmpack({"--runtime", runtime_, "--movie", "/dev/zero", "-o", Path("o.exe")});
  EXPECT_EQ(dev.status, 1);
  ExpectOneErrorLine(dev, "/dev/zero: not a SWF movie");
  EXPECT_FALSE(fs::exists(Path("o.exe")));
}

TEST_F(VlmpackCli, OverlongResourceNamesAndControlCharactersInMessages) {
  const std::string name(65536, 'A');
  const Result r = Vlmpack({"--runtime", runtime_, "--movie", movie_, "--resource", name + "=" + movie_, "-o",
                            Path("o.exe")});
  EXPECT_EQ(r.status, 2);
  ExpectOneErrorLine(r, "is too long (65536 characters; at most 65535)");
  EXPECT_LT(r.err.size(), 200u);

  WriteBytes(Path("p.vlm"), Of("movie = " + movie_ + "\nframe = \x1b[2Jboom\n"));
  const Result p = Vlmpack({"--runtime", runtime_, "--project", Path("p.vlm"), "-o", Path("o.exe")});
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.err.find('\x1b'), std::string::npos) << p.err;
  ExpectOneErrorLine(p, "\\x1b[2Jboom");
}

}  // namespace

namespace {

TEST_F(VlmpackCli, InitWritesAStarterProjectOnlyOnce) {
  const std::string project = Path("new.vlm");
  const Result r = Vlmpack({"--init", project, "--movie", movie_});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("vlmpack --project " + project), std::string::npos) << r.out;
  const Bytes written = ReadBytes(project);
  EXPECT_NE(std::string(written.begin(), written.end()).find("\nmovie = movie.swf\n"), std::string::npos);
  // It packs as it is.
  ASSERT_EQ(Vlmpack({"--runtime", runtime_, "--project", project, "-o", Path("p.exe")}).status, 0);

  const Result again = Vlmpack({"--init", project});
  EXPECT_EQ(again.status, 1);
  ExpectOneErrorLine(again, project + ": already exists");
  EXPECT_EQ(ReadBytes(project), written);
  const Result usage = Vlmpack({"--init", Path("x.vlm"), "-o", Path("x.exe")});
  EXPECT_EQ(usage.status, 2);
  ExpectOneErrorLine(usage, "--init takes a project file");
}

// Only a movie or a project file on the command line, as when it is dropped
// on vlmpack's icon: the program is written beside it.
TEST_F(VlmpackCli, DroppedFilePacksBesideIt) {
  const fs::path bin = dir_ / "bin";
  fs::create_directories(bin);
  fs::copy_file(kVlmpack, bin / "vlmpack");
  fs::copy_file(runtime_, bin / "velmora.exe");
  const std::string program = (bin / "vlmpack").string();

  const Result r = Exec(program, {movie_});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("wrote " + Path("movie.exe")), std::string::npos) << r.out;
  const pe::Image image = pe::Image::Parse(ReadBytes(Path("movie.exe")));
  const pe::ResourceData* ini = pe::FindNamedRcdata(image.resources(), "INIRES");
  ASSERT_TRUE(ini);
  EXPECT_NE(std::string(ini->bytes.begin(), ini->bytes.end()).find("\r\nmovie\r\n"), std::string::npos);

  WriteBytes(Path("show.vlm"), Of("movie = movie.swf\ntitle = Show\n"));
  ASSERT_EQ(Exec(program, {Path("show.vlm")}).status, 0);
  EXPECT_TRUE(fs::exists(Path("show.exe")));

  WriteBytes(Path("bad.swf"), Of("not a movie at all"));
  const Result bad = Exec(program, {Path("bad.swf")});
  EXPECT_EQ(bad.status, 1);
  ExpectOneErrorLine(bad, Path("bad.swf") + ": not a SWF movie");
  EXPECT_FALSE(fs::exists(Path("bad.exe")));
  // An option alone is still an option.
  EXPECT_EQ(Exec(program, {"--version"}).status, 0);
}

}  // namespace

namespace {

TEST_F(VlmpackCli, IconAndVersionInformation) {
  // A 16 x 16 icon of one 32-bit image.
  Bytes ico = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0};
  const std::uint32_t imageSize = 40 + 16 * 16 * 4 + 16 * 4;
  for (std::uint32_t v : {imageSize, 22u})
    for (int k = 0; k < 4; ++k) ico.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  Bytes image(imageSize, 0);
  image[0] = 40;
  image[4] = 16;
  image[8] = 32;
  image[12] = 1;
  image[14] = 32;
  ico.insert(ico.end(), image.begin(), image.end());
  WriteBytes(Path("show.ico"), ico);
  const std::string out = Path("Show.exe");
  const Result r = Vlmpack({"--runtime", runtime_, "--movie", movie_, "--icon", Path("show.ico"), "--product",
                            "My Show", "--product-version", "3.1", "--copyright", "(c) 2026", "-o", out});
  ASSERT_EQ(r.status, 0) << r.err;
  const pe::Image packed = pe::Image::Parse(ReadBytes(out));
  const auto groups = packed.resources().find(pe::ResId::Number(14));
  ASSERT_NE(groups, packed.resources().end());
  ASSERT_EQ(groups->second.size(), 1u);
  const Bytes& group = groups->second.begin()->second.begin()->second.bytes;
  ASSERT_EQ(group.size(), 6u + 14u);
  const std::uint16_t iconId = static_cast<std::uint16_t>(group[18] | group[19] << 8);
  const auto& icons = packed.resources().at(pe::ResId::Number(3));
  EXPECT_EQ(icons.at(pe::ResId::Number(iconId)).begin()->second.bytes, image);
  const Bytes& version = packed.resources().at(pe::ResId::Number(16)).begin()->second.begin()->second.bytes;
  const auto strings = vlm::pack::ReadVersionStrings(version);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"FileVersion", "3.1"}, {"LegalCopyright", "(c) 2026"}, {"OriginalFilename", "Show.exe"},
      {"ProductName", "My Show"}, {"ProductVersion", "3.1"}};
  EXPECT_EQ(strings, expected);
  // The fixed part carries the numbers: 3.1.0.0.
  EXPECT_EQ(version[40 + 8 + 2], 3);  // the high word of FileVersionMS, after the header and key
  EXPECT_EQ(version[40 + 8], 1);

  WriteBytes(Path("bad.ico"), Of("not an icon"));
  const Result bad = Vlmpack({"--runtime", runtime_, "--movie", movie_, "--icon", Path("bad.ico"), "-o", out});
  EXPECT_EQ(bad.status, 1);
  ExpectOneErrorLine(bad, Path("bad.ico") + ": not an icon file");
  const Result usage = Vlmpack({"--runtime", runtime_, "--movie", movie_, "--product-version", "1.x", "-o", out});
  EXPECT_EQ(usage.status, 2);
  ExpectOneErrorLine(usage, "--product-version 1.x: use 1 to 4 numbers");
}

}  // namespace

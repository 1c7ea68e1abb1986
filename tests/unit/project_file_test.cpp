// The packer's project file: parsing, the settings record it gives, and the
// read-back descriptions of `vlmpack --show`.
#include "project_file.h"

#include <gtest/gtest.h>

#include "shell/settings_record.h"

namespace {

using namespace vlm::project;
using Lines = std::vector<std::string>;

Lines Record(const std::string& text, const std::string& movie = "movies/intro.swf") {
  return RecordLines(ParseProject(text, "show.vlm"), movie);
}

std::string ErrorOf(const std::string& text, const std::string& file = "show.vlm") {
  try {
    RecordLines(ParseProject(text, file), "intro.swf");
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(ProjectFile, DefaultsGiveTheSampleRecord) {
  const std::string expected =
      "NO\r\nBT1\r\nintro\r\nSOT0\r\nFLA\r\n600\r\n650\r\nCEN\r\n0\r\n0\r\nHI\r\nSM0\r\nLC2\r\nRC1\r\nESC\r\n"
      "TR0\r\n125\r\nFI0\r\n10\r\nFO0\r\n10\r\nNO\r\nKAR0\r\nSCA0\r\n\r\n\r\nTRC0\r\nSIT0\r\nSIT0\r\nSC1\r\n"
      "\r\n\r\nLM0\r\nNo\r\n";
  EXPECT_EQ(RecordText(Record("")), expected);
  EXPECT_EQ(RecordText(Record("# nothing but comments\n\n   # indented\n")), expected);
  EXPECT_EQ(Record("")[2], "intro") << "title: the movie's name without extension";
  EXPECT_EQ(Record("", "C:\\x/a.b.swf")[2], "a.b");
  EXPECT_EQ(Record("", "")[2], "");
}

TEST(ProjectFile, EveryKeySetsOnlyItsLine) {
  const struct {
    const char* setting;
    int line;
    const char* token;
  } cases[] = {
      {"transparent-background = on", 0, "TBG"},
      {"transparent-background = off", 0, "NO"},
      {"frame = single", 1, "BT1"},
      {"frame = sizeable", 1, "BT2"},
      {"frame = dialog", 1, "BT3"},
      {"frame = tool", 1, "BT4"},
      {"frame = sizeable-tool", 1, "BT5"},
      {"frame = none", 1, "BT6"},
      {"title = Ocean Waves", 2, "Ocean Waves"},
      {"title =", 2, ""},
      {"title = \"  padded  \"", 2, "  padded  "},
      {"title = NO # not a comment", 2, "NO # not a comment"},
      {"stacking = normal", 3, "SOT0"},
      {"stacking = on-top", 3, "SOT1"},
      {"size = design", 4, "NO"},
      {"size = maximized", 4, "MAX"},
      {"size = minimized", 4, "MIN"},
      {"size = movie", 4, "FLA"},
      {"size = custom", 4, "CUS"},
      {"height = 480", 5, "480"},
      {"width = 007", 6, "7"},
      {"position = desktop-center", 7, "NO"},
      {"position = screen-center", 7, "CEN"},
      {"position = custom", 7, "CUS"},
      {"top = -20", 8, "-20"},
      {"left = +40", 9, "40"},
      {"quality = high", 10, "HI"},
      {"quality = low", 10, "LO"},
      {"menu = on", 11, "SM1"},
      {"menu = off", 11, "SM0"},
      {"left-button = normal", 12, "LC2"},
      {"left-button = drag", 12, "LC1"},
      {"left-button = player-off", 12, "ALLOFF"},
      {"right-button = normal", 13, "RC2"},
      {"right-button = drag", 13, "RC1"},
      {"right-button = block", 13, "RC3"},
      {"closing = allow", 14, "NO"},
      {"closing = no-escape", 14, "NOKE"},
      {"closing = exit-command-only", 14, "AF4"},
      {"closing = escape", 14, "ESC"},
      {"translucent = on", 15, "TR1"},
      {"translucent = off", 15, "TR0"},
      {"opacity = 0", 16, "0"},
      {"opacity = 255", 16, "255"},
      {"fade-in = on", 17, "FI1"},
      {"fade-in = off", 17, "FI0"},
      {"fade-in-step = 1", 18, "1"},
      {"fade-out = on", 19, "FO1"},
      {"fade-out = off", 19, "FO0"},
      {"fade-out-step = 255", 20, "255"},
      {"base = http://example.com/show/", 21, "http://example.com/show/"},
      {"base =", 21, "NO"},
      {"scaling = show-all", 22, "KAR0"},
      {"scaling = exact-fit", 22, "KAR1"},
      {"native-size = on", 23, "SCA1"},
      {"native-size = off", 23, "SCA0"},
      {"panel-color = #102030", 24, "#102030"},
      {"panel-color = none", 24, "NO"},
      {"background-color = #ff8000", 25, "#ff8000"},
      {"background-color =", 25, ""},
      {"tray-icon = on", 27, "SIT1"},
      {"tray-icon = off", 27, "SIT0"},
      {"taskbar-button = on", 28, "SIT0"},
      {"taskbar-button = off", 28, "SIT1"},
      {"popup-style = on", 29, "SC1"},
      {"popup-style = off", 29, "SC0"},
      {"loop = on", 32, "LM1"},
      {"loop = off", 32, "LM0"},
      // Keys and words in any letter case, blanks around '=' optional.
      {"FRAME=None", 1, "BT6"},
      {"\tLoop   =   ON  ", 32, "LM1"},
  };
  const Lines defaults = Record("");
  for (const auto& c : cases) {
    const Lines lines = Record(std::string(c.setting) + "\r\n");
    ASSERT_EQ(lines.size(), 34u);
    for (int i = 0; i < 34; ++i)
      EXPECT_EQ(lines[i], i == c.line ? std::string(c.token) : defaults[i]) << c.setting << ", line " << i;
  }
}

TEST(ProjectFile, RecordMeansToTheRuntimeWhatTheProjectSays) {
  // Every option away from its default, read back by the runtime's own walk.
  const Lines lines = Record(
      "transparent-background = on\nframe = none\ntitle = T\nsize = custom\nwidth = 640\nheight = 480\n"
      "position = custom\ntop = 5\nleft = 6\nleft-button = player-off\nright-button = block\n"
      "closing = exit-command-only\ntranslucent = on\nopacity = 200\nfade-in = on\nfade-in-step = 3\n"
      "fade-out = on\nfade-out-step = 4\nnative-size = on\npanel-color = #000080\n"
      "background-color = #FF8000\npopup-style = off\n");
  struct Target : NullSettingsTarget {
    std::vector<std::string> seen;
    void SwitchToSixteenBitsIfThirtyTwo() override { seen.push_back("depth"); }
    void SetBorderStyle(FrameStyle s) override { seen.push_back(s == FrameStyle::None ? "none" : "framed"); }
    void SetHeight(int32_t h) override { seen.push_back("height " + std::to_string(h)); }
    void SetWidth(int32_t w) override { seen.push_back("width " + std::to_string(w)); }
    void SetPositionScreenCenter() override { seen.push_back("centre"); }
    void SetPanelColor(uint32_t c) override { seen.push_back("panel " + std::to_string(c)); }
    void SetTransparentColorValue(uint32_t c) override { seen.push_back("key " + std::to_string(c)); }
  } target;
  SettingsValues v;
  WalkSettings(lines, v, target, 550, 400);
  EXPECT_EQ(target.seen, (std::vector<std::string>{"depth", "none", "height 480", "width 640",
                                                   "panel " + std::to_string(0x800000), "key " + std::to_string(0x80FF)}));
  EXPECT_TRUE(v.CustomSize && v.UseCustomPosition && v.PlayerInputOff && v.RightPressBlocked && v.AlphaBlendOn &&
              v.FadeInOn && v.FadeOutOn && v.MovieAtNativeSize);
  EXPECT_FALSE(v.DragByLeftButton || v.DragByRightButton);
  EXPECT_EQ(v.CustomTop, 5);
  EXPECT_EQ(v.CustomLeft, 6);
  EXPECT_EQ(v.AlphaLevel, 200);
  EXPECT_EQ(v.FadeInStep, 3);
  EXPECT_EQ(v.FadeOutStep, 4);
  EXPECT_EQ(PopupStyleFromLines(lines), false);
  EXPECT_EQ(ClosingRuleFromLines(lines), CloseRule::ExitCommandOnly);
}

TEST(ProjectFile, PayloadPathsFollowTheProjectFile) {
  const Project p = ParseProject(
      "\xEF\xBB\xBFmovie = media/intro.swf\r\nabout-picture = /abs/pic.bmp\nabout-text = about.txt\n"
      "about-movie = small.swf\nresource logo.png = img/logo.png\nResource  DATA-1 = d.bin\n",
      "projects/show.vlm");
  EXPECT_EQ(p.movie, "projects/media/intro.swf");
  ASSERT_EQ(p.resources.size(), 5u);
  const std::pair<const char*, const char*> expected[] = {{"ABOUT_BMP", "/abs/pic.bmp"},
                                                          {"ABOUT_TXT", "projects/about.txt"},
                                                          {"ABOUT_SWF", "projects/small.swf"},
                                                          {"LOGO.PNG", "projects/img/logo.png"},
                                                          {"DATA-1", "projects/d.bin"}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(p.resources[i].name, expected[i].first);
    EXPECT_EQ(p.resources[i].path, expected[i].second);
  }
  EXPECT_EQ(p.resources[3].line, 5);
  EXPECT_EQ(ParseProject("movie = a.swf", "show.vlm").movie, "a.swf") << "a project in the current folder";
}

TEST(ProjectFile, ErrorsNameFileLineKeyValueAndAllowedValues) {
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"\nframe = round\n",
       "show.vlm:2: frame = round: not allowed; use one of: single, sizeable, dialog, tool, sizeable-tool, none"},
      {"opacity = 256", "show.vlm:1: opacity = 256: not allowed; use a whole number from 0 to 255"},
      {"opacity = -1", "use a whole number from 0 to 255"},
      {"opacity = $FF", "opacity = $FF: not allowed"},
      {"opacity =", "opacity = : not allowed"},
      {"fade-in-step = 0", "fade-in-step = 0: not allowed; use a whole number from 1 to 255"},
      {"width = 99999999999", "use a whole number from 1 to 32767"},
      {"left = 1.5", "use a whole number from -32768 to 32767"},
      {"panel-color = red", "panel-color = red: not allowed; use #RRGGBB (six hexadecimal digits) or none"},
      {"panel-color =", "panel-color = : not allowed"},
      {"background-color = #FF80", "use #RRGGBB (six hexadecimal digits) or nothing"},
      {"background-color = none", "background-color = none: not allowed"},
      {"loop = yes", "loop = yes: not allowed; use one of: on, off"},
      {"colour = red", "show.vlm:1: unknown key 'colour'; the keys are: transparent-background, frame,"},
      {"just words", "show.vlm:1: expected `key = value`, got 'just words'"},
      {"[settings]", "sections are not used"},
      {"= x", "a key is missing"},
      {"loop = on\n# c\nLOOP = off", "show.vlm:3: LOOP is given twice (first at line 1)"},
      {"resource A = a\nresource a = b", "show.vlm:2: resource a is given twice (first at line 1)"},
      {"movie =", "show.vlm:1: movie needs a file name"},
      {"about-text = ", "about-text needs a file name"},
      {"resource = x", "resource needs a name"},
      {"resource A B = x", "bad resource name 'A B'"},
      {"resource LOGO =", "resource LOGO needs a file name"},
      {"resource flashres = x", "resource name FLASHRES is reserved"},
      {"resource IniRes = x", "resource name INIRES is reserved"},
      {"resource about_bmp = x", "resource name ABOUT_BMP is set with `about-picture = FILE`"},
      {"title = a\rframe = none", "show.vlm:1: the line holds a carriage return"},
      {std::string("title = a\0b", 11), "show.vlm:1: the line holds a NUL byte"},
  };
  for (const auto& c : cases) {
    const std::string message = ErrorOf(c.text);
    EXPECT_NE(message.find(c.message), std::string::npos) << "expected \"" << c.message << "\" in: " << message;
  }
  // A movie whose name cannot be a record line needs a title.
  try {
    RecordLines(ParseProject("", "show.vlm"), "dir/two\nlines.swf");
    ADD_FAILURE() << "no error for a line break in the title";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("give `title = ...`"), std::string::npos) << e.what();
  }
  EXPECT_EQ(RecordLines(ParseProject("title = X", "show.vlm"), "dir/two\nlines.swf")[2], "X");
}

TEST(ProjectFile, DescribesLinesTheWayTheRuntimeReadsThem) {
  // Every token the project file writes reads back as its key and word.
  const Lines record = Record(
      "transparent-background = on\nframe = sizeable-tool\nclosing = allow\ntaskbar-button = off\n");
  EXPECT_EQ(DescribeSettingsLine(0, record[0]), "transparent-background = on");
  EXPECT_EQ(DescribeSettingsLine(1, record[1]), "frame = sizeable-tool");
  EXPECT_EQ(DescribeSettingsLine(14, record[14]), "closing = allow");
  EXPECT_EQ(DescribeSettingsLine(28, record[28]), "taskbar-button = off");

  const struct {
    int line;
    const char* text;
    const char* meaning;
  } cases[] = {
      {0, "tbg", "transparent-background = off (unrecognised text, taken as off)"},
      {1, "BT9", "frame = sizeable (unrecognised text, taken as sizeable)"},
      {2, "Ocean", "title = Ocean"},
      {2, " Ocean", "title = \" Ocean\""},
      {2, "\"Q\"", "title = \"\"Q\"\""},
      {4, "FLA", "size = movie"},
      {4, "fla", "size = design (unrecognised text, taken as design)"},
      {5, "480", "height = 480 (used with size = custom)"},
      {6, "wide", "width: 'wide' is not a valid integer value (ignored unless size = custom, where the runtime stops here)"},
      {8, "", "top: '' is not a valid integer value: the runtime stops applying the settings at this line"},
      {9, "$10", "left = 16"},
      {16, "300", "opacity = 300 (outside 0..255: applied as 44)"},
      {18, "0", "fade-in-step = 0 (below 1: the runtime fades by 1)"},
      {14, "ESC", "closing = escape"},
      {21, "NO", "base = (none)"},
      {21, "C:\\show", "base = C:\\show"},
      {24, "NO", "panel-color = none"},
      {24, "", "panel-color = #000000 (empty line: black)"},
      {24, "#102030", "panel-color = #102030"},
      {25, "#FF8000", "background-color = #FF8000 (colour key #FF8000)"},
      {25, "NO", "background-color: '$00O' is not a valid integer value: the runtime stops applying the settings at this line"},
      {26, "TRC0", "(not read by the runtime)"},
      {30, "", "(not read by the runtime)"},
      {33, "No", "(not read by the runtime)"},
      {34, "LM1", "(not read by the runtime)"},
  };
  for (const auto& c : cases) EXPECT_EQ(DescribeSettingsLine(c.line, c.text), c.meaning) << c.line << " " << c.text;
}

}  // namespace

namespace {

TEST(ProjectFile, StarterProjectGivesTheDefaultRecord) {
  for (const std::string movie : {"media/my movie.swf", ""}) {
    const std::string text = vlm::project::StarterProject(movie);
    const vlm::project::Project p = vlm::project::ParseProject(text, "dir/new.vlm");
    EXPECT_EQ(p.movie, movie.empty() ? "" : "dir/" + movie);
    std::vector<std::string> expected(vlm::project::DefaultRecord().begin(), vlm::project::DefaultRecord().end());
    expected[2] = movie.empty() ? "" : "my movie";
    EXPECT_EQ(vlm::project::RecordLines(p, p.movie), expected);
    // Every settings key is there to edit (or, for the title and the panel
    // colour, as a comment showing how).
    for (const char* key : {"frame =", "closing =", "fade-out-step =", "loop =", "# title =", "# panel-color =",
                            "background-color =", "base ="})
      EXPECT_NE(text.find(std::string("\n") + key), std::string::npos) << key;
  }
}

TEST(ProjectFile, TitleFromAFileNameIsStoredInTheWesternCodePage) {
  const struct {
    const char* movie;
    const char* title;
  } cases[] = {
      {"caf\xC3\xA9.swf", "caf\xE9"},                 // U+00E9
      {"\xE2\x82\xAC" "uro.swf", "\x80uro"},          // U+20AC, the euro sign
      {"\xE4\xB8\xAD.swf", "?"},                      // outside the code page
      {"lat\xE9.swf", "lat\xE9"},                     // not UTF-8: kept
  };
  for (const auto& c : cases) {
    const auto lines = vlm::project::RecordLines(vlm::project::Project{}, c.movie);
    EXPECT_EQ(lines[2], c.title) << c.movie;
  }
}

}  // namespace

namespace {

TEST(ProjectFile, IconAndVersionInformationKeys) {
  const vlm::project::Project p = vlm::project::ParseProject(
      "icon = art/show.ico\nproduct = My Show\nversion = 2.5\ncompany = Example Films\n"
      "description = \"  spaced  \"\ncopyright = (c) 2026\n",
      "dir/show.vlm");
  EXPECT_EQ(p.icon, "dir/art/show.ico");
  EXPECT_EQ(p.product, "My Show");
  EXPECT_EQ(p.version, "2.5");
  EXPECT_EQ(p.company, "Example Films");
  EXPECT_EQ(p.description, "  spaced  ");
  EXPECT_EQ(p.copyright, "(c) 2026");
  // They leave the settings record alone.
  std::vector<std::string> expected(vlm::project::DefaultRecord().begin(), vlm::project::DefaultRecord().end());
  expected[2] = "m";
  EXPECT_EQ(vlm::project::RecordLines(p, "m.swf"), expected);
  EXPECT_THROW(vlm::project::ParseProject("icon =\n", "p.vlm"), vlm::project::Error);
}

}  // namespace

/*
 * Checks the screensaver's setup steps against two fakes. One fake serves named resources into a
 * temporary folder and logs every save, load and delete. The other records picture and text loads
 * and can be made to throw. Tests compare the logged steps exactly and then require the set of
 * present files to be empty, so every temporary copy must be removed, including when a save or
 * load fails. Further cases cover temporary file naming, reading the preview parent handle from
 * the arguments, and the preview player's bounds.
 */
#include "screensaver/saver_steps.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "framework/errors.h"

namespace {

// A temporary folder "T\" and the program's resources, recording each step.
struct FakeFiles : SaverFiles {
  // Names SaveResource can supply; a request for any other name throws EResNotFound.
  std::set<std::string> resources;
  std::set<std::string> present;  // files and folders in T
  // Every step in call order, one string each; the tests compare this vector exactly, so the
  // wording of each entry matters.
  std::vector<std::string> log;

  std::string TempPath(const std::string& ext) override {
    // Checks candidate names against present, so SaverTempFileName skips names already taken; the
    // folder prefix goes into both the checked name and the returned path.
    return "T\\" + SaverTempFileName("T\\", ext, [&](const std::string& p) { return present.count(p) > 0; });
  }
  void SaveResource(const std::string& name, const std::string& path) override {
    // Logged before the lookup, so a missing resource still shows its save attempt, as the
    // expected logs require.
    log.push_back("save " + name + " " + path);
    // Throws before inserting, so nothing is recorded for the path; the later delete of that path
    // still appears in the log, and erasing an absent entry does nothing.
    if (!resources.count(name)) throw vcl::EResNotFound(name);
    present.insert(path);
  }
  void RemoveFile(const std::string& path) override {
    log.push_back("delete " + path);
    present.erase(path);
  }
};

// Stands in for the about box's picture and text; each load goes into the shared FakeFiles log, so
// its order among the file steps can be checked.
struct FakeContent : AboutContent {
  FakeFiles& files;
  bool badPicture = false;
  bool brokenText = false;  // an error outside the framework's own classes
  explicit FakeContent(FakeFiles& f) : files(f) {}
  void LoadPicture(const std::string& path) override {
    files.log.push_back("picture " + path);
    // A framework graphic error, which the code under test is expected to absorb: the log then
    // ends at the bitmap's delete and the text is never saved.
    if (badPicture) throw vcl::EInvalidGraphic("Bitmap image is not valid");
  }
  void LoadText(const std::string& path) override {
    files.log.push_back("text " + path);
    // A standard-library error, which the code under test is expected to pass on after deleting
    // the text file.
    if (brokenText) throw std::runtime_error("broken");
  }
};

TEST(SaverSteps, TempFileNameFollowsTheMovieCopysName) {
  const struct {
    std::set<std::string> present;
    const char* ext;
    const char* expected;
  } cases[] = {
      {{}, "bmp", "rf.bmp"},
      {{"T\\rf.swf"}, "txt", "rf1.txt"},
      {{"T\\rf.swf", "T\\rf1.swf"}, "swf", "rf2.swf"},
      // Only the .swf names decide: a left-over rf.bmp is written over.
      {{"T\\rf.bmp"}, "bmp", "rf.bmp"},
  };
  for (const auto& c : cases) {
    // present holds full paths, while the expected result has no folder, so the check matches
    // folder-prefixed candidates.
    auto exists = [&](const std::string& p) { return c.present.count(p) > 0; };
    EXPECT_EQ(SaverTempFileName("T\\", c.ext, exists), c.expected) << c.expected;
  }
}

// The picture is tried before the text, and each temporary copy is deleted right after its
// attempt, even when the save itself threw. A missing or invalid picture stops the step before the
// text is saved. A missing text leaves the loaded picture in place.
TEST(SaverSteps, AboutResourcesLoadInOrderAndFailSilently) {
  const struct {
    const char* name;
    std::set<std::string> resources;
    bool badPicture;
    std::vector<std::string> log;
  } cases[] = {
      {"both present",
       {"ABOUT_BMP", "ABOUT_TXT"},
       false,
       {"save ABOUT_BMP T\\rf.bmp", "picture T\\rf.bmp", "delete T\\rf.bmp", "save ABOUT_TXT T\\rf.txt",
        "text T\\rf.txt", "delete T\\rf.txt"}},
      {"no picture: the text is not tried", {"ABOUT_TXT"}, false, {"save ABOUT_BMP T\\rf.bmp", "delete T\\rf.bmp"}},
      {"picture not a bitmap",
       {"ABOUT_BMP", "ABOUT_TXT"},
       true,
       {"save ABOUT_BMP T\\rf.bmp", "picture T\\rf.bmp", "delete T\\rf.bmp"}},
      {"no text: the picture stays replaced",
       {"ABOUT_BMP"},
       false,
       {"save ABOUT_BMP T\\rf.bmp", "picture T\\rf.bmp", "delete T\\rf.bmp", "save ABOUT_TXT T\\rf.txt",
        "delete T\\rf.txt"}},
      {"neither", {}, false, {"save ABOUT_BMP T\\rf.bmp", "delete T\\rf.bmp"}},
  };
  for (const auto& c : cases) {
    FakeFiles files;
    files.resources = c.resources;
    FakeContent content(files);
    content.badPicture = c.badPicture;
    // No case may throw: missing resources and an invalid bitmap are both swallowed.
    EXPECT_NO_THROW(LoadAboutResources(files, content)) << c.name;
    EXPECT_EQ(files.log, c.log) << c.name;
    EXPECT_TRUE(files.present.empty()) << c.name << ": a temporary file was left";
  }
}

// Only framework errors are swallowed. The runtime_error from the text load must reach the caller,
// but only after the text file has been deleted, so the last log entry is that delete.
TEST(SaverSteps, AboutResourcesPassOtherErrorsOnAfterDeleting) {
  FakeFiles files;
  files.resources = {"ABOUT_BMP", "ABOUT_TXT"};
  FakeContent content(files);
  content.brokenText = true;
  EXPECT_THROW(LoadAboutResources(files, content), std::runtime_error);
  EXPECT_EQ(files.log.back(), "delete T\\rf.txt");
  EXPECT_TRUE(files.present.empty());
}

// When ABOUT_SWF is missing, its failed save leaves nothing present, so FLASHRES is saved under
// the same rf.swf name. A single delete follows the movie load.
TEST(SaverSteps, PreviewMoviePrefersAboutSwf) {
  const struct {
    std::set<std::string> resources;
    std::vector<std::string> log;
  } cases[] = {
      {{"ABOUT_SWF", "FLASHRES"}, {"save ABOUT_SWF T\\rf.swf", "movie T\\rf.swf", "delete T\\rf.swf"}},
      {{"FLASHRES"},
       {"save ABOUT_SWF T\\rf.swf", "save FLASHRES T\\rf.swf", "movie T\\rf.swf", "delete T\\rf.swf"}},
  };
  for (const auto& c : cases) {
    FakeFiles files;
    files.resources = c.resources;
    LoadPreviewMovie(files, [&](const std::string& path) {
      // Fails if the copy was deleted before the callback ran.
      EXPECT_TRUE(files.present.count(path)) << "the movie file must exist while it is loaded";
      files.log.push_back("movie " + path);
    });
    EXPECT_EQ(files.log, c.log);
    EXPECT_TRUE(files.present.empty());
  }
}

// With neither resource present, the error from the FLASHRES attempt reaches the caller, and the
// load callback is never invoked.
TEST(SaverSteps, PreviewMovieWithoutAnyMovieFails) {
  FakeFiles files;
  bool loaded = false;
  try {
    LoadPreviewMovie(files, [&](const std::string&) { loaded = true; });
    FAIL() << "no error";
  } catch (const vcl::EResNotFound& e) {
    EXPECT_EQ(e.Message(), "Resource FLASHRES not found");
  }
  EXPECT_FALSE(loaded);
}

// The handle is the second argument converted as an integer, so $1F gives 31, and further
// arguments are ignored. A colon form such as /p:2034 is not split, so the second argument is
// empty and the conversion fails.
TEST(SaverSteps, PreviewParentHandleIsTheSecondArgument) {
  EXPECT_EQ(PreviewParentHandle({"/p", "2034"}), 2034);
  EXPECT_EQ(PreviewParentHandle({"/P", "$1F"}), 31);
  EXPECT_EQ(PreviewParentHandle({"/p", "12", "99"}), 12);
  const std::pair<std::vector<std::string>, const char*> bad[] = {
      {{"/p"}, "'' is not a valid integer value"},
      {{"/p", "12ab"}, "'12ab' is not a valid integer value"},
      {{"/p:2034"}, "'' is not a valid integer value"},
  };
  for (const auto& [args, message] : bad) {
    try {
      PreviewParentHandle(args);
      ADD_FAILURE() << message;
    } catch (const vcl::EConvertError& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
}

// Bounds are relative to the given area: a rectangle from (10,5) to (50,25) becomes width 40 and
// height 20 at the origin. When the first flag is true, std::nullopt is expected instead.
TEST(SaverSteps, PreviewPlayerFillsTheAreaExceptOnWindows98) {
  EXPECT_EQ(PreviewPlayerBounds(false, 0, 0, 152, 112), (PreviewBounds{0, 0, 152, 112}));
  EXPECT_EQ(PreviewPlayerBounds(false, 0, 0, 203, 147), (PreviewBounds{0, 0, 203, 147}));
  EXPECT_EQ(PreviewPlayerBounds(false, 10, 5, 50, 25), (PreviewBounds{0, 0, 40, 20}));
  EXPECT_EQ(PreviewPlayerBounds(true, 0, 0, 203, 147), std::nullopt);
}

}  // namespace

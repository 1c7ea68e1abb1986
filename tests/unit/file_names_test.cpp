#include "shell/file_names.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(FileNames, FileNameNoExt) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\TEMP\\rf1.swf", "rf1"},  {"a.b.swf", "a.b"},          {"rf", "rf"},
      {"C:\\dir.x\\rf", "rf"},       {"C:rf.swf", "rf"},          {"C:\\TEMP\\", ""},
      {".hidden", ""},               {"", ""},                    {"dir/with/slash.txt", "dir/with/slash"},
  };
  for (auto [path, expected] : cases) EXPECT_EQ(FileNameNoExt(path), expected) << path;
}

TEST(FileNames, MakeUniqueFileNameSkipsTakenNames) {
  std::set<std::string> taken = {"T\\rf.swf", "T\\rf1.swf"};
  auto exists = [&](const std::string& p) { return taken.count(p) > 0; };
  EXPECT_EQ(MakeUniqueFileName("T\\rf", "swf", exists), "T\\rf2.swf");
  taken.clear();
  EXPECT_EQ(MakeUniqueFileName("T\\rf", "swf", exists), "T\\rf.swf");
  taken = {"T\\rf.swf", "T\\rf2.swf"};  // a gap is reused
  EXPECT_EQ(MakeUniqueFileName("T\\rf", "swf", exists), "T\\rf1.swf");
  for (int i = 1; i < 12; ++i) taken.insert("T\\rf" + std::to_string(i) + ".swf");
  EXPECT_EQ(MakeUniqueFileName("T\\rf", "swf", exists), "T\\rf12.swf");
}

}  // namespace

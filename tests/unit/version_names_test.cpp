#include "shell/version_names.h"

#include <gtest/gtest.h>

#include <set>

namespace {

OsVersion Os(uint32_t platform, uint32_t major, uint32_t minor, std::string service = "", uint32_t suite = 0,
             uint32_t product = 0) {
  OsVersion v;
  v.platformId = platform;
  v.major = major;
  v.minor = minor;
  v.service = std::move(service);
  v.suiteMask = suite;
  v.productType = product;
  return v;
}

constexpr uint32_t kMe = 4u << 16 | 90u;  // kernel32.dll product version 4.90

TEST(VersionNames, ShortNameTable) {
  const struct {
    OsVersion os;
    uint32_t kernel32;
    const char* name;
  } cases[] = {
      {Os(1, 4, 0), 0, "Windows 95"},
      {Os(1, 4, 0, " B "), 0, "Windows 95 OSR2"},  // the service text is trimmed
      {Os(1, 4, 3, "C"), 0, "Windows 95 OSR2"},
      {Os(1, 4, 0, "A"), 0, "Windows 95"},
      {Os(1, 4, 0, "b"), 0, "Windows 95"},
      {Os(1, 4, 0), kMe, "Windows 95"},  // the kernel32 test belongs to the 10..89 rows only
      {Os(1, 4, 10), 0, "Windows 98"},
      {Os(1, 4, 10, " A"), 0, "Windows 98 SE"},
      {Os(1, 4, 10, "A"), kMe, "Windows ME"},  // the kernel32 row comes first
      {Os(1, 4, 89), 0x00040059, "Windows 98"},
      {Os(1, 4, 90), 0, "Windows ME"},
      {Os(1, 4, 91), kMe, ""},
      {Os(1, 9, 10), 0, "Windows 98"},  // the major version is not looked at
      {Os(2, 3, 1), 0, "Windows NT 3.1"},
      {Os(2, 3, 5), 0, "Windows NT 3.5"},
      {Os(2, 3, 51), 0, "Windows NT 3.51"},
      {Os(2, 3, 10), 0, ""},
      {Os(2, 4, 0, "Service Pack 6"), 0, "Windows NT 4.0"},
      {Os(2, 4, 7), 0, "Windows NT 4.7"},
      {Os(2, 5, 0), 0, "Windows 2000"},
      {Os(2, 5, 1, "Service Pack 2"), 0, "Windows XP"},
      {Os(2, 5, 2), 0, "Windows Server 2003"},
      {Os(2, 5, 3), 0, ""},
      {Os(2, 6, 0), 0, ""},  // Vista and later
      {Os(2, 10, 0), 0, ""},
      {Os(0, 3, 10), 0, ""},  // Win32s
      {Os(3, 5, 1), 0, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WindowsVersionName(c.os, c.kernel32), c.name)
        << c.os.platformId << " " << c.os.major << "." << c.os.minor << " '" << c.os.service << "'";
}

TEST(VersionNames, DetailedNameTable) {
  const struct {
    OsVersion os;
    const char* name;
  } cases[] = {
      {Os(1, 4, 0), "Microsoft Windows 95"},
      {Os(1, 7, 0), "Microsoft Windows 95"},  // the major version is not looked at
      {Os(1, 4, 10), "Microsoft Windows 98"},
      {Os(1, 4, 90), "Microsoft Windows Millenium Edition"},
      {Os(1, 4, 3), "MS OS unknown"},
      {Os(2, 3, 51), "Microsoft Windows NT 3.51"},
      {Os(2, 3, 1), "Microsoft Windows NT 3.51"},  // nor the minor one with NT 3
      {Os(2, 4, 0, "", 0, 1), "Microsoft Windows NT 4.0 Workstation"},
      {Os(2, 4, 0, "", 0, 2), "Microsoft Windows NT 4.0 Domain Controller"},
      {Os(2, 4, 0, "", 0, 3), "Microsoft Windows NT 4.0 Server"},
      {Os(2, 4, 0, "", 0, 0), "MS OS unknown"},
      {Os(2, 5, 0, "", 0x0002), "Microsoft Windows 2000 Advanced Server"},
      {Os(2, 5, 0, "", 0x0080), "Microsoft Windows 2000 DataCenter Server"},
      {Os(2, 5, 0, "", 0x0082), "Microsoft Windows 2000"},  // compared whole, not bit by bit
      {Os(2, 5, 0, "", 0, 1), "Microsoft Windows 2000"},
      {Os(2, 5, 1, "", 0x0002), "Microsoft Windows XP .NET Server"},
      {Os(2, 5, 1, "", 0x0200), "Microsoft Windows XP Home Edition"},
      {Os(2, 5, 1, "", 0x0300), "Microsoft Windows XP Professional"},
      {Os(2, 5, 1, "", 0x0100), "Microsoft Windows XP Professional"},
      {Os(2, 5, 2, "", 0x0002, 3), "MS OS unknown"},  // Server 2003
      {Os(2, 6, 1, "", 0x0100, 1), "MS OS unknown"},
      {Os(0, 4, 10), "MS OS unknown"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DetailedWindowsName(c.os), c.name) << c.os.platformId << " " << c.os.major << "." << c.os.minor
                                                 << " suite " << c.os.suiteMask << " type " << c.os.productType;
}

TEST(VersionNames, IsWindows98) {
  EXPECT_TRUE(IsWindows98(Os(1, 4, 10)));
  EXPECT_TRUE(IsWindows98(Os(1, 4, 10, "A")));
  EXPECT_FALSE(IsWindows98(Os(1, 4, 90)));
  EXPECT_FALSE(IsWindows98(Os(1, 5, 10)));
  EXPECT_FALSE(IsWindows98(Os(2, 4, 10)));
}

TEST(PredefinedTexts, SerialBaseAndTemp) {
  EXPECT_EQ(VolumeSerialText(0x1A2B003C), "1A2B-003C");
  EXPECT_EQ(VolumeSerialText(0), "0000-0000");
  EXPECT_EQ(VolumeSerialText(0xFFFFFFFF), "FFFF-FFFF");
  EXPECT_EQ(VolumeSerialText(0x0000abcd), "0000-ABCD");

  EXPECT_EQ(BaseUrlForFolder("C:\\Apps\\Show"), "file:///C:/Apps/Show/");
  EXPECT_EQ(BaseUrlForFolder("C:\\"), "file:///C://");
  EXPECT_EQ(BaseUrlForFolder("\\\\server\\share"), "file://///server/share/");
  EXPECT_EQ(BaseUrlForFolder(""), "file:////");

  EXPECT_EQ(TempFolderWithoutBackslash("C:\\TEMP\\"), "C:\\TEMP");
  EXPECT_EQ(TempFolderWithoutBackslash("C:\\TEMP\\\\"), "C:\\TEMP\\") << "only one backslash goes";
  EXPECT_EQ(TempFolderWithoutBackslash("C:\\TEMP"), "C:\\TEMP");
  EXPECT_EQ(TempFolderWithoutBackslash(""), "");
}

TEST(PredefinedTexts, VariableNamesInOrder) {
  const std::vector<std::string> names(std::begin(kPredefinedVariableNames), std::end(kPredefinedVariableNames));
  EXPECT_EQ(names, (std::vector<std::string>{
                       "vlm_appdir", "vlm_programfiles", "vlm_windows", "vlm_system", "vlm_temp", "vlm_desktop",
                       "vlm_personal", "vlm_favorites", "vlm_startup", "vlm_recent", "vlm_fonts", "vlm_history",
                       "vlm_computername", "vlm_computercompany", "vlm_computerowner", "vlm_winverstring",
                       "vlm_programs", "vlm_hdserial", "vlm_language", "vlm_winverstring_det",
                       "vlm_servicepack"}));
}

}  // namespace

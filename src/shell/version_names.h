#pragma once
// The texts behind the predefined movie variables that are computed rather
// than read: the two Windows names, the volume serial, the player's base URL
// and the temporary folder without its backslash. The Win32 side gathers the
// raw facts (version records, serial, folders) and hands them in.
#include <cstdint>
#include <string>

// The fields of the extended OS version record that the names use.
struct OsVersion {
  uint32_t platformId = 0;  // 1 the Windows 95 family, 2 the NT family
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
  std::string service;  // the service-pack text, up to its first NUL
  uint32_t spMajor = 0;
  uint32_t spMinor = 0;
  uint32_t suiteMask = 0;
  uint32_t productType = 0;  // 1 workstation, 2 domain controller, 3 server
};

// The short name of vlm_winverstring: "Windows 98 SE", "Windows NT 4.0",
// "Windows XP"; empty for any system the rows do not know (Vista and later).
// kernel32ProductVersionHigh is the upper 32 bits of kernel32.dll's product
// version (0x0004005A for 4.90), 0 when it cannot be read.
std::string WindowsVersionName(const OsVersion& v, uint32_t kernel32ProductVersionHigh);

// The detailed name of vlm_winverstring_det: "Microsoft Windows XP
// Professional", ...; "MS OS unknown" for anything else.
std::string DetailedWindowsName(const OsVersion& v);

// Platform 1, version 4.10.
bool IsWindows98(const OsVersion& v);

// The serial's high and low 16 bits as four upper-case hex digits each,
// joined by "-": 0x1A2B003C gives "1A2B-003C".
std::string VolumeSerialText(uint32_t serial);

// The player's Base for a folder: "file:///" + the folder with every "\"
// turned into "/" + "/". C:\Apps\Show gives file:///C:/Apps/Show/, and a
// drive root C:\ gives file:///C://.
std::string BaseUrlForFolder(const std::string& folder);

// vlm_temp: the temporary folder with one final "\" removed.
std::string TempFolderWithoutBackslash(const std::string& folder);

// The 21 predefined variables, in the order they are set.
extern const char* const kPredefinedVariableNames[21];

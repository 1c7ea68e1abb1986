#include "shell/version_names.h"

#include <cstdio>

namespace {

// Leading and trailing blanks and control characters go, as the platform's
// trim does (everything at or below ' ').
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

std::string WithMinor(const char* prefix, uint32_t minor) { return prefix + std::to_string(minor); }

}  // namespace

std::string WindowsVersionName(const OsVersion& v, uint32_t kernel32ProductVersionHigh) {
  const std::string service = Trim(v.service);
  if (v.platformId == 1) {
    // The Windows 95 family is told apart by the minor version alone.
    if (v.minor < 10) return service == "B" || service == "C" ? "Windows 95 OSR2" : "Windows 95";
    if (v.minor <= 89) {
      if (kernel32ProductVersionHigh == (4u << 16 | 90u)) return "Windows ME";
      return service == "A" ? "Windows 98 SE" : "Windows 98";
    }
    if (v.minor == 90) return "Windows ME";
    return "";
  }
  if (v.platformId == 2) {
    if (v.major == 3 && (v.minor == 1 || v.minor == 5 || v.minor == 51)) return WithMinor("Windows NT 3.", v.minor);
    if (v.major == 4) return WithMinor("Windows NT 4.", v.minor);
    if (v.major == 5 && v.minor == 0) return "Windows 2000";
    if (v.major == 5 && v.minor == 1) return "Windows XP";
    if (v.major == 5 && v.minor == 2) return "Windows Server 2003";
  }
  return "";
}

std::string DetailedWindowsName(const OsVersion& v) {
  if (v.platformId == 1) {
    if (v.minor == 0) return "Microsoft Windows 95";
    if (v.minor == 10) return "Microsoft Windows 98";
    if (v.minor == 90) return "Microsoft Windows Millenium Edition";
  } else if (v.platformId == 2) {
    if (v.major == 3) return "Microsoft Windows NT 3.51";
    if (v.major == 4) {
      if (v.productType == 1) return "Microsoft Windows NT 4.0 Workstation";
      if (v.productType == 2) return "Microsoft Windows NT 4.0 Domain Controller";
      if (v.productType == 3) return "Microsoft Windows NT 4.0 Server";
    } else if (v.major == 5 && v.minor == 0) {
      // The suite mask is compared whole: a mask with further bits set is
      // "any other suite mask".
      if (v.suiteMask == 0x0002) return "Microsoft Windows 2000 Advanced Server";
      if (v.suiteMask == 0x0080) return "Microsoft Windows 2000 DataCenter Server";
      return "Microsoft Windows 2000";
    } else if (v.major == 5 && v.minor == 1) {
      if (v.suiteMask == 0x0002) return "Microsoft Windows XP .NET Server";
      if (v.suiteMask == 0x0200) return "Microsoft Windows XP Home Edition";
      return "Microsoft Windows XP Professional";
    }
  }
  return "MS OS unknown";
}

bool IsWindows98(const OsVersion& v) { return v.platformId == 1 && v.major == 4 && v.minor == 10; }

std::string VolumeSerialText(uint32_t serial) {
  char text[10];
  std::snprintf(text, sizeof text, "%04X-%04X", static_cast<unsigned>(serial >> 16),
                static_cast<unsigned>(serial & 0xFFFF));
  return text;
}

std::string BaseUrlForFolder(const std::string& folder) {
  std::string url = "file:///" + folder;
  for (char& c : url)
    if (c == '\\') c = '/';
  return url + "/";
}

std::string TempFolderWithoutBackslash(const std::string& folder) {
  if (!folder.empty() && folder.back() == '\\') return folder.substr(0, folder.size() - 1);
  return folder;
}

const char* const kPredefinedVariableNames[21] = {
    "vlm_appdir",       "vlm_programfiles",    "vlm_windows",       "vlm_system",       "vlm_temp",
    "vlm_desktop",      "vlm_personal",        "vlm_favorites",     "vlm_startup",      "vlm_recent",
    "vlm_fonts",        "vlm_history",         "vlm_computername",  "vlm_computercompany",
    "vlm_computerowner", "vlm_winverstring",   "vlm_programs",      "vlm_hdserial",     "vlm_language",
    "vlm_winverstring_det", "vlm_servicepack",
};

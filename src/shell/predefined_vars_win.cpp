#include "shell/predefined_vars.h"

#include <windows.h>
#include <shlobj.h>

#include <string>

#include "framework/text.h"

namespace {

std::string CutAtNul(const char* buf, size_t max) { return std::string(buf, strnlen(buf, max)); }

std::string CurrentFolder() {
  char buf[MAX_PATH + 1] = {};
  DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
  return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string();
}

std::string WindowsFolder() {
  char buf[MAX_PATH + 1] = {};
  UINT n = GetWindowsDirectoryA(buf, sizeof buf);
  return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string();
}

std::string SystemFolder() {
  char buf[MAX_PATH + 1] = {};
  UINT n = GetSystemDirectoryA(buf, sizeof buf);
  return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string();
}

std::string TempPath() {
  char buf[MAX_PATH + 1] = {};
  DWORD n = GetTempPathA(sizeof buf, buf);
  return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string();
}

// A string value of HKEY_LOCAL_MACHINE\key as stored (REG_SZ or REG_EXPAND_SZ,
// not expanded), cut at the first NUL; anything else gives "".
std::string RegistryText(const char* key, const char* value) {
  HKEY h;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return std::string();
  std::string result;
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(h, value, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ) && size > 0) {
    std::string buf(size, '\0');
    if (RegQueryValueExA(h, value, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size) == ERROR_SUCCESS)
      result = CutAtNul(buf.data(), size);
  }
  RegCloseKey(h);
  return result;
}

std::string ShellFolder(int csidl) {
  LPITEMIDLIST pidl = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &pidl)) || !pidl) return std::string();
  char buf[MAX_PATH + 1] = {};
  const bool ok = SHGetPathFromIDListA(pidl, buf);
  CoTaskMemFree(pidl);
  return ok ? CutAtNul(buf, sizeof buf) : std::string();
}

std::string ComputerName() {
  char buf[17] = {};
  DWORD n = 16;
  return GetComputerNameA(buf, &n) ? std::string(buf, n) : std::string();
}

uint32_t VolumeSerialC() {
  const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS);
  DWORD serial = 0;
  if (!GetVolumeInformationA("c:\\", nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) serial = 0;
  SetErrorMode(previous);
  return serial;
}

std::string LanguageName() {
  char buf[51] = {};
  DWORD n = VerLanguageNameA(GetSystemDefaultLangID(), buf, 50);
  return n > 0 ? CutAtNul(buf, sizeof buf) : std::string();
}

// The upper 32 bits of kernel32.dll's product version (0 when unreadable).
uint32_t Kernel32ProductVersionHigh() {
  char path[MAX_PATH + 1] = {};
  UINT n = GetSystemDirectoryA(path, MAX_PATH - 14);
  if (n == 0) return 0;
  std::string file = std::string(path, n) + "\\kernel32.dll";
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(file.c_str(), &handle);
  if (size == 0) return 0;
  std::string data(size, '\0');
  if (!GetFileVersionInfoA(file.c_str(), 0, size, data.data())) return 0;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT len = 0;
  if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &len) || !info) return 0;
  return info->dwProductVersionMS;
}

}  // namespace

OsVersion ReadOsVersion() {
  OsVersion v{};
  OSVERSIONINFOEXA ex{};
  ex.dwOSVersionInfoSize = sizeof ex;
  if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&ex))) {
    // Systems without the extended record answer the plain one.
    ZeroMemory(&ex, sizeof ex);
    ex.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&ex))) return v;
  }
  v.platformId = ex.dwPlatformId;
  v.major = ex.dwMajorVersion;
  v.minor = ex.dwMinorVersion;
  v.build = ex.dwBuildNumber;
  v.service = CutAtNul(ex.szCSDVersion, sizeof ex.szCSDVersion);
  v.spMajor = ex.wServicePackMajor;
  v.spMinor = ex.wServicePackMinor;
  v.suiteMask = ex.wSuiteMask;
  v.productType = ex.wProductType;
  return v;
}

bool IsWindows98() { return IsWindows98(ReadOsVersion()); }

void SetPredefinedVariables(MoviePlayer& player) {
  const OsVersion os = ReadOsVersion();
  // kernel32's version only matters on the Windows 95 family.
  const uint32_t kernelHigh = os.platformId == 1 ? Kernel32ProductVersionHigh() : 0;
  const char* ownerKey =
      os.platformId == 2 ? "Software\\Microsoft\\Windows NT\\CurrentVersion" : "Software\\Microsoft\\Windows\\CurrentVersion";
  const std::string appdir = CurrentFolder();

  const std::string values[21] = {
      appdir,
      RegistryText("Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir"),
      WindowsFolder(),
      SystemFolder(),
      TempFolderWithoutBackslash(TempPath()),
      ShellFolder(CSIDL_DESKTOP),
      ShellFolder(CSIDL_PERSONAL),
      ShellFolder(CSIDL_FAVORITES),
      ShellFolder(CSIDL_STARTUP),
      ShellFolder(CSIDL_RECENT),
      ShellFolder(CSIDL_FONTS),
      ShellFolder(CSIDL_HISTORY),
      ComputerName(),
      RegistryText(ownerKey, "RegisteredOrganization"),
      RegistryText(ownerKey, "RegisteredOwner"),
      WindowsVersionName(os, kernelHigh),
      ShellFolder(CSIDL_PROGRAMS),
      VolumeSerialText(VolumeSerialC()),
      LanguageName(),
      DetailedWindowsName(os),
      os.service,
  };
  for (int i = 0; i < 21; ++i) player.SetVariable(vcl::Widen(kPredefinedVariableNames[i]), vcl::Widen(values[i]));
  player.SetBase(vcl::Widen(BaseUrlForFolder(appdir)));
}

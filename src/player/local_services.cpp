#include "player/local_services.h"

#include <shellapi.h>
#include <shlobj.h>

#include "avm1/loading.h"
#include "framework/text.h"
#include "local_path.h"

namespace vlm::player {

namespace {

std::string Utf8(const std::wstring& s) { return vcl::Narrow(s, CP_UTF8); }
std::wstring FromUtf8(const std::string& s) { return vcl::Widen(s, CP_UTF8); }

std::wstring ProgramPath() {
  wchar_t buf[MAX_PATH * 2];
  DWORD n = GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(std::size(buf)));
  return n > 0 && n < std::size(buf) ? std::wstring(buf, n) : std::wstring();
}

std::optional<std::string> ReadWhole(const std::wstring& path) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return std::nullopt;
  LARGE_INTEGER size{};
  std::optional<std::string> out;
  // Files a movie loads are small; anything past 256 MB is not read.
  if (GetFileSizeEx(f, &size) && size.QuadPart <= (256LL << 20)) {
    std::string data(static_cast<size_t>(size.QuadPart), '\0');
    DWORD got = 0;
    if (data.empty() || (ReadFile(f, data.data(), static_cast<DWORD>(data.size()), &got, nullptr) && got == data.size()))
      out = std::move(data);
  }
  CloseHandle(f);
  return out;
}

}  // namespace

std::wstring LocalFiles::BaseFolder(const std::wstring& base) {
  std::wstring folder = base;
  if (folder.empty()) {
    folder = ProgramPath();
    const size_t slash = folder.find_last_of(L"\\/");
    folder = slash == std::wstring::npos ? L"." : folder.substr(0, slash);
  } else if (_wcsnicmp(folder.c_str(), L"file:///", 8) == 0) {
    folder = folder.substr(8);
  }
  for (auto& c : folder)
    if (c == L'/') c = L'\\';
  while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
  return folder;
}

std::wstring LocalFiles::StoreFolder() {
  wchar_t appData[MAX_PATH];
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData))) return L"";
  std::wstring name = ProgramPath();
  const size_t slash = name.find_last_of(L"\\/");
  if (slash != std::wstring::npos) name = name.substr(slash + 1);
  const size_t dot = name.find_last_of(L'.');
  if (dot != std::wstring::npos && dot > 0) name = name.substr(0, dot);
  if (name.empty()) return L"";
  return std::wstring(appData) + L"\\" + name;
}

std::optional<std::string> LocalFiles::Read(const std::string& url) {
  auto path = engine::ResolveUnderBase(Utf8(BaseFolder(base_())), url);
  if (!path) return std::nullopt;
  return ReadWhole(FromUtf8(*path));
}

std::optional<std::string> LocalFiles::LoadLocal(const std::string& name) {
  const std::wstring folder = StoreFolder();
  if (folder.empty()) return std::nullopt;
  return ReadWhole(folder + L"\\" + FromUtf8(name) + L".sol");
}

bool LocalFiles::SaveLocal(const std::string& name, const std::string& data) {
  const std::wstring folder = StoreFolder();
  if (folder.empty()) return false;
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring target = folder + L"\\" + FromUtf8(name) + L".sol";
  const std::wstring temp = target + L".tmp";
  HANDLE f = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(f, data.data(), static_cast<DWORD>(data.size()), &written, nullptr) &&
                  written == data.size() && FlushFileBuffers(f);
  CloseHandle(f);
  if (ok && MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  DeleteFileW(temp.c_str());
  return false;
}

bool ShellUrls::Open(const std::string& url, const std::string& target) {
  if (!avm1::IsOpenableUrl(url)) return false;
  if (opened_) opened_(url);
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", FromUtf8(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;
}

}  // namespace vlm::player

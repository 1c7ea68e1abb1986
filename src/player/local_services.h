#pragma once
// The machine's files and browser for the movie (Win32): files next to the
// program's Base folder and below, shared objects under the user's
// application data, and web and mail addresses opened by the shell.
#include <windows.h>

#include <functional>
#include <string>

#include "host.h"

namespace vlm::player {

// Reads files relative to a base folder and keeps shared objects as
// %APPDATA%\<program name>\<name>.sol.
class LocalFiles : public engine::FileService {
 public:
  // base(): the player's Base as set (a folder or a file: URL; empty: the
  // program's own folder).
  explicit LocalFiles(std::function<std::wstring()> base) : base_(std::move(base)) {}
  std::optional<std::string> Read(const std::string& url) override;
  std::optional<std::string> LoadLocal(const std::string& name) override;
  // Written to a temporary file beside the store, then moved over it, so a
  // crash never leaves a half-written store.
  bool SaveLocal(const std::string& name, const std::string& data) override;

  // The folder files are read from, for a Base as the settings give it.
  static std::wstring BaseFolder(const std::wstring& base);
  // %APPDATA%\<program name> (the program's file name without extension).
  static std::wstring StoreFolder();

 private:
  std::function<std::wstring()> base_;
};

// http:, https: and mailto: go to the user's default program
// (ShellExecuteW); anything else is refused. `opened` hears each URL first.
class ShellUrls : public engine::UrlService {
 public:
  explicit ShellUrls(std::function<void(const std::string&)> opened) : opened_(std::move(opened)) {}
  bool Open(const std::string& url, const std::string& target) override;

 private:
  std::function<void(const std::string&)> opened_;
};

}  // namespace vlm::player

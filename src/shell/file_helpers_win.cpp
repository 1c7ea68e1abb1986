#include "shell/file_helpers.h"

#include <windows.h>

#include "framework/errors.h"
#include "shell/movie_header.h"
#include "shell/settings_record.h"

using vcl::EFCreateError;
using vcl::EFOpenError;
using vcl::EReadError;
using vcl::EResNotFound;
using vcl::EWriteError;

namespace {

// Closes a file handle on every path out of a helper.
class FileHandle {
 public:
  explicit FileHandle(HANDLE h) : h_(h) {}
  ~FileHandle() {
    if (valid()) CloseHandle(h_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

HANDLE CreateExclusive(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

HANDLE OpenDenyWrite(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

// Writes all bytes; false when the system takes fewer (a full disk).
bool WriteAll(HANDLE h, const char* data, size_t size) {
  while (size > 0) {
    DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(h, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

// Reads exactly `size` bytes or fails.
bool ReadAll(HANDLE h, char* data, size_t size) {
  while (size > 0) {
    DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!ReadFile(h, data, chunk, &got, nullptr) || got == 0) return false;
    data += got;
    size -= got;
  }
  return true;
}

}  // namespace

std::string GetTempFolder() {
  char buf[256] = {};
  DWORD n = GetTempPathA(255, buf);
  if (n > 255) {
    // A temporary folder longer than the usual buffer: ask again with room
    // for it rather than use a truncated or undefined text.
    std::string big(n + 1, '\0');
    DWORD m = GetTempPathA(n + 1, big.data());
    if (m > 0 && m <= n) {
      big.resize(m);
      return big;
    }
    return std::string();
  }
  return std::string(buf, strnlen(buf, sizeof buf));
}

bool PathExists(const std::string& path) {
  const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS);
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(path.c_str(), &data);
  const bool found = find != INVALID_HANDLE_VALUE;
  if (found) FindClose(find);
  SetErrorMode(previous);
  return found;
}

std::string MakeUniqueFileName(const std::string& prefix, const std::string& ext) {
  return MakeUniqueFileName(prefix, ext, [](const std::string& p) { return PathExists(p); });
}

void SaveResourceToFile(const std::string& name, const std::string& path) {
  HMODULE self = GetModuleHandleA(nullptr);
  HRSRC res = FindResourceA(self, name.c_str(), "RT_RCDATA");
  if (!res) throw EResNotFound(name);
  HGLOBAL loaded = LoadResource(self, res);
  const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  if (!bytes) throw EResNotFound(name);
  const DWORD size = SizeofResource(self, res);

  FileHandle file(CreateExclusive(path));
  if (!file.valid()) throw EFCreateError(path);
  if (!WriteAll(file.get(), bytes, size)) throw EWriteError();
}

std::string ReadFileToString(const std::string& path) {
  FileHandle file(OpenDenyWrite(path));
  if (!file.valid()) throw EFOpenError(path);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > 0x7FFFFFFF) throw EReadError();
  std::string data(static_cast<size_t>(size.QuadPart), '\0');
  if (!ReadAll(file.get(), data.data(), data.size())) throw EReadError();
  return data;
}

void WriteStringToFile(const std::string& path, const std::string& data) {
  FileHandle file(CreateExclusive(path));
  if (!file.valid()) throw EFCreateError(path);
  if (!WriteAll(file.get(), data.data(), data.size())) throw EWriteError();
}

std::string ReadMovieHeader(const std::string& path) {
  FileHandle file(OpenDenyWrite(path));
  if (!file.valid()) throw EFOpenError(path);
  char signature[3] = {};
  DWORD got = 0;
  const bool compressed = ReadFile(file.get(), signature, 3, &got, nullptr) && got == 3 &&
                          signature[0] == 'C' && signature[1] == 'W' && signature[2] == 'S';
  if (SetFilePointer(file.get(), static_cast<LONG>(kMovieHeaderOffset), nullptr, FILE_BEGIN) ==
      INVALID_SET_FILE_POINTER)
    throw EReadError();
  if (!compressed) {
    std::string header(kMovieHeaderSize, '\0');
    if (!ReadAll(file.get(), header.data(), header.size())) throw EReadError();
    return header;
  }
  // The rectangle sits at the very start of the zlib stream; a few hundred
  // compressed bytes always hold it, so reading a bounded prefix is enough.
  std::string packed(64 * 1024, '\0');
  DWORD n = 0;
  if (!ReadFile(file.get(), packed.data(), static_cast<DWORD>(packed.size()), &n, nullptr)) throw EReadError();
  packed.resize(n);
  std::string header;
  if (!InflateMoviePrefix(packed, kMovieHeaderSize, header)) throw EReadError();
  return header;
}

std::string UniqueMovieFileName() {
  return FileNameNoExt(MakeUniqueFileName(GetTempFolder() + "rf", "swf")) + ".swf";
}

MovieFrameSize ExtractMovie(const std::string& fileName) {
  SaveResourceToFile("FLASHRES", GetTempFolder() + fileName);
  const std::string header = ReadMovieHeader(GetTempFolder() + fileName);
  return MovieFrameSize{MovieFrameWidth(header), MovieFrameHeight(header)};
}

std::vector<std::string> LoadSettingsLines() {
  const std::string path = GetTempFolder() + "runpack.ini";
  SaveResourceToFile("INIRES", path);
  const std::string text = ReadFileToString(path);
  std::vector<std::string> lines = SplitSettingsLines(text);
  DeleteFileA(path.c_str());
  return lines;
}

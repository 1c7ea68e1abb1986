// Checks the payload and file helpers on a real file system: run under Wine
// after vlmpack has given this program a "FLASHRES" resource.
//
//   payload_check.exe WIDTH HEIGHT
//
// WIDTH and HEIGHT are the frame size of the packed movie. Prints one line
// per check and a closing "N passed, M failed"; exit code 1 on any failure.
#include <windows.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "framework/errors.h"
#include "shell/file_helpers.h"
#include "shell/movie_header.h"

namespace {

int passed = 0;
int failed = 0;

void Check(bool ok, const std::string& what, const std::string& detail = "") {
  if (ok) {
    ++passed;
    std::printf("ok - %s\n", what.c_str());
  } else {
    ++failed;
    std::printf("FAIL - %s%s%s\n", what.c_str(), detail.empty() ? "" : ": ", detail.c_str());
  }
}

// Runs fn and returns the error text it raised, or "" when it raised none.
std::string ErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const vcl::Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return std::string("unexpected error: ") + e.what();
  }
  return "";
}

void ExpectError(const std::string& what, const std::function<void()>& fn, const std::string& expected) {
  const std::string got = ErrorOf(fn);
  Check(got == expected, what, "expected \"" + expected + "\", got \"" + got + "\"");
}

std::string ResourceBytes(const char* name) {
  HRSRC res = FindResourceA(nullptr, name, "RT_RCDATA");
  if (!res) return "";
  HGLOBAL h = LoadResource(nullptr, res);
  return std::string(static_cast<const char*>(LockResource(h)), SizeofResource(nullptr, res));
}

void RemoveTree(const std::string& path) {
  if (!RemoveDirectoryA(path.c_str())) DeleteFileA(path.c_str());
}

void CleanTemp() {
  const std::string tmp = GetTempFolder();
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((tmp + "rf*.swf").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do RemoveTree(tmp + fd.cFileName);
  while (FindNextFileA(h, &fd));
  FindClose(h);
}

std::string Rect550x400() { return std::string("\x78\x00\x05\x5F\x00\x00\x0F\xA0\x00", 9); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: payload_check WIDTH HEIGHT\n");
    return 2;
  }
  const int width = std::atoi(argv[1]);
  const int height = std::atoi(argv[2]);
  const std::string tmp = GetTempFolder();

  Check(!tmp.empty() && tmp.back() == '\\', "temporary folder ends in a backslash", tmp);
  Check(PathExists(tmp.substr(0, tmp.size() - 1)), "temporary folder exists", tmp);

  // UniqueMovieFileName picks the first free rf*.swf; a folder counts as taken.
  CleanTemp();
  WriteStringToFile(tmp + "rf.swf", "x");
  CreateDirectoryA((tmp + "rf1.swf").c_str(), nullptr);
  Check(PathExists(tmp + "rf1.swf"), "a folder counts as present");
  Check(!PathExists(tmp + "rf2.swf"), "a missing name is absent");
  std::string movieName;
  MovieFrameSize frame;
  {
    const std::string err = ErrorOf([&] {
      movieName = UniqueMovieFileName();
      frame = ExtractMovie(movieName);
    });
    Check(err.empty(), "ExtractMovie succeeds", err);
  }
  Check(movieName == "rf2.swf", "movie written as rf2.swf", movieName);
  Check(frame.width == width && frame.height == height, "frame size read from the extracted movie",
        std::to_string(frame.width) + "x" + std::to_string(frame.height));
  Check(ReadFileToString(tmp + "rf2.swf") == ResourceBytes("FLASHRES"), "extracted bytes equal the resource");
  CleanTemp();

  // Resource and create failures carry the texts users see.
  const std::string missingTarget = tmp + "vlm_missing_res.bin";
  DeleteFileA(missingTarget.c_str());
  ExpectError("missing resource", [&] { SaveResourceToFile("NO_SUCH_RES", missingTarget); },
              "Resource NO_SUCH_RES not found");
  Check(!PathExists(missingTarget), "no file left for a missing resource");
  const std::string noFolder = tmp + "vlm_no_such_folder\\x.swf";
  ExpectError("create in a missing folder", [&] { SaveResourceToFile("FLASHRES", noFolder); },
              "Cannot create file " + noFolder);
  ExpectError("read a missing file", [&] { ReadFileToString(tmp + "vlm_nothing.txt"); },
              "Cannot open file " + tmp + "vlm_nothing.txt");
  ExpectError("write into a missing folder", [&] { WriteStringToFile(noFolder, "a"); }, "Cannot create file " + noFolder);

  // Byte strings travel unchanged; an empty string makes an empty file.
  const std::string bytesPath = tmp + "vlm_bytes.bin";
  const std::string bytes("a\r\nb\rc\n\0\xff\x80 end", 14);
  WriteStringToFile(bytesPath, bytes);
  Check(ReadFileToString(bytesPath) == bytes, "bytes round-trip unchanged");
  WriteStringToFile(bytesPath, "");
  Check(PathExists(bytesPath) && ReadFileToString(bytesPath).empty(), "empty data leaves an empty file");

  // Sharing: a reader lets others read but not write; a writer shares nothing.
  WriteStringToFile(bytesPath, "shared");
  {
    HANDLE reader = CreateFileA(bytesPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    Check(ReadFileToString(bytesPath) == "shared", "read while another reader holds the file");
    ExpectError("write while another reader holds the file", [&] { WriteStringToFile(bytesPath, "x"); },
                "Cannot create file " + bytesPath);
    ExpectError("save a resource over a file held open", [&] { SaveResourceToFile("FLASHRES", bytesPath); },
                "Cannot create file " + bytesPath);
    CloseHandle(reader);
  }
  {
    HANDLE writer = CreateFileA(bytesPath.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    ExpectError("read denies writers", [&] { ReadFileToString(bytesPath); }, "Cannot open file " + bytesPath);
    ExpectError("header probe denies writers", [&] { ReadMovieHeader(bytesPath); }, "Cannot open file " + bytesPath);
    CloseHandle(writer);
  }
  {
    // While ReadFileToString's own handle is open nobody may write; check the
    // mode it opens with by holding a handle of the same kind.
    HANDLE exclusive = CreateFileA(bytesPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ExpectError("no read of a file held without sharing", [&] { ReadFileToString(bytesPath); },
                "Cannot open file " + bytesPath);
    CloseHandle(exclusive);
  }
  DeleteFileA(bytesPath.c_str());

  // Header probe: 17 bytes from offset 8; a 24-byte file is too short.
  const std::string probe = tmp + "vlm_probe.swf";
  std::string movie = std::string("FWS\x08\x19\x00\x00\x00", 8) + Rect550x400();
  movie.resize(25, '\0');
  WriteStringToFile(probe, movie);
  {
    std::string header;
    const std::string err = ErrorOf([&] { header = ReadMovieHeader(probe); });
    Check(err.empty() && header.size() == 17 && MovieFrameWidth(header) == 550 && MovieFrameHeight(header) == 400,
          "25-byte movie is probed", err);
  }
  WriteStringToFile(probe, movie.substr(0, 24));
  ExpectError("24-byte movie", [&] { ReadMovieHeader(probe); }, "Stream read error");

  // A compressed movie yields its real frame size.
  std::string body = Rect550x400() + std::string("\x00\x18\x01\x00", 4) + std::string(200, '\0');
  uLongf len = compressBound(body.size());
  std::string packed(len, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &len, reinterpret_cast<const Bytef*>(body.data()), body.size());
  packed.resize(len);
  WriteStringToFile(probe, std::string("CWS\x08\x00\x01\x00\x00", 8) + packed);
  {
    std::string header;
    const std::string err = ErrorOf([&] { header = ReadMovieHeader(probe); });
    Check(err.empty() && MovieFrameWidth(header) == 550 && MovieFrameHeight(header) == 400,
          "compressed movie gives its real frame size", err);
  }
  WriteStringToFile(probe, std::string("CWS\x08\x00\x01\x00\x00", 8) + "garbage, not zlib");
  ExpectError("corrupt compressed movie", [&] { ReadMovieHeader(probe); }, "Stream read error");
  DeleteFileA(probe.c_str());

  std::printf("%d passed, %d failed\n", passed, failed);
  return failed ? 1 : 0;
}

// swfasm: builds a .swf movie from its text description.
//
//   swfasm [-o OUT] INPUT
//
// Errors in the source are printed as "file:line: message" and exit 1; bad
// command lines exit 2. The output is written to a temporary file beside the
// target and renamed into place, so a failed run never leaves a partial movie.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "assembler.h"

namespace {

constexpr const char* kVersion = "swfasm 1.0";

constexpr const char* kUsage =
    "usage: swfasm [-o OUT] INPUT\n"
    "Builds a SWF movie from a text description (see docs/swfasm.md).\n"
    "\n"
    "  INPUT        source file, or - for standard input\n"
    "  -o OUT       output file (- for standard output); default: INPUT with\n"
    "               its extension replaced by .swf (required with stdin input)\n"
    "  -h, --help   show this help\n"
    "  --version    show the version\n";

int UsageError(const std::string& message) {
  std::cerr << "swfasm: " << message << "\nusage: swfasm [-o OUT] INPUT (swfasm --help for more)\n";
  return 2;
}

bool ReadAll(std::FILE* f, std::string& out) {
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  return !std::ferror(f);
}

std::string DefaultOutput(const std::string& input) {
  size_t slash = input.find_last_of('/');
  size_t dot = input.find_last_of('.');
  std::string stem = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                         ? input.substr(0, dot)
                         : input;
  return stem + ".swf";
}

bool WriteAll(std::FILE* f, const swfasm::Bytes& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

// Writes to OUT.tmp.PID and renames it over OUT.
bool WriteFileAtomically(const std::string& path, const swfasm::Bytes& bytes, std::string& error) {
  std::string temp = path + ".tmp." + std::to_string(getpid());
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    error = "cannot create " + temp + ": " + std::strerror(errno);
    return false;
  }
  bool ok = WriteAll(f, bytes);
  int savedErrno = errno;
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    savedErrno = errno;
  }
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    savedErrno = errno;
  }
  if (!ok) {
    error = "cannot write " + path + ": " + std::strerror(savedErrno);
    std::remove(temp.c_str());
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, output;
  bool haveInput = false, haveOutput = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--version") {
      std::cout << kVersion << "\n";
      return 0;
    }
    if (arg == "-o") {
      if (i + 1 >= argc) return UsageError("-o needs a file name");
      if (haveOutput) return UsageError("-o given more than once");
      output = argv[++i];
      haveOutput = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("unknown option " + arg);
    } else {
      if (haveInput) return UsageError("only one input file may be given");
      input = arg;
      haveInput = true;
    }
  }
  if (!haveInput) return UsageError("no input file");
  bool fromStdin = input == "-";
  if (!haveOutput) {
    if (fromStdin) return UsageError("-o is required when reading standard input");
    output = DefaultOutput(input);
  }
  if (!fromStdin && output == input) return UsageError("output would overwrite the input " + input);

  std::string text;
  std::string displayName = fromStdin ? "<stdin>" : input;
  if (fromStdin) {
    if (!ReadAll(stdin, text)) {
      std::cerr << "swfasm: cannot read standard input\n";
      return 1;
    }
  } else {
    std::FILE* f = std::fopen(input.c_str(), "rb");
    if (!f) {
      std::cerr << "swfasm: cannot open " << input << ": " << std::strerror(errno) << "\n";
      return 1;
    }
    bool ok = ReadAll(f, text);
    std::fclose(f);
    if (!ok) {
      std::cerr << "swfasm: cannot read " << input << "\n";
      return 1;
    }
  }

  swfasm::Bytes movie;
  try {
    movie = swfasm::Assemble(text);
  } catch (const swfasm::SourceError& e) {
    std::cerr << displayName << ":" << e.Line() << ": " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << displayName << ": " << e.what() << "\n";
    return 1;
  }

  if (output == "-") {
    if (!WriteAll(stdout, movie) || std::fflush(stdout) != 0) {
      std::cerr << "swfasm: cannot write standard output\n";
      return 1;
    }
    return 0;
  }
  std::string error;
  if (!WriteFileAtomically(output, movie, error)) {
    std::cerr << "swfasm: " << error << "\n";
    return 1;
  }
  return 0;
}

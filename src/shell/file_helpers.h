#pragma once
// File and resource helpers shared by the whole program. File contents are
// byte strings: no code-page or line-end conversion. Failures raise the
// errors of framework/errors.h with the texts users see.
#include <cstdint>
#include <string>
#include <vector>

#include "shell/file_names.h"

// The system's temporary folder, ending in a backslash. Asked afresh on each
// call.
std::string GetTempFolder();
// True when a file or a folder of that name exists.
bool PathExists(const std::string& path);
// A path named prefix.ext, prefix1.ext, prefix2.ext, ... that names nothing yet.
std::string MakeUniqueFileName(const std::string& prefix, const std::string& ext);
// Writes the resource `name` of type "RT_RCDATA" from our own executable to
// `path` (replaced if present, not shared while open).
void SaveResourceToFile(const std::string& name, const std::string& path);
// The whole file; others may read it meanwhile but not write.
std::string ReadFileToString(const std::string& path);
// Replaces `path` with `data` (not shared while open).
void WriteStringToFile(const std::string& path, const std::string& data);
// The 17 bytes of the frame rectangle from offset 8 of a movie file. For a
// compressed movie (signature "CWS") the rectangle is read after inflating.
std::string ReadMovieHeader(const std::string& path);
// The movie copy's name without folder: the first free rf.swf, rf1.swf, ...
// in the temporary folder.
std::string UniqueMovieFileName();
// The movie's frame size in pixels.
struct MovieFrameSize {
  int32_t width = 0;
  int32_t height = 0;
};
// Writes the movie resource "FLASHRES" to GetTempFolder() + fileName and reads
// the frame size from that copy.
MovieFrameSize ExtractMovie(const std::string& fileName);

// The settings record, read afresh: resource INIRES written to
// GetTempFolder() + "runpack.ini", read back, split into lines, deleted.
// Errors propagate; the file stays behind when reading fails.
std::vector<std::string> LoadSettingsLines();

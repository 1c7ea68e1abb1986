#pragma once
// File and resource helpers shared by the whole program. File contents are
// byte strings: no code-page or line-end conversion. Failures raise the
// errors of framework/errors.h with the texts users see.
#include <string>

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
// Writes the movie resource "FLASHRES" to a unique rf*.swf in the temporary
// folder and reads its frame size: sets MovieFileName, MovieWidth, MovieHeight.
void ExtractMovie();

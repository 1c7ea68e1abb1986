#pragma once
// Text as movies store it: Windows-1252 in movies of version 5 and older (the
// authoring tool wrote the system's ANSI text), UTF-8 from version 6. The
// engine holds all text as UTF-8; every string read from a movie, in tags or
// in action code, passes through MovieTextToUtf8 once, where it is read.
#include <string>

namespace vlm::swf {

std::string MovieTextToUtf8(int version, const std::string& raw);

// Windows-1252 bytes as UTF-8; the five unassigned bytes map to the C1
// controls of the same value.
std::string Cp1252ToUtf8(const std::string& s);

}  // namespace vlm::swf

#pragma once
// The player's debug log. When the environment variable VELMORA_TRACE names a
// file, every trace() line and every FSCommand the movie sends is appended to
// it, one line each, UTF-8:
//
//   <ms>\ttrace\t<text>
//   <ms>\tfscommand\t<command>\t<args>
//   <ms>\terror\t<text>          (a movie that cannot be played)
//   <ms>\twarning\t<text>        (content the engine skipped)
//   <ms>\tproperty\t<name>\t<value>   (a property the host wrote: Movie,
//                                    WMode, Quality2, Menu, Base, ScaleMode,
//                                    BGColor, Loop; booleans as true/false)
//
// <ms> is the time since the process started, in milliseconds with one
// decimal. Within the fields a backslash is written as \\, a tab as \t, a line
// feed as \n and a carriage return as \r, so every entry stays on one line.
#include <string>

std::string EscapeTraceField(const std::string& text);
std::string FormatTraceEntry(double ms, const std::string& kind, const std::string& a,
                             const std::string* b = nullptr);

#include "player/trace_log.h"

#include <cstdio>

std::string EscapeTraceField(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string FormatTraceEntry(double ms, const std::string& kind, const std::string& a, const std::string* b) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%.1f", ms);
  std::string line = std::string(stamp) + "\t" + kind + "\t" + EscapeTraceField(a);
  if (b) line += "\t" + EscapeTraceField(*b);
  return line + "\n";
}

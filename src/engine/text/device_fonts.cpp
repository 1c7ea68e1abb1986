/*
 * Maps a device font name, compared without regard to case, to serif or monospace when it is one
 * of a few known names, and to sans serif otherwise.
 */
#include "text/device_fonts.h"

#include <cctype>

namespace vlm::text {

Family DeviceFamily(const std::string& name) {
  std::string n;
  for (char c : name) n.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  if (n == "_serif" || n == "times new roman" || n == "times" || n == "serif" || n == "georgia") return Family::Serif;
  if (n == "_typewriter" || n == "courier new" || n == "courier" || n == "monospace" || n == "lucida console")
    return Family::Mono;
  return Family::Sans;
}

}  // namespace vlm::text

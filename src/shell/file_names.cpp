#include "shell/file_names.h"

std::string FileNameNoExt(const std::string& path) {
  const size_t sep = path.find_last_of("\\:");
  std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

std::string MakeUniqueFileName(const std::string& prefix, const std::string& ext,
                               const std::function<bool(const std::string&)>& exists) {
  std::string candidate = prefix + "." + ext;
  for (unsigned long n = 1; exists(candidate); ++n) candidate = prefix + std::to_string(n) + "." + ext;
  return candidate;
}

#pragma once
// Which file a movie may read when it names a path or URL: the hosts share
// this rule (docs/host-services.md).
#include <optional>
#include <string>

namespace vlm::engine {

// The file `url` names under `base` (a folder, with '/' or '\' separators):
// a relative path, or a file: URL or absolute path that lies inside base.
// A query or fragment is dropped; file: URLs are percent-decoded. Nullopt
// for other URL schemes (the network), for a path that leaves base (".."
// above it, another folder or drive) and for an empty name. The result is
// base joined with the path, with base's separator.
std::optional<std::string> ResolveUnderBase(const std::string& base, const std::string& url);

}  // namespace vlm::engine

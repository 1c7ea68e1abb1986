#pragma once
// Name rules of the temporary files, kept apart from the file system so they
// can be checked natively.
#include <functional>
#include <string>

// The last name component (after the last "\" or ":"), cut at its last "."
// when it has one: rf1.swf -> rf1, a.b.swf -> a.b, rf -> rf.
std::string FileNameNoExt(const std::string& path);

// prefix + "." + ext, or the first of prefix + "1." + ext, prefix + "2." + ext,
// ... for which `exists` is false. Nothing is created or reserved.
std::string MakeUniqueFileName(const std::string& prefix, const std::string& ext,
                               const std::function<bool(const std::string&)>& exists);

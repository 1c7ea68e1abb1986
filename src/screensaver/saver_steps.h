#pragma once
// What the About dialog and the preview window decide, kept apart from Win32
// so the order of the resource steps, their fallbacks and the file clean-up
// can be checked natively. The Win32 forms supply the file system and the
// controls through the two small interfaces below.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The temporary folder and the program's resources, as the screen-saver
// windows use them.
class SaverFiles {
 public:
  virtual ~SaverFiles() = default;
  // Full path of the temporary copy with extension `ext` (no dot).
  virtual std::string TempPath(const std::string& ext) = 0;
  // Writes resource `name` to `path`; raises a vcl::Exception on failure.
  virtual void SaveResource(const std::string& name, const std::string& path) = 0;
  // Deletes `path`; a failure is ignored.
  virtual void RemoveFile(const std::string& path) = 0;
};

// Name of the temporary copy in `tempFolder` (which ends in a backslash):
// the name the movie copy would get (the first free rf.swf, rf1.swf, ...)
// with the extension `ext` in place of swf. `exists` tells whether a path
// names a file or folder.
std::string SaverTempFileName(const std::string& tempFolder, const std::string& ext,
                              const std::function<bool(const std::string&)>& exists);

// The About dialog's optional content. Each load raises a vcl::Exception when
// the file cannot be used.
class AboutContent {
 public:
  virtual ~AboutContent() = default;
  virtual void LoadPicture(const std::string& bmpPath) = 0;
  virtual void LoadText(const std::string& txtPath) = 0;
};

// The picture from ABOUT_BMP, then the text from ABOUT_TXT, each through a
// temporary file deleted right after its use whatever happened. Any failure
// ends both steps silently: what was replaced stays replaced, the rest keeps
// its stored content (so without ABOUT_BMP the text is not tried either).
void LoadAboutResources(SaverFiles& files, AboutContent& content);

// The preview movie: ABOUT_SWF written to the temporary .swf copy, or
// FLASHRES when that fails; `setMovie` gets the copy's path, which is deleted
// right after. A failure of the fallback write is passed on.
void LoadPreviewMovie(SaverFiles& files, const std::function<void(const std::string&)>& setMovie);

// The window handle given after /P: the second argument as an integer
// ("'%s' is not a valid integer value" when missing or not a number).
int32_t PreviewParentHandle(const std::vector<std::string>& arguments);

struct PreviewBounds {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const PreviewBounds&) const = default;
};
// Where the player goes inside the preview area whose client rectangle is
// given: filling it, except on Windows 98, where the player keeps its
// designed place and size (nullopt: leave it as it is).
std::optional<PreviewBounds> PreviewPlayerBounds(bool windows98, int clientLeft, int clientTop, int clientRight,
                                                 int clientBottom);

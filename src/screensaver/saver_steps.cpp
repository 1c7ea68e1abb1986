#include "screensaver/saver_steps.h"

#include "framework/errors.h"
#include "shell/file_names.h"
#include "shell/settings_record.h"

std::string SaverTempFileName(const std::string& tempFolder, const std::string& ext,
                              const std::function<bool(const std::string&)>& exists) {
  return FileNameNoExt(MakeUniqueFileName(tempFolder + "rf", "swf", exists)) + "." + ext;
}

namespace {

// Resource `name` to a fresh temporary file, `use` on it, then the file
// deleted whether or not `use` worked.
template <class Use>
void WithResourceFile(SaverFiles& files, const char* name, const char* ext, Use&& use) {
  const std::string path = files.TempPath(ext);
  try {
    files.SaveResource(name, path);
    use(path);
  } catch (...) {
    files.RemoveFile(path);
    throw;
  }
  files.RemoveFile(path);
}

}  // namespace

void LoadAboutResources(SaverFiles& files, AboutContent& content) {
  try {
    WithResourceFile(files, "ABOUT_BMP", "bmp", [&](const std::string& path) { content.LoadPicture(path); });
    WithResourceFile(files, "ABOUT_TXT", "txt", [&](const std::string& path) { content.LoadText(path); });
  } catch (const vcl::Exception&) {
    // Optional content: the stored picture and text stay.
  }
}

void LoadPreviewMovie(SaverFiles& files, const std::function<void(const std::string&)>& setMovie) {
  const std::string path = files.TempPath("swf");
  try {
    files.SaveResource("ABOUT_SWF", path);
  } catch (const vcl::Exception&) {
    files.SaveResource("FLASHRES", path);
  }
  setMovie(path);
  files.RemoveFile(path);
}

int32_t PreviewParentHandle(const std::vector<std::string>& arguments) {
  return StrToInt(arguments.size() > 1 ? arguments[1] : std::string());
}

std::optional<PreviewBounds> PreviewPlayerBounds(bool windows98, int clientLeft, int clientTop, int clientRight,
                                                 int clientBottom) {
  if (windows98) return std::nullopt;
  return PreviewBounds{0, 0, clientRight - clientLeft, clientBottom - clientTop};
}

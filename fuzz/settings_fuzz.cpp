// Feeds arbitrary text to the settings record: split, walk every line against
// a target that records nothing, and the number and colour conversions. Only
// the conversion error may come out.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/errors.h"
#include "shell/settings_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = SplitSettingsLines(text);
  SettingsValues values;
  NullSettingsTarget target;
  try {
    WalkSettings(lines, values, target, 550, 400);
  } catch (const vcl::EConvertError&) {
  }
  (void)PopupStyleFromLines(lines);
  (void)ClosingRuleFromLines(lines);
  for (const std::string& line : lines) {
    try {
      (void)StrToInt(line);
    } catch (const vcl::EConvertError&) {
    }
    try {
      (void)SettingsColor(line);
    } catch (const vcl::EConvertError&) {
    }
  }
  return 0;
}

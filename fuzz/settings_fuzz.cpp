// Feeds arbitrary text to the settings record: split, walk every line against
// a target that records nothing, and the number and colour conversions. Only
// the conversion error may come out.
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/errors.h"
#include "shell/settings_record.h"

namespace {
class NullTarget : public SettingsTarget {
 public:
  void SwitchToSixteenBitsIfThirtyTwo() override {}
  void SetTransparentColorOn() override {}
  void SetPlayerWMode(const std::string&) override {}
  void SetBorderStyle(FrameStyle) override {}
  void SetCaption(const std::string&) override {}
  void SetExitCaption(const std::string&) override {}
  void SetApplicationTitle(const std::string&) override {}
  void SetStayOnTop() override {}
  void SetClientWidth(int32_t) override {}
  void SetClientHeight(int32_t) override {}
  void SetLeft(int32_t) override {}
  void EnableTimer2() override {}
  void SetHeight(int32_t) override {}
  void SetWidth(int32_t) override {}
  void SetPositionScreenCenter() override {}
  void SetPlayerQuality(const std::string&) override {}
  void SetPlayerMenu(bool) override {}
  void SetAlphaBlend(bool, int32_t) override {}
  void SetPlayerBase(const std::string&) override {}
  void SetPlayerScaleMode(int32_t) override {}
  void SetPanelColor(uint32_t) override {}
  void SetPlayerBGColor(const std::string&) override {}
  void SetTransparentColorValue(uint32_t) override {}
  void SetTrayIcon(bool) override {}
  void RemoveTaskbarButton() override {}
  void SetPlayerLoop(bool) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = SplitSettingsLines(text);
  SettingsValues values;
  NullTarget target;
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

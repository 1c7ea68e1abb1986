#pragma once
// Small adapters that serve the main window to the parts that act on it: the
// settings walk (SettingsTarget), and the command bridge's window operations
// and dialogs. Each holds the window and carries out one effect per call on
// its components and on the framework, so TForm1 itself keeps only its
// handlers.
#include "bridge/command_args.h"
#include "bridge/dialogs.h"
#include "bridge/machine_operations.h"
#include "bridge/window_operations.h"
#include "bridge/window_shape.h"
#include "shell/settings_record.h"

class TForm1;

class Form1SettingsTarget : public SettingsTarget {
 public:
  explicit Form1SettingsTarget(TForm1& form) : form_(form) {}

  void SwitchToSixteenBitsIfThirtyTwo() override;
  void SetTransparentColorOn() override;
  void SetPlayerWMode(const std::string& mode) override;
  void SetBorderStyle(FrameStyle style) override;
  void SetCaption(const std::string& text) override;
  void SetExitCaption(const std::string& text) override;
  void SetApplicationTitle(const std::string& text) override;
  void SetStayOnTop() override;
  void SetClientWidth(int32_t width) override;
  void SetClientHeight(int32_t height) override;
  void SetLeft(int32_t left) override;
  void EnableTimer2() override;
  void SetHeight(int32_t height) override;
  void SetWidth(int32_t width) override;
  void SetPositionScreenCenter() override;
  void SetPlayerQuality(const std::string& quality) override;
  void SetPlayerMenu(bool on) override;
  void SetAlphaBlend(bool on, int32_t value) override;
  void SetPlayerBase(const std::string& base) override;
  void SetPlayerScaleMode(int32_t mode) override;
  void SetPanelColor(uint32_t color) override;
  void SetPlayerBGColor(const std::string& color) override;
  void SetTransparentColorValue(uint32_t color) override;
  void SetTrayIcon(bool visibleAndEnabled) override;
  void RemoveTaskbarButton() override;
  void SetPlayerLoop(bool on) override;

 private:
  TForm1& form_;
};

// Not wired to a command yet: the window shape (MaskOn, MaskOff, MaskAdd)
// throws until the shaper exists.
class Form1WindowOperations : public WindowOperations {
 public:
  explicit Form1WindowOperations(TForm1& form) : form_(form) {}

  void Minimize() override;
  void Maximize() override;
  void Restore() override;
  int32_t Left() override;
  int32_t Top() override;
  void SetLeft(int32_t left) override;
  void SetTop(int32_t top) override;
  void SetWidth(int32_t width) override;
  void SetHeight(int32_t height) override;
  void Pause(int32_t milliseconds) override;
  void MaskOn(const std::string& bitmapPath) override;
  void MaskOff() override;
  void MaskAdd(int32_t left, int32_t top, const std::string& bitmapPath) override;
  void CloseByCommand() override;
  void SetMouseMoveExits() override;
  void SetKeyPressExits() override;

 private:
  // Sets or removes the window's region from the shaper's mask.
  void ApplyShape();

  TForm1& form_;
  // The mask picture (the hidden image component), and the shaper's own
  // copy of it with its switch.
  bridge::MaskPicture image2_;
  bridge::MaskPicture shaperMask_;
  bool shaperEnabled_ = false;
};

// The message boxes, the file and folder choosers and the print dialog, all
// owned by the movie window, and printing on the current printer.
class Form1Dialogs : public Dialogs {
 public:
  explicit Form1Dialogs(TForm1& form) : form_(form) {}

  std::optional<DialogButton> MessageDlg(const std::string& text, DialogKind kind,
                                         const std::vector<DialogButton>& buttons,
                                         std::optional<DialogButton> defaultButton) override;
  void ShowMessage(const std::string& text) override;
  std::optional<std::string> BrowseFile() override;
  std::optional<std::string> BrowseFolder() override;
  void ShowPrintDialog() override;
  void PrintLines(const std::vector<std::string>& lines) override;

 private:
  TForm1& form_;
};

// The machine as the file, process and resource commands use it.
class Form1MachineOperations : public MachineOperations {
 public:
  std::string ReadFileToString(const std::string& path) override;
  void WriteStringToFile(const std::string& path, const std::string& data) override;
  std::string CurrentFolder() override;
  void SetCurrentFolder(const std::string& path) override;
  std::string TempFolder() override;
  bool PathExists(const std::string& path) override;
  void DeleteFileQuietly(const std::string& path) override;
  bool HasResource(const std::string& name) override;
  void SaveResourceToFile(const std::string& name, const std::string& path) override;
  void ShellOpen(const std::string& what) override;
};

// The player's variables as the bridge's 8-bit text.
class Form1MovieVariables : public bridge::MovieVariables {
 public:
  explicit Form1MovieVariables(TForm1& form) : form_(form) {}
  std::string GetVariable(const std::string& name) override;
  void SetVariable(const std::string& name, const std::string& value) override;

 private:
  TForm1& form_;
};

// The error box of a failed command (Abort ends the program at once).
class Form1CommandHost : public bridge::CommandHost {
 public:
  explicit Form1CommandHost(TForm1& form) : form_(form) {}
  int32_t FrameNum() override;
  bool AskAbortOrIgnore(const std::string& text) override;
  void Terminate() override;

 private:
  TForm1& form_;
};

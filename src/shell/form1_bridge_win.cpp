// The movie's commands reach the main window here: the player's FSCommand
// event is dispatched by the bridge, whose commands act through the window,
// dialog and machine adapters.
#include <windows.h>
#include <shellapi.h>

#include "bridge/commands.h"
#include "framework/errors.h"
#include "framework/message_dialog.h"
#include "framework/text.h"
#include "shell/file_helpers.h"
#include "shell/form1_adapters.h"
#include "shell/main_form.h"

void TForm1::ShockwaveFlash1FSCommand(const std::wstring& command, const std::wstring& args) {
  bridge::DispatchCommand(vcl::Narrow(command), vcl::Narrow(args), movieVariables_, commandHost_,
                          [this](bridge::Command which, bridge::CommandArgs& a) {
                            bridge::CommandServices services{windowOperations_, dialogs_, machineOperations_};
                            bridge::RunCommand(which, a, services);
                          });
}

std::string Form1MovieVariables::GetVariable(const std::string& name) {
  return vcl::Narrow(form_.ShockwaveFlash1.GetVariable(vcl::Widen(name)));
}

void Form1MovieVariables::SetVariable(const std::string& name, const std::string& value) {
  form_.ShockwaveFlash1.SetVariable(vcl::Widen(name), vcl::Widen(value));
}

int32_t Form1CommandHost::FrameNum() { return form_.ShockwaveFlash1.FrameNum(); }

bool Form1CommandHost::AskAbortOrIgnore(const std::string& text) {
  return vcl::MessageDlg(text, vcl::TMsgDlgType::mtError, {vcl::mrAbort, vcl::mrIgnore}, vcl::mrNone) ==
         vcl::mrAbort;
}

void Form1CommandHost::Terminate() { vcl::Application->Terminate(); }

std::string Form1MachineOperations::ReadFileToString(const std::string& path) { return ::ReadFileToString(path); }

void Form1MachineOperations::WriteStringToFile(const std::string& path, const std::string& data) {
  ::WriteStringToFile(path, data);
}

std::string Form1MachineOperations::CurrentFolder() {
  char buffer[MAX_PATH * 4];
  const DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
  if (n == 0 || n >= sizeof buffer) throw vcl::EInOutError(static_cast<int>(GetLastError()));
  return std::string(buffer, n);
}

void Form1MachineOperations::SetCurrentFolder(const std::string& path) {
  if (!SetCurrentDirectoryA(path.c_str())) throw vcl::EInOutError(static_cast<int>(GetLastError()));
}

std::string Form1MachineOperations::TempFolder() { return GetTempFolder(); }

bool Form1MachineOperations::PathExists(const std::string& path) { return ::PathExists(path); }

void Form1MachineOperations::DeleteFileQuietly(const std::string& path) { DeleteFileA(path.c_str()); }

bool Form1MachineOperations::HasResource(const std::string& name) {
  return FindResourceA(nullptr, name.c_str(), "RT_RCDATA") != nullptr;
}

void Form1MachineOperations::SaveResourceToFile(const std::string& name, const std::string& path) {
  ::SaveResourceToFile(name, path);
}

void Form1MachineOperations::ShellOpen(const std::string& what) {
  ShellExecuteA(nullptr, nullptr, what.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

#pragma once
// The application object: owns the hidden application window (class
// TApplication, which carries the taskbar button and the title), the main
// form, and the one message loop every part of the program shares.
#include <windows.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace vcl {

class TForm;

// Called for every queued message before it is translated and dispatched,
// both in the main loop and in ProcessMessages (so also inside fades and
// other loops that pump messages). Setting handled swallows the message.
using TMessageEvent = std::function<void(MSG& msg, bool& handled)>;

class TApplication {
 public:
  TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Creates the application window. Title defaults to the executable's file
  // name without extension; the icon is the executable's MAINICON.
  void Initialize();

  HWND Handle() const { return handle_; }
  HINSTANCE Instance() const { return instance_; }
  const std::string& ExeName() const { return exeName_; }
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title);
  HICON Icon() const { return icon_; }

  TForm* MainForm() const { return mainForm_; }
  // Creates a form: the caller's reference is assigned before the form's
  // construction runs, because creation handlers address their own window
  // through it. The first form created becomes the main form.
  template <class F>
  void CreateForm(F*& reference) {
    reference = new F();
    forms_.push_back(reference);
    reference->Construct();
    if (!mainForm_) mainForm_ = reference;
  }

  // When false, Run does not show the main form (a second instance).
  bool ShowMainForm = true;
  bool Terminated() const { return terminated_; }

  void Run();
  void Terminate();
  void ProcessMessages();
  void HandleMessage();
  void Minimize();
  void Restore();

  // The standard error box: message text, the application title as caption,
  // the error icon. Shown for any error that escapes an event handler.
  void ShowException(const std::exception& e);
  void ShowException(const std::string& message);

  // Application-wide message hooks, called in the order they were added.
  void AddMessageHook(TMessageEvent hook) { messageHooks_.push_back(std::move(hook)); }
  // Called when the application becomes active (one of its windows gets the
  // activation after another application had it).
  std::function<void()> OnActivate;
  std::function<void()> OnDeactivate;

  // Destroys every form (at exit).
  void DestroyForms();

 private:
  static LRESULT CALLBACK AppWndProc(HWND, UINT, WPARAM, LPARAM);
  LRESULT AppWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  bool ProcessMessage(MSG& msg);
  void ActivateMainForm();

  HINSTANCE instance_ = nullptr;
  HWND handle_ = nullptr;
  HICON icon_ = nullptr;
  std::string exeName_;
  std::string title_;
  TForm* mainForm_ = nullptr;
  std::vector<TForm*> forms_;
  std::vector<TMessageEvent> messageHooks_;
  bool terminated_ = false;
  bool active_ = false;

  friend class TForm;
  void FormActivated(TForm* form, bool active);
};

extern TApplication* Application;

// Runs fn; an error that escapes it goes to the standard error box.
template <class Fn>
void GuardHandler(Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    if (Application) Application->ShowException(e);
  }
}

}  // namespace vcl

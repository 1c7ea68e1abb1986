#pragma once
// The application object: owns the hidden application window (class
// TApplication, which carries the taskbar button and the title), the main
// form, and the one message loop every part of the program shares.
#include <windows.h>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/window_registry.h"

namespace vcl {

class TForm;

// An application-wide message filter: called for a queued message before it
// is translated and dispatched; returns true when it has handled the message,
// which is then neither translated nor dispatched nor shown to later filters.
using TMessageFilter = std::function<bool(MSG& msg)>;

class TApplication : public TWindowObject {
 public:
  TApplication();
  ~TApplication();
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

  // The filter chain, run in the order the filters were added for every
  // message taken from the queue: by the main loop, ProcessMessages (and so
  // inside fades), RunModal, and the system's message boxes that stand for
  // our own dialogs (ShowMessage) through a WH_MSGFILTER hook held from
  // Initialize until the application object goes; not by menus or the
  // system's common dialogs. Returns an id for RemoveMessageFilter.
  int AddMessageFilter(TMessageFilter filter);
  void RemoveMessageFilter(int id);
  // Runs the chain over one message; true when a filter handled it. An error
  // escaping a filter goes to the standard error box and counts as not
  // handled.
  bool FilterMessage(MSG& msg);

  // While one of these lives, the dialog loops of the system (a message box
  // standing for one of our own dialogs) run the filter chain too. Menus and
  // the system's common dialogs keep their loops to themselves, so a key
  // meant for them (Escape closing a menu) is never taken for the program's.
  class FilteredDialogScope {
   public:
    FilteredDialogScope();
    ~FilteredDialogScope();
    FilteredDialogScope(const FilteredDialogScope&) = delete;
    FilteredDialogScope& operator=(const FilteredDialogScope&) = delete;
  };

  // The modal loop of our own dialogs: while `window` is up and done() is
  // false, messages are given to the dialog's keyboard handling
  // (IsDialogMessage: Tab, Return, Escape; it runs the filter chain first,
  // through the hook, as the system's dialog loops do), then translated and
  // dispatched. The application's other windows are disabled meanwhile. A
  // termination request ends the loop and is passed on to the outer loop.
  void RunModal(HWND window, const std::function<bool()>& done);

  // The window that owns a message box shown now: the active window, else
  // the application window.
  HWND DialogOwner() const;
  // Called when the application becomes active (one of its windows gets the
  // activation after another application had it).
  std::function<void()> OnActivate;
  std::function<void()> OnDeactivate;

  // Destroys every form (at exit).
  void DestroyForms();

 private:
  LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  void AttachWindow(HWND hwnd) override { handle_ = hwnd; }
  static LRESULT CALLBACK MessageFilterHook(int code, WPARAM wParam, LPARAM lParam);
  bool ProcessMessage(MSG& msg);
  void ActivateMainForm();

  HINSTANCE instance_ = nullptr;
  HWND handle_ = nullptr;
  HICON icon_ = nullptr;
  std::string exeName_;
  std::string title_;
  TForm* mainForm_ = nullptr;
  std::vector<TForm*> forms_;
  struct FilterEntry {
    int id;
    TMessageFilter filter;
    bool removed = false;
  };
  std::vector<std::shared_ptr<FilterEntry>> filters_;
  int nextFilterId_ = 1;
  HHOOK filterHook_ = nullptr;
  int filteredDialogs_ = 0;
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

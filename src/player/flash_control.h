#pragma once
// The built-in movie player control: a child window that plays a movie with
// our own engine and offers the player surface the host uses.
#include <windows.h>

#include <deque>
#include <memory>
#include <string>

#include "engine.h"
#include "framework/controls.h"
#include "player/player.h"

class TShockwaveFlash : public vcl::TWinControl, public MoviePlayer {
 public:
  TShockwaveFlash();
  ~TShockwaveFlash() override;

  void SetMovie(const std::wstring& path) override;
  void SetWMode(const std::wstring& mode) override;
  void SetQuality2(const std::wstring& quality) override;
  void SetMenu(bool menu) override;
  void SetBase(const std::wstring& base) override;
  void SetScaleMode(int mode) override;
  void SetBGColor(const std::wstring& color) override;
  void SetLoop(bool loop) override;
  int FrameNum() override;
  void SetVariable(const std::wstring& name, const std::wstring& value) override;
  std::wstring GetVariable(const std::wstring& name) override;

  const std::wstring& Movie() const { return movie_; }
  const std::wstring& WMode() const { return wmode_; }
  const std::wstring& Quality2() const { return quality_; }
  const std::wstring& Base() const { return base_; }
  bool Menu() const { return menu_; }
  int ScaleMode() const { return scaleMode_; }

 protected:
  DWORD Style() const override { return WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP; }
  bool HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  // A movie set before the window existed starts its clock now.
  void HandleCreated() override {
    if (engine_) StartClock();
  }

 private:
  class Host;
  void Paint();
  // Draws the engine's current frame into canvas_ (only what changed since
  // the last call) and returns the rectangle of the window that changed.
  vlm::render::PixelRect RenderFrame();
  // Renders and invalidates what changed.
  void InvalidateChanged();
  uint32_t* BackBuffer(HDC dc, int width, int height);
  void ReleaseBackBuffer();
  void OnTimer();
  void StartClock();
  bool StagePoint(LPARAM lParam, double& x, double& y);
  void ShowMenu(int x, int y);
  // Asks the user whether the movie's slow scripts may run on (with the
  // engine inside a script); false: stop them.
  bool AskToContinueSlowScript();
  void LogProperty(const char* name, const std::wstring& value);
  // Appends one entry to the trace log; the fields are UTF-8.
  void Log(const std::string& kind, const std::string& a, const std::string* b = nullptr);
  void FireFSCommand(const std::string& command, const std::string& args);
  // Hands the commands the movie sent to the host, in order, once the engine
  // has returned (see docs/player.md).
  void DeliverCommands();
  // Runs an engine call that may run scripts (input), then delivers the
  // commands it produced.
  template <class Fn>
  void RunEngine(Fn&& fn) {
    ticking_ = true;
    try {
      fn();
    } catch (const std::exception& e) {
      Log("error", e.what());
    }
    ticking_ = false;
    DeliverCommands();
  }

  std::unique_ptr<Host> host_;
  std::unique_ptr<vlm::engine::Engine> engine_;
  std::wstring movie_, wmode_ = L"Window", quality_ = L"High", base_;
  bool menu_ = true;
  bool loop_ = true;
  int scaleMode_ = 0;
  bool hasBg_ = false;
  vlm::render::Rgba bg_;
  // True while the engine runs (a frame, or input reaching scripts): nothing
  // may enter it again until it returns.
  bool ticking_ = false;
  // The movie's commands waiting for the engine to return, and how deeply
  // deliveries are nested (a command's dialog keeps the movie playing, and
  // its further commands are delivered inside it, up to a bound).
  std::deque<std::pair<std::string, std::string>> pendingCommands_;
  int deliveryDepth_ = 0;
  LARGE_INTEGER clockStart_{}, clockFreq_{};
  long long framesDone_ = 0;
  // The movie's frame as the engine last drew it.
  vlm::render::Canvas canvas_;
  // The DIB the frame is composited into (over the parent's background in
  // transparent mode) before it is copied to the window.
  HDC backDc_ = nullptr;
  HBITMAP backBitmap_ = nullptr;
  HGDIOBJ backOld_ = nullptr;
  uint32_t* backBits_ = nullptr;
  int backWidth_ = 0, backHeight_ = 0;
  vlm::render::Matrix view_;
  std::string tracePath_;
};

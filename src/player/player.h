#pragma once
// The movie player as the rest of the program uses it: the properties the
// host writes, FrameNum, SetVariable/GetVariable and the FSCommand event.
// Strings are wide at this boundary; the host converts its ANSI text with the
// system code page. The command bridge and the start-up code talk to this
// interface only, so they can run against a fake in native tests.
#include <functional>
#include <string>

class MoviePlayer {
 public:
  virtual ~MoviePlayer() = default;

  // Loads the movie file at once (the host deletes it soon after) and starts
  // playing from frame 0. Throws on a movie that cannot be played.
  virtual void SetMovie(const std::wstring& path) = 0;
  virtual void SetWMode(const std::wstring& mode) = 0;        // "Window", "transparent", ...
  virtual void SetQuality2(const std::wstring& quality) = 0;  // "High", "Low"
  virtual void SetMenu(bool menu) = 0;
  virtual void SetBase(const std::wstring& base) = 0;
  virtual void SetScaleMode(int mode) = 0;  // 0 show all, 1 no border, 2 exact fit, 3 no scale
  virtual void SetBGColor(const std::wstring& color) = 0;  // "RRGGBB" or "#RRGGBB"; others: the movie's own
  virtual void SetLoop(bool loop) = 0;
  virtual int FrameNum() = 0;  // current frame of the main timeline, from 0

  virtual void SetVariable(const std::wstring& name, const std::wstring& value) = 0;
  // Throws "Unspecified error" for a variable the movie does not hold or
  // holds as undefined or null.
  virtual std::wstring GetVariable(const std::wstring& name) = 0;

  // command, args
  std::function<void(const std::wstring&, const std::wstring&)> OnFSCommand;
};

#pragma once
// What the movie's window commands do to the main window and the
// application, as the command bridge sees it. The bridge resolves and converts
// the items itself; an implementation only carries out one effect per call, so
// the commands run natively against a recorder in tests. Failures are thrown
// as the framework's errors with the texts users see.
#include <cstdint>
#include <string>

class WindowOperations {
 public:
  virtual ~WindowOperations() = default;

  // velmora.minimize: the application's taskbar window is minimised, which
  // hides the main window with it; the main window's own state is unchanged.
  virtual void Minimize() = 0;
  // velmora.maximize: the main window's state becomes maximised.
  virtual void Maximize() = 0;
  // velmora.restore: the main window's state becomes normal, then the
  // application is restored when it is minimised.
  virtual void Restore() = 0;

  // The main window's outer bounds in screen pixels (velmora.size,
  // velmora.position, velmora.shake). Each setter goes through the window's
  // normal move and resize handling.
  virtual int32_t Left() = 0;
  virtual int32_t Top() = 0;
  virtual void SetLeft(int32_t left) = 0;
  virtual void SetTop(int32_t top) = 0;
  virtual void SetWidth(int32_t width) = 0;
  virtual void SetHeight(int32_t height) = 0;
  // Blocks the user-interface thread without handling messages (the pauses
  // of velmora.shake).
  virtual void Pause(int32_t milliseconds) = 0;

  // velmora.maskon: loads the bitmap file as the mask picture and switches
  // the shape on ("Cannot open file %s", "Bitmap image is not valid").
  virtual void MaskOn(const std::string& bitmapPath) = 0;
  // velmora.maskoff: the shape off, the mask picture kept.
  virtual void MaskOff() = 0;
  // velmora.maskadd: copies the 40 x 40 top-left square of the bitmap file
  // onto the mask picture at (left, top) and reapplies the mask.
  virtual void MaskAdd(int32_t left, int32_t top, const std::string& bitmapPath) = 0;

  // velmora.exit: sets CloseByEscOrCommand and ExitByCommand, then asks the
  // main window to close (its close query and close handling follow).
  virtual void CloseByCommand() = 0;
  // velmora.mousemoveexits, velmora.keypressexits: the screen saver's exit flags.
  virtual void SetMouseMoveExits() = 0;
  virtual void SetKeyPressExits() = 0;
};

#pragma once
// Single-instance guard. The first instance of an executable takes a
// system-wide named lock keyed by the application title and holds it until it
// exits. A later instance started while the lock is held brings the first one
// forward (restores its application window when minimised, else brings it to
// the foreground), keeps its own main window from being shown by the message
// loop, and asks to terminate. It shows no message.
#include <string>

namespace vcl {

class TOneInstance {
 public:
  // Runs the check. Returns true when this is the only instance.
  bool Check();
  bool IsFirstInstance() const { return first_; }

  // The lock's name for an application title; the title may hold any
  // characters, the name must not hold backslashes.
  static std::string LockName(const std::string& title);

 private:
  bool first_ = true;
};

}  // namespace vcl

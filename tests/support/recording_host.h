#pragma once
// The host the engine tests hand to the engine: it keeps every trace line,
// fscommand and warning the movie produces, in order, and its clock moves
// only when the test sets `now`.
#include <string>
#include <utility>
#include <vector>

#include "host.h"

namespace vlm::test {

struct RecordingHost : engine::HostServices {
  std::vector<std::string> traces, warnings;
  std::vector<std::pair<std::string, std::string>> commands;  // command, args
  double now = 0;

  double NowMs() override { return now; }
  void Trace(const std::string& line) override { traces.push_back(line); }
  void FSCommand(const std::string& command, const std::string& args) override { commands.emplace_back(command, args); }
  void Warning(const std::string& text) override { warnings.push_back(text); }
};

}  // namespace vlm::test

// Fuzzes the command bridge's dispatch: the input is a command name, an
// argument string and movie variables, separated by NUL bytes
// (name=value pairs after the second one). Every command reads its first
// three items both ways and writes one result; errors must end in the error
// text, never escape or fault.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/command_args.h"

namespace {

struct Vars : bridge::MovieVariables {
  std::map<std::string, std::string> values;
  std::string GetVariable(const std::string& name) override {
    auto it = values.find(name);
    if (it == values.end()) throw std::runtime_error(bridge::kUnspecifiedError);
    return it->second;
  }
  void SetVariable(const std::string& name, const std::string& value) override { values[name] = value; }
};

struct Host : bridge::CommandHost {
  int32_t FrameNum() override { return 0; }
  bool AskAbortOrIgnore(const std::string& text) override {
    if (text.find("Velmora Error Handler") != 0) __builtin_trap();
    return false;
  }
  void Terminate() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      parts.emplace_back();
    else
      parts.back() += static_cast<char>(data[i]);
  }
  parts.resize(std::max<size_t>(parts.size(), 2));
  Vars vars;
  for (size_t i = 2; i < parts.size(); ++i) {
    const size_t eq = parts[i].find('=');
    vars.values[parts[i].substr(0, eq)] = eq == std::string::npos ? "" : parts[i].substr(eq + 1);
  }
  Host host;
  bridge::DispatchCommand(parts[0], parts[1], vars, host, [](bridge::Command, bridge::CommandArgs& args) {
    for (int n = 1; n <= 3; ++n) {
      const std::string name = args.ResolveNameItem(n);
      args.SetVariable(name, args.ResolveValueItem(n));
    }
  });
  return 0;
}

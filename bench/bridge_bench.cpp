// The command bridge's figures: argument resolution (literal pieces and
// variable items) per second, the round trip of a command from a frame
// script to the host and back into a movie variable in the built-in player,
// and building the window region of a full-HD mask.
#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bridge/command_args.h"
#include "bridge/window_shape.h"
#include "engine.h"

namespace {

struct Vars : bridge::MovieVariables {
  std::map<std::string, std::string> values{{"name", "World"}, {"count", "42"}};
  std::string GetVariable(const std::string& n) override {
    auto it = values.find(n);
    if (it == values.end()) throw std::runtime_error(bridge::kUnspecifiedError);
    return it->second;
  }
  void SetVariable(const std::string& n, const std::string& v) override { values[n] = v; }
};

void BM_ResolveArguments(benchmark::State& state) {
  Vars vars;
  const std::string args = "\"Hello \"&name&\"! @amp@ more\",count,\"result\"";
  size_t total = 0;
  for (auto _ : state) {
    bridge::CommandArgs a(args, vars);
    total += a.ResolveValueItem(1).size() + a.ResolveValueItem(2).size() + a.ResolveNameItem(3).size();
  }
  benchmark::DoNotOptimize(total);
  state.counters["commands/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ResolveArguments);

// The host answers each command by writing a movie variable, as the bridge
// does with a command's result.
class AnsweringHost : public vlm::engine::NullHost {
 public:
  vlm::engine::Engine* engine = nullptr;
  long answered = 0;
  void FSCommand(const std::string& command, const std::string& args) override {
    engine->SetVariable("reply", args);
    ++answered;
  }
};

void BM_CommandRoundTrip(benchmark::State& state) {
  std::ifstream in(VLM_FSCOMMAND_LOOP_SWF, std::ios::binary);
  std::stringstream movie;
  movie << in.rdbuf();
  AnsweringHost host;
  vlm::engine::Engine engine(host);
  host.engine = &engine;
  engine.Load(movie.str());
  for (auto _ : state) engine.Tick();
  if (host.answered == 0) state.SkipWithError("no command reached the host");
  state.counters["round trips/s"] = benchmark::Counter(static_cast<double>(host.answered),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CommandRoundTrip)->Unit(benchmark::kMillisecond);

void BM_RegionOfFullHdMask(benchmark::State& state) {
  bridge::MaskPicture mask;
  mask.width = 1920;
  mask.height = 1080;
  mask.pixels.resize(static_cast<size_t>(mask.width) * mask.height, 0xFFFFFF);
  // A disc and a ring: many runs of changing length.
  for (int32_t y = 0; y < mask.height; ++y)
    for (int32_t x = 0; x < mask.width; ++x) {
      const int64_t dx = x - 960, dy = y - 540, d = dx * dx + dy * dy;
      if (d < 500 * 500 && (d < 200 * 200 || d > 300 * 300)) mask.pixels[static_cast<size_t>(y) * 1920 + x] = 0;
    }
  size_t rects = 0;
  for (auto _ : state) rects = bridge::MaskRegion(mask).size();
  state.counters["rects"] = static_cast<double>(rects);
}
BENCHMARK(BM_RegionOfFullHdMask)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

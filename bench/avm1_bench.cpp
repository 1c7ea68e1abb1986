// AVM1 throughput: plays bench/avm1_loop.swf headless and reports how many
// loop passes (each: arithmetic, string concatenation, call, member access)
// and actions per second the interpreter runs; bench/avm1_mixed.swf does the
// same with a mixed pass (function and method calls, object and array
// members, string building, methods of String, Array and Math).
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine.h"

namespace {

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

constexpr int kPassesPerLoop = 20000;
// Actions executed per pass of the loop body in avm1_loop.swfasm.
constexpr int kActionsPerPass = 48;

void BM_Avm1Loop(benchmark::State& state) {
  const std::string movie = ReadFile(VLM_AVM1_LOOP_SWF);
  if (movie.empty()) {
    state.SkipWithError("avm1_loop.swf missing");
    return;
  }
  vlm::engine::NullHost host;
  vlm::engine::Engine engine(host);
  engine.Load(movie);
  for (auto _ : state) {
    engine.Tick();
    engine.Tick();
  }
  // Two ticks per iteration: one of them is the loop frame.
  const double loops = static_cast<double>(state.iterations());
  state.counters["passes/s"] = benchmark::Counter(loops * kPassesPerLoop, benchmark::Counter::kIsRate);
  state.counters["actions/s"] =
      benchmark::Counter(loops * kPassesPerLoop * kActionsPerPass, benchmark::Counter::kIsRate);
  if (engine.GetVariable("i").value_or("") != "20000") state.SkipWithError("the loop did not run to its end");
}
BENCHMARK(BM_Avm1Loop)->Unit(benchmark::kMillisecond);

constexpr int kMixedPasses = 10000;

void BM_Avm1Mixed(benchmark::State& state) {
  const std::string movie = ReadFile(VLM_AVM1_MIXED_SWF);
  if (movie.empty()) {
    state.SkipWithError("avm1_mixed.swf missing");
    return;
  }
  vlm::engine::NullHost host;
  vlm::engine::Engine engine(host);
  engine.Load(movie);
  for (auto _ : state) {
    engine.Tick();
    engine.Tick();
  }
  state.counters["passes/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kMixedPasses, benchmark::Counter::kIsRate);
  // The last pass: t = 2 * 9999 + 1, code = 'a' + t + the list's 8 elements.
  if (engine.GetVariable("i").value_or("") != "10000" || engine.GetVariable("code").value_or("") != "20104")
    state.SkipWithError("the mixed loop did not run to its end");
}
BENCHMARK(BM_Avm1Mixed)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

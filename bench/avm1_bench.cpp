// AVM1 throughput: plays bench/avm1_loop.swf headless and reports how many
// loop passes (each: arithmetic, string concatenation, call, member access)
// and actions per second the interpreter runs; bench/avm1_mixed.swf does the
// same with a mixed pass (function and method calls, object and array
// members, string building, methods of String, Array and Math).
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine.h"

namespace {

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Plays `path` two ticks per iteration (the movies loop over two frames, one
// of them the loop) and counts `passes` loop passes per iteration. Returns
// the engine's variable values named in `check` after the run.
std::vector<std::string> PlayLoopMovie(benchmark::State& state, const char* path, int passes,
                                       std::initializer_list<const char*> check) {
  std::vector<std::string> values;
  const std::string movie = ReadFile(path);
  if (movie.empty()) {
    state.SkipWithError("the benchmark movie is missing");
    return values;
  }
  vlm::engine::NullHost host;
  vlm::engine::Engine engine(host);
  engine.Load(movie);
  for (auto _ : state) {
    engine.Tick();
    engine.Tick();
  }
  state.counters["passes/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * passes, benchmark::Counter::kIsRate);
  for (const char* name : check) values.push_back(engine.GetVariable(name).value_or(""));
  return values;
}

constexpr int kPassesPerLoop = 20000;
// Actions executed per pass of the loop body in avm1_loop.swfasm.
constexpr int kActionsPerPass = 48;

void BM_Avm1Loop(benchmark::State& state) {
  auto values = PlayLoopMovie(state, VLM_AVM1_LOOP_SWF, kPassesPerLoop, {"i"});
  state.counters["actions/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kPassesPerLoop *
                                                       kActionsPerPass,
                                                   benchmark::Counter::kIsRate);
  if (values != std::vector<std::string>{"20000"}) state.SkipWithError("the loop did not run to its end");
}
BENCHMARK(BM_Avm1Loop)->Unit(benchmark::kMillisecond);

void BM_Avm1Mixed(benchmark::State& state) {
  // The last pass: t = 2 * 9999 + 1, code = 'a' + t + the list's 8 elements.
  auto values = PlayLoopMovie(state, VLM_AVM1_MIXED_SWF, 10000, {"i", "code"});
  if (values != std::vector<std::string>{"10000", "20104"}) state.SkipWithError("the mixed loop did not run to its end");
}
BENCHMARK(BM_Avm1Mixed)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

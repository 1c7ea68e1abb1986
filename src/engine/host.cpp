#include "host.h"

#include <chrono>

namespace vlm::engine {

namespace {

// The shared "not available" service of a kind: it holds no state, so one
// serves every host.
template <class Service>
Service& NotAvailable() {
  static Service none;
  return none;
}

}  // namespace

FileService& HostServices::Files() { return NotAvailable<FileService>(); }
FontService& HostServices::Fonts() { return NotAvailable<FontService>(); }
AudioService& HostServices::Audio() { return NotAvailable<AudioService>(); }
UrlService& HostServices::Urls() { return NotAvailable<UrlService>(); }

double HostServices::ScriptClockMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace vlm::engine

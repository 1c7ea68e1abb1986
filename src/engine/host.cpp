#include "host.h"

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

}  // namespace vlm::engine

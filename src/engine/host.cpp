#include "host.h"

namespace vlm::engine {

// The shared "not available" services: they hold no state, so one of each
// serves every host.
FileService& HostServices::Files() {
  static FileService none;
  return none;
}

FontService& HostServices::Fonts() {
  static FontService none;
  return none;
}

AudioService& HostServices::Audio() {
  static AudioService none;
  return none;
}

UrlService& HostServices::Urls() {
  static UrlService none;
  return none;
}

}  // namespace vlm::engine

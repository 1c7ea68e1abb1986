#pragma once
// How a movie's device font names map onto the few families a host has:
// the generic names (_sans, _serif, _typewriter), the usual Windows fonts
// by name, and sans serif for anything else.
#include <string>

namespace vlm::text {

enum class Family { Sans, Serif, Mono };

Family DeviceFamily(const std::string& name);

}  // namespace vlm::text

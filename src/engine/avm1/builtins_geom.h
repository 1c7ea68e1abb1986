#pragma once
// flash.geom.Transform and the `transform` property of clips
// (avm1/builtins_geom.cpp).

namespace vlm::avm1 {
class Runtime;
class Object;
// Defines `transform` on the clip prototype; InstallGeomBuiltins has run.
void InstallClipTransform(Runtime& rt, Object* clipProto);
}  // namespace vlm::avm1

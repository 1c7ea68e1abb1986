/*
 * Out-of-line parts of the affine matrix and the colour transform: inverting a matrix, composing
 * two colour transforms, and applying one to a colour with clamping.
 */
#include "geom.h"

#include <cmath>

namespace vlm::geom {

bool Matrix::Invert(Matrix& out) const {
  const double det = a * d - b * c;
  // A zero or non-finite determinant has no usable inverse, and out is then left untouched.
  if (det == 0 || !std::isfinite(det)) return false;
  out.a = d / det;
  out.b = -b / det;
  out.c = -c / det;
  out.d = a / det;
  out.tx = -(out.a * tx + out.c * ty);
  out.ty = -(out.b * tx + out.d * ty);
  return true;
}

ColorTransform ColorTransform::operator*(const ColorTransform& in) const {
  ColorTransform r;
  r.rMul = rMul * in.rMul;
  r.gMul = gMul * in.gMul;
  r.bMul = bMul * in.bMul;
  r.aMul = aMul * in.aMul;
  // The inner offset is scaled by this multiplier before this offset is added, which is what
  // applying both in turn does.
  r.rAdd = in.rAdd * rMul + rAdd;
  r.gAdd = in.gAdd * gMul + gAdd;
  r.bAdd = in.bAdd * bMul + bAdd;
  r.aAdd = in.aAdd * aMul + aAdd;
  return r;
}

namespace {
// Truncates rather than rounds, so 254.9 gives 254.
uint8_t Clamp(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); }
}  // namespace

Rgba ColorTransform::Apply(Rgba c) const {
  return {Clamp(c.r * rMul + rAdd), Clamp(c.g * gMul + gAdd), Clamp(c.b * bMul + bAdd), Clamp(c.a * aMul + aAdd)};
}

}  // namespace vlm::geom

// XFORMOBJ: an affine transform on row vectors, and its object functions.
#include <cmath>

#include "gdi/ddi-engine.h"

namespace kemaro::platform::ddi {

// Keeps one matrix per object and answers two questions about it: what class of transform it is,
// and where it takes an array of points, forwards or backwards. Both calls find the object through
// xform_of and fail when there is none. The matrix is not changed after make_xform, so the inverse
// is worked out afresh in each call that needs it.
void XformDeleter::operator()(XformObject* x) const {
  if (!x) return;
  leave_object(&x->obj);
  delete x;
}

XFORMOBJ* get(const XformPtr& x) { return x ? &x->obj : nullptr; }

XformObject* xform_of(XFORMOBJ* pxo) { return object_of<XformObject>(pxo, ObjectKind::xform); }

XformPtr make_xform(const XFORML& matrix) {
  XformPtr x(new XformObject());
  x->m = matrix;
  enter_object(&x->obj, ObjectKind::xform);
  return x;
}

}  // namespace kemaro::platform::ddi

using namespace kemaro::platform::ddi;

namespace {

LONG round_long(double v) {
  // The negated tests also catch NaN, which becomes INT32_MIN, and keep the cast in range.
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (!(v < 2147483647.0)) return INT32_MAX;
  return static_cast<LONG>(std::lround(v));
}

}  // namespace

ULONG APIENTRY XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* pxform) {
  XformObject* x = xform_of(pxo);
  if (!x) return DDI_ERROR;
  if (pxform) *pxform = x->m;
  const XFORML& m = x->m;
  // Tested from the most general class down, so a scale of 2 with an offset of 5 is GX_SCALE.
  if (m.eM12 != 0 || m.eM21 != 0) return GX_GENERAL;
  if (m.eM11 != 1 || m.eM22 != 1) return GX_SCALE;
  if (m.eDx != 0 || m.eDy != 0) return GX_OFFSET;
  return GX_IDENTITY;
}

BOOL APIENTRY XFORMOBJ_bApplyXform(XFORMOBJ* pxo, ULONG iMode, ULONG cPoints, PVOID pvIn, PVOID pvOut) {
  XformObject* x = xform_of(pxo);
  if (!x || (cPoints && (!pvIn || !pvOut)) || iMode > XF_INV_FXTOL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  double a = x->m.eM11, b = x->m.eM12, c = x->m.eM21, d = x->m.eM22, e = x->m.eDx, f = x->m.eDy;
  const bool inverse = iMode == XF_INV_LTOL || iMode == XF_INV_FXTOL;
  if (inverse) {
    const double det = a * d - b * c;
    if (det == 0 || !std::isfinite(det)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    // The inverse offset is the old one taken through the inverse matrix and negated: x' = 2x + 10
    // gives 0.5 and -5, so 30 returns to 10.
    const double ie = -(e * ia + f * ic), iff = -(e * ib + f * id);
    a = ia, b = ib, c = ic, d = id, e = ie, f = iff;
  }
  const double in_scale = iMode == XF_INV_FXTOL ? 1.0 / 16 : 1.0;
  // Scaling comes before rounding, so XF_LTOFX keeps sixteenths: 1.5 becomes 24.
  const double out_scale = iMode == XF_LTOFX ? 16.0 : 1.0;
  // POINTL and POINTFIX are both two LONGs: the same walk serves every mode,
  // and a point is read before it is written, so pvIn may be pvOut.
  const auto* in = static_cast<const LONG*>(pvIn);
  auto* out = static_cast<LONG*>(pvOut);
  for (ULONG i = 0; i < cPoints; ++i) {
    const double px = in[2 * i] * in_scale, py = in[2 * i + 1] * in_scale;
    const double qx = (px * a + py * c + e) * out_scale, qy = (px * b + py * d + f) * out_scale;
    out[2 * i] = round_long(qx);
    out[2 * i + 1] = round_long(qy);
  }
  return TRUE;
}

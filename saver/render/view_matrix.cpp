// The camera's projection and eye transforms (view_matrix.h). The arithmetic
// follows GLU's, precision included: the projection in double, the eye's
// axes in single precision (a float cross product, float normalisation),
// then the eye's offset as a double translation. Built without contraction
// into fused multiply-adds, which would round differently.
#include "view_matrix.h"

#include <cmath>

#include "gl_api.h"

#if defined(_WIN32)

void MultPerspective(double FovY, double Aspect, double Near, double Far) {
  gluPerspective(FovY, Aspect, Near, Far);
}

void MultLookAt(double EyeX, double EyeY, double EyeZ, double CenterX, double CenterY, double CenterZ, double UpX,
                double UpY, double UpZ) {
  gluLookAt(EyeX, EyeY, EyeZ, CenterX, CenterY, CenterZ, UpX, UpY, UpZ);
}

#else

namespace {

constexpr double Pi = 3.14159265358979323846;

void Normalize(float V[3]) {
  // The sum in float, its root in double, rounded back to float.
  const float r = static_cast<float>(std::sqrt(static_cast<double>(V[0] * V[0] + V[1] * V[1] + V[2] * V[2])));
  if (r == 0.0f) return;
  V[0] /= r;
  V[1] /= r;
  V[2] /= r;
}

void Cross(const float A[3], const float B[3], float Out[3]) {
  Out[0] = A[1] * B[2] - A[2] * B[1];
  Out[1] = A[2] * B[0] - A[0] * B[2];
  Out[2] = A[0] * B[1] - A[1] * B[0];
}

}  // namespace

void MultPerspective(double FovY, double Aspect, double Near, double Far) {
  const double radians = FovY / 2 * Pi / 180;
  const double depth = Far - Near;
  const double sine = std::sin(radians);
  if (depth == 0 || sine == 0 || Aspect == 0) return;
  const double cotangent = std::cos(radians) / sine;
  // Column-major, as GL reads it.
  GLdouble m[16] = {};
  m[0] = cotangent / Aspect;
  m[5] = cotangent;
  m[10] = -(Far + Near) / depth;
  m[11] = -1;
  m[14] = -2 * Near * Far / depth;
  glMultMatrixd(m);
}

void MultLookAt(double EyeX, double EyeY, double EyeZ, double CenterX, double CenterY, double CenterZ, double UpX,
                double UpY, double UpZ) {
  float forward[3] = {static_cast<float>(CenterX - EyeX), static_cast<float>(CenterY - EyeY),
                      static_cast<float>(CenterZ - EyeZ)};
  float up[3] = {static_cast<float>(UpX), static_cast<float>(UpY), static_cast<float>(UpZ)};
  float side[3];
  Normalize(forward);
  Cross(forward, up, side);
  Normalize(side);
  // The up direction made square to the others.
  Cross(side, forward, up);
  // Column-major: the rows are side, up and -forward.
  GLfloat m[16] = {side[0], up[0], -forward[0], 0, side[1], up[1], -forward[1], 0,
                   side[2], up[2], -forward[2], 0, 0,       0,     0,           1};
  glMultMatrixf(m);
  glTranslated(-EyeX, -EyeY, -EyeZ);
}

#endif

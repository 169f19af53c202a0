// The camera's projection and eye transforms, multiplied onto the current GL
// matrix: the same matrices, to the last bit, as the GLU calls of the same
// names give, so that frames do not change with the library that computes
// them. On Windows they are the system's GLU calls; elsewhere they are
// computed here and the program needs no GLU library.
#pragma once

// gluPerspective: a symmetric frustum of FovY degrees vertically, width over
// height Aspect, depth range [Near, Far]. Does nothing when the range is
// empty, the angle a multiple of 360 degrees or the aspect 0.
void MultPerspective(double FovY, double Aspect, double Near, double Far);

// gluLookAt: the eye at Eye looking at Center, Up pointing up.
void MultLookAt(double EyeX, double EyeY, double EyeZ, double CenterX, double CenterY, double CenterZ, double UpX,
                double UpY, double UpZ);

// The view matrices against the system GLU's: the GL matrix after either,
// read back, must be the same to the bit, or frames would change.
#include <GL/glu.h>

#include <cstring>
#include <random>

#include "render_fixture.h"
#include "view_matrix.h"

namespace {

struct TMatrix {
  GLfloat M[16];
  bool operator==(const TMatrix& O) const { return std::memcmp(M, O.M, sizeof M) == 0; }
};

std::ostream& operator<<(std::ostream& Out, const TMatrix& T) {
  Out.precision(9);
  for (GLfloat v : T.M) Out << v << ' ';
  return Out;
}

class ViewMatrixTest : public RenderTest {
protected:
  void SetUp() override {
    RenderTest::SetUp();
    Make(16, 16);
  }

  // The matrix of Mode after F, applied to a matrix that is not the
  // identity (so that a call loading rather than multiplying shows).
  template <class F>
  static TMatrix After(GLenum Mode, F Apply) {
    glMatrixMode(Mode);
    glLoadIdentity();
    glRotated(17, 0.3, -0.5, 0.8);
    glTranslated(0.25, -2, 3.5);
    Apply();
    TMatrix t;
    glGetFloatv(Mode == GL_PROJECTION ? GL_PROJECTION_MATRIX : GL_MODELVIEW_MATRIX, t.M);
    return t;
  }
};

TEST_F(ViewMatrixTest, PerspectiveIsGlusToTheBit) {
  struct Case {
    double FovY, Aspect, Near, Far;
  };
  const Case cases[] = {
      // The saver's: both angles at the tested sizes.
      {30, 1920.0 / 1080, 0.001, 1000}, {150, 1920.0 / 1080, 0.001, 1000}, {30, 800.0 / 600, 0.001, 1000},
      {150, 320.0 / 200, 0.001, 1000},  {30, 257.0 / 511, 0.001, 1000},    {150, 257.0 / 511, 0.001, 1000},
      {89.5, 1e-3, 0.5, 7},             {179.9, 1e4, 2, 3},                {1e-3, 1, -1, 1},
      // Degenerate: nothing is multiplied (an empty depth range, no angle,
      // no aspect), or infinities as GLU gives them.
      {30, 1, 5, 5}, {0, 1, 1, 2}, {360, 1, 1, 2}, {30, 0, 1, 2}, {30, 1.0 / 0.0, 0.001, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.FovY << " deg, aspect " << c.Aspect << ", " << c.Near << ".." << c.Far);
    const TMatrix glu = After(GL_PROJECTION, [&] { gluPerspective(c.FovY, c.Aspect, c.Near, c.Far); });
    const TMatrix own = After(GL_PROJECTION, [&] { MultPerspective(c.FovY, c.Aspect, c.Near, c.Far); });
    EXPECT_EQ(own, glu);
  }
}

TEST_F(ViewMatrixTest, LookAtIsGlusToTheBit) {
  struct Case {
    double Eye[3], Center[3], Up[3];
  };
  std::vector<Case> cases = {
      // The chase camera's kind: GL units near the ground, up far above.
      {{0.1, 0.2, 0.006}, {0.1003, 0.2001, 0.0055}, {0.3, 0.1, 50.006}},
      {{-0.7, 0.45, 0.012}, {-0.6, 0.44, 0.0}, {-0.7, 0.45, 50.012}},
      // Far from the origin: the float difference of close doubles.
      {{1000.123456789, -999.987654321, 3.3}, {1000.123456788, -999.987654322, 3.2999999}, {0, 0, 1}},
      // Degenerate: the eye on the centre (no direction), up along the view
      // (no side).
      {{1, 2, 3}, {1, 2, 3}, {0, 0, 1}},
      {{0, 0, 0}, {0, 0, 5}, {0, 0, 1}},
  };
  std::mt19937 rng(20261217);
  std::uniform_real_distribution<double> coord(-2, 2), scale(-6, 6);
  for (int i = 0; i < 300; ++i) {
    const double s = std::pow(10.0, scale(rng));
    cases.push_back({{coord(rng), coord(rng), coord(rng)},
                     {coord(rng), coord(rng), coord(rng)},
                     {coord(rng) * s, coord(rng) * s, coord(rng) * s}});
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(::testing::Message() << "case " << i);
    const TMatrix glu = After(GL_MODELVIEW, [&] {
      gluLookAt(c.Eye[0], c.Eye[1], c.Eye[2], c.Center[0], c.Center[1], c.Center[2], c.Up[0], c.Up[1], c.Up[2]);
    });
    const TMatrix own = After(GL_MODELVIEW, [&] {
      MultLookAt(c.Eye[0], c.Eye[1], c.Eye[2], c.Center[0], c.Center[1], c.Center[2], c.Up[0], c.Up[1], c.Up[2]);
    });
    ASSERT_EQ(own, glu);
  }
}

}  // namespace

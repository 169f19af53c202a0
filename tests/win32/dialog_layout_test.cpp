// The settings dialog's layout at display scales: scaled, grown to its
// content, nothing overlapping, nothing past the client edge.
#include "dialog_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <string>
#include <vector>

namespace {

using plat::ControlKind;
using plat::Rect;
using plat::win32::ContentSize;
using plat::win32::LayOutDialog;

// The settings dialog as described (96-dpi pixels).
plat::DialogDesc Settings() {
  plat::DialogDesc d;
  d.ClientWidth = 294;
  d.ClientHeight = 151;
  d.Controls = {
      {"cbShowTime", ControlKind::CheckBox, 24, 16, 97, 17, "Show time", false, false},
      {"cbShowTrails", ControlKind::CheckBox, 24, 40, 97, 17, "Show trails", false, false},
      {"OK", ControlKind::Button, 128, 112, 75, 25, "OK", true, false},
      {"Cancel", ControlKind::Button, 208, 112, 75, 25, "Cancel", false, true},
      {"lLink", ControlKind::Link, 88, 80, 123, 13, "https://snowmere.example.org", false, false},
      {"Label1", ControlKind::Label, 24, 80, 52, 13, "Developer:", false, false},
  };
  return d;
}
enum { ShowTime, ShowTrails, OK, Cancel, Link, Developer };

bool Overlap(const Rect& A, const Rect& B) {
  return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

std::string Str(const Rect& R) {
  return std::to_string(R.Left) + "," + std::to_string(R.Top) + " " + std::to_string(R.Width()) + "x" +
         std::to_string(R.Height());
}

TEST(DialogLayout, AtScaleOneWithContentThatFitsItIsTheDescription) {
  plat::DialogDesc d = Settings();
  // Content as Wine's MS Sans Serif 8 takes it at 96 dpi: "Developer:" wider
  // than its rectangle, into the space before the link, which stays.
  std::vector<ContentSize> need = {{79, 13}, {82, 13}, {32, 21}, {54, 21}, {176, 13}, {63, 13}};
  auto l = LayOutDialog(d, 1.0, need);
  EXPECT_EQ(l.ClientWidth, 294);
  EXPECT_EQ(l.ClientHeight, 151);
  for (size_t i = 0; i < d.Controls.size(); ++i) {
    const plat::ControlDesc& c = d.Controls[i];
    int w = std::max(c.Width, need[i].Width);  // a label is as wide as its text
    EXPECT_EQ(Str(l.Controls[i]), Str(Rect{c.Left, c.Top, c.Left + w, c.Top + c.Height})) << c.Name;
  }
}

TEST(DialogLayout, ScaledRectanglesWhenTheContentFits) {
  auto l = LayOutDialog(Settings(), 1.5, {});
  EXPECT_EQ(l.ClientWidth, 441);
  EXPECT_EQ(l.ClientHeight, 227);
  EXPECT_EQ(Str(l.Controls[ShowTime]), "36,24 146x26");
  EXPECT_EQ(Str(l.Controls[OK]), "192,168 113x38");
  EXPECT_EQ(Str(l.Controls[Cancel]), "312,168 113x38");
  EXPECT_EQ(Str(l.Controls[Developer]), "36,120 78x20");
  EXPECT_EQ(Str(l.Controls[Link]), "132,120 185x20");
}

// What grows pushes what follows it in its row or below it, keeping a gap.
TEST(DialogLayout, GrownContentMovesWhatFollows) {
  struct Case {
    const char* Name;
    double Scale;
    std::vector<ContentSize> Need;
    int LinkLeft, ClientWidth, OkTop, ClientHeight;
  } cases[] = {
      // "Developer:" wider than its place and its gap: the link moves on.
      {"label pushes link", 1.5, {{}, {}, {}, {}, {}, {120, 20}}, 36 + 120 + 9, 441, 168, 227},
      // A link past the edge widens the dialog; the buttons keep to its right edge.
      {"link widens dialog", 1.5, {{}, {}, {}, {}, {400, 20}, {}}, 132, 132 + 400 + 17, 168, 227},
      // A taller check box pushes the rows below it down and the dialog grows.
      {"fits at 2", 2.0, {}, 176, 588, 224, 302},
      // Its growth first fills the space below it, then moves the rest down.
      {"taller row absorbed", 2.0, {{}, {0, 100}, {}, {}, {}, {}}, 176, 588, 224, 302},
      {"taller row", 2.0, {{}, {0, 120}, {}, {}, {}, {}}, 176, 588, 242, 320},
  };
  for (const Case& t : cases) {
    auto l = LayOutDialog(Settings(), t.Scale, t.Need);
    EXPECT_EQ(l.Controls[Link].Left, t.LinkLeft) << t.Name;
    EXPECT_EQ(l.ClientWidth, t.ClientWidth) << t.Name;
    EXPECT_EQ(l.Controls[OK].Top, t.OkTop) << t.Name;
    EXPECT_EQ(l.ClientHeight, t.ClientHeight) << t.Name;
    // The buttons stay at the right edge, at their scaled margin.
    EXPECT_EQ(l.ClientWidth - l.Controls[Cancel].Right, std::lround(294 * t.Scale) - std::lround(283 * t.Scale))
        << t.Name;
  }
}

// Whatever the content, at any scale: every control at least as big as its
// content and its scaled rectangle, none overlapping, all inside the client area.
TEST(DialogLayout, NothingOverlapsAndEverythingFitsAtAnyScale) {
  const double scales[] = {1.0, 1.25, 1.5, 1.75, 2.0, 3.0};
  const int grow[] = {0, 1, 3};  // content: none, about the rectangle, far bigger
  plat::DialogDesc d = Settings();
  for (double s : scales)
    for (int g : grow) {
      std::vector<ContentSize> need;
      for (const auto& c : d.Controls)
        need.push_back({static_cast<int>(c.Width * s * g / 2), static_cast<int>(c.Height * s * g / 2)});
      auto l = LayOutDialog(d, s, need);
      SCOPED_TRACE("scale " + std::to_string(s) + " growth " + std::to_string(g));
      EXPECT_GE(l.ClientWidth, static_cast<int>(294 * s));
      EXPECT_GE(l.ClientHeight, static_cast<int>(151 * s));
      for (size_t i = 0; i < d.Controls.size(); ++i) {
        const Rect& r = l.Controls[i];
        EXPECT_GE(r.Width(), need[i].Width) << d.Controls[i].Name;
        EXPECT_GE(r.Height(), need[i].Height) << d.Controls[i].Name;
        EXPECT_GE(r.Width(), static_cast<int>(d.Controls[i].Width * s)) << d.Controls[i].Name;
        EXPECT_GE(r.Left, 0) << d.Controls[i].Name;
        EXPECT_GE(r.Top, 0) << d.Controls[i].Name;
        EXPECT_LE(r.Right, l.ClientWidth) << d.Controls[i].Name;
        EXPECT_LE(r.Bottom, l.ClientHeight) << d.Controls[i].Name;
        for (size_t j = i + 1; j < d.Controls.size(); ++j)
          EXPECT_FALSE(Overlap(r, l.Controls[j])) << d.Controls[i].Name << " and " << d.Controls[j].Name;
      }
    }
}

}  // namespace

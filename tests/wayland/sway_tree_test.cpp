// Which outputs sway's tiled windows cover, read from layout trees shaped as
// sway's GET_TREE gives them (trimmed to the fields that matter).
#include "sway_tree.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using plat::wayland::CoveredOutputs;

// Gives the "rect" member as a JSON fragment, not a whole object. For example, Rect(0, 30, 1280,
// 690) is a workspace that starts 30 pixels down and still ends at the output's bottom edge, 720.
std::string Rect(int X, int Y, int W, int H) {
  return "\"rect\": {\"x\": " + std::to_string(X) + ", \"y\": " + std::to_string(Y) +
         ", \"width\": " + std::to_string(W) + ", \"height\": " + std::to_string(H) + "}";
}
std::string Con(const std::string& RectJson) {
  return "{\"type\": \"con\", \"name\": \"a window \\u00e9\", " + RectJson + ", \"nodes\": []}";
}
// Output OUT-1 (1280x720 at 0,0) showing workspace "1" at WsRect with the
// given tiled and floating windows; workspace "2", not shown, has a window
// filling it.
std::string Tree(const std::string& WsRect, const std::string& Tiled, const std::string& Floating = "",
                 const std::string& Shown = "1") {
  // The root also holds the "__i3" output with its scratch workspace, which must never be
  // reported. Workspace "2" always holds one full-size tiled window, so the result depends on
  // which workspace current_workspace names.
  return "{\"type\": \"root\", \"name\": \"root\", " + Rect(0, 0, 1280, 720) +
         ", \"nodes\": ["
         "{\"type\": \"output\", \"name\": \"__i3\", " + Rect(0, 0, 1280, 720) +
         ", \"nodes\": [{\"type\": \"workspace\", \"name\": \"__i3_scratch\", " + Rect(0, 0, 1280, 720) +
         ", \"nodes\": [], \"floating_nodes\": []}]},"
         "{\"type\": \"output\", \"name\": \"OUT-1\", \"current_workspace\": \"" + Shown + "\", " +
         Rect(0, 0, 1280, 720) +
         ", \"nodes\": ["
         "{\"type\": \"workspace\", \"name\": \"1\", " + WsRect + ", \"nodes\": [" + Tiled +
         "], \"floating_nodes\": [" + Floating + "]},"
         "{\"type\": \"workspace\", \"name\": \"2\", " + Rect(0, 0, 1280, 720) + ", \"nodes\": [" +
         Con(Rect(0, 0, 1280, 720)) + "], \"floating_nodes\": []}"
         "]}]}";
}

// Tiled children must fill the workspace rectangle with no gap between or around them; overlaps
// are allowed and floating nodes are ignored. A workspace cut short by a top panel still counts,
// but one inset on every side by outer gaps does not.
TEST(SwayTree, TiledWindowsCoverTheShownWorkspaceOnly) {
  const std::string full = Rect(0, 0, 1280, 720);
  // 30 + 690 = 720, so only the top edge moves in from the output's edge.
  const std::string barTop = Rect(0, 30, 1280, 690);  // a panel along the top
  struct Case {
    std::string Json;
    bool Covered;
    const char* What;
  };
  // With Shown set to "2", the full window on workspace 2 decides the result even though workspace
  // 1 is empty. With Shown set to "3", no workspace matches, so nothing is covered.
  const Case cases[] = {
      {Tree(full, Con(full)), true, "one tiled window"},
      {Tree(full, Con(Rect(0, 0, 640, 720)) + "," + Con(Rect(640, 0, 640, 720))), true, "two side by side"},
      {Tree(full, Con(full) + "," + Con(full)), true, "tabs: overlapping children"},
      {Tree(barTop, Con(barTop)), true, "beside a panel"},
      {Tree(full, ""), false, "no window"},
      {Tree(full, "", Con(full)), false, "a floating window only"},
      {Tree(full, Con(Rect(10, 10, 1260, 700))), false, "gaps around the window"},
      {Tree(full, Con(Rect(0, 0, 635, 720)) + "," + Con(Rect(645, 0, 635, 720))), false, "a gap between"},
      {Tree(Rect(10, 10, 1260, 700), Con(Rect(10, 10, 1260, 700))), false, "outer gaps shrink the workspace"},
      {Tree(full, "", "", "2"), true, "the shown workspace is the other one"},
      {Tree(full, Con(full), "", "3"), false, "the shown workspace is not in the tree"},
  };
  for (const Case& c : cases) {
    std::set<std::string> names;
    // Well-formed input must be accepted even when no output ends up covered.
    ASSERT_TRUE(CoveredOutputs(c.Json, names)) << c.What;
    EXPECT_EQ(names.count("OUT-1"), c.Covered ? 1u : 0u) << c.What;
    EXPECT_EQ(names.count("__i3"), 0u) << c.What;
  }
}

TEST(SwayTree, BadInputIsRefusedWithNothingCovered) {
  const std::string good = Tree(Rect(0, 0, 1280, 720), Con(Rect(0, 0, 1280, 720)));
  std::string deep;
  // Nesting 10000 levels deep has to be refused like any other malformed input.
  for (int i = 0; i < 10000; ++i) deep += "[";
  const std::string bad[] = {"",
                             "[]",
                             "{\"nodes\": 3}",
                             good.substr(0, good.size() / 2),
                             good + "}",
                             "{\"nodes\": [\"unterminated}",
                             "{\"nodes\": [\"bad escape \\q\"]}",
                             deep};
  for (const std::string& b : bad) {
    // The set starts with an entry so the test can check that a refused parse empties it rather
    // than leaving old contents.
    std::set<std::string> names{"stale"};
    EXPECT_FALSE(CoveredOutputs(b, names)) << b.substr(0, 40);
    EXPECT_TRUE(names.empty());
  }
}

}  // namespace

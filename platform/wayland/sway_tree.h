// Which outputs' backgrounds sway's tiled windows cover, from the layout tree
// sway gives over its IPC socket (GET_TREE's JSON). Neither wlr protocols nor
// frame callbacks tell it: sway keeps sending frame callbacks to a background
// surface under tiled windows, and foreign-toplevel does not say whether a
// window tiles or floats, nor where it is.
#pragma once

#include <set>
#include <string>

namespace plat {
namespace wayland {

// The names of the outputs whose shown workspace has tiled windows filling
// it edge to edge (no gaps between or around them). Floating windows never
// count (they may leave the background visible); a workspace without tiled
// windows is not covered. A panel's strip is not part of the workspace, so a
// workspace filled beside a panel counts as covered. False, with the set
// empty, when Json is not such a tree (malformed, nested too deeply).
bool CoveredOutputs(const std::string& Json, std::set<std::string>& Names);

}  // namespace wayland
}  // namespace plat

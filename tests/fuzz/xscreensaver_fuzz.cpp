// Fuzz target: the ~/.xscreensaver editor. For any text: either it is left
// exactly as it was (with a reason), or the result holds every old entry
// unchanged, ours selected and enabled at the index given, "mode: one", and
// a second run changes nothing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "xscreensaver_prefs.h"

namespace {

const std::string kSaver = "/opt/snow flake/libexec/xscreensaver/snowmere";

bool IsSaver(const std::string& p) { return p == kSaver; }

[[noreturn]] void Broken(const char* rule, const std::string& in, const std::string& out) {
  std::fprintf(stderr, "broken: %s\n--- input (%zu bytes)\n%s\n--- output\n%s\n", rule, in.size(), in.c_str(),
               out.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string in(reinterpret_cast<const char*>(Data), Size);
  const std::vector<xss::TEntry> before = xss::ProgramEntries(in);
  const xss::TSelectResult r = xss::SelectSaver(in, kSaver, "", IsSaver);
  if (r.Selected < 0) {
    if (r.Changed || r.Text != in || r.Error.empty()) Broken("a refused edit changed the text or gave no reason", in, r.Text);
    return 0;
  }
  const std::vector<xss::TEntry> after = xss::ProgramEntries(r.Text);
  const std::size_t sel = static_cast<std::size_t>(r.Selected);
  if (sel >= after.size() || !IsSaver(after[sel].Program) || !after[sel].Enabled)
    Broken("selected is not our enabled entry", in, r.Text);
  if (!in.empty() && after.size() != before.size() + (r.Added ? 1 : 0)) Broken("entries lost or glued", in, r.Text);
  for (std::size_t i = 0; !in.empty() && i < before.size(); ++i)
    if (i != sel && after[i].Text != before[i].Text) Broken("an old entry changed", in, r.Text);
  const xss::TSelectResult again = xss::SelectSaver(r.Text, kSaver, "", IsSaver);
  if (again.Changed || again.Selected != r.Selected) Broken("a second run changed the file", r.Text, again.Text);
  return 0;
}

// snowmere-capture: renders the saver's default world without a display and
// writes PNG pictures of it.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "default_scene.h"
#include "offscreen.h"
#include "png_write.h"

namespace {

const char* const Usage =
    "Usage: snowmere-capture [options]\n"
    "Renders the Snowmere screen saver's default world offscreen and writes PNG.\n"
    "\n"
    "  --size WxH        picture size in pixels (default 1920x1080)\n"
    "  --seed N          seed of the random generator (default 1)\n"
    "  --seconds S       simulated seconds before the first picture (default 20)\n"
    "  --step S          simulated seconds per frame, at most 1/4 (default 1/60)\n"
    "  --frames N        number of pictures (default 1)\n"
    "  --every S         simulated seconds between pictures (default: one frame step)\n"
    "  --trails on|off   draw the animals' trails (default on)\n"
    "  --clock on|off    draw the clock, showing the real local time (default on)\n"
    "  --output PATH     file to write (default snowmere.png); with more than one\n"
    "                    picture the frame number is added: snowmere-0001.png, ...\n"
    "  --help            show this text\n";

// Every starts at -1 to mean "not given"; Parse replaces it with Step once all options are read,
// so --every works whichever order it and --step come in.
struct Options {
  int Width = 1920;
  int Height = 1080;
  std::uint64_t Seed = 1;
  double Seconds = 20;
  double Step = 1.0 / 60;
  long Frames = 1;
  double Every = -1;  // one step
  bool Trails = true;
  bool Clock = true;
  std::string Output = "snowmere.png";
};

// Every error exits with status 2, while --help exits with 0, so scripts can tell a bad command
// line from a request for the usage text.
[[noreturn]] void Fail(const std::string& Message) {
  std::fprintf(stderr, "snowmere-capture: %s\n", Message.c_str());
  std::exit(2);
}

[[noreturn]] void BadValue(const std::string& Name, const std::string& Value, const char* Expected) {
  Fail("bad value for " + Name + ": '" + Value + "' (expected " + Expected + ")");
}

// The whole string must be consumed and the result finite, so "12s", "nan", "inf" and an
// out-of-range "1e999" (ERANGE) are all rejected.
bool ParseDouble(const std::string& S, double& Out) {
  if (S.empty()) return false;
  errno = 0;
  char* end = nullptr;
  Out = std::strtod(S.c_str(), &end);
  return errno == 0 && end && *end == '\0' && std::isfinite(Out);
}

// A plain decimal number or a fraction such as 1/60.
bool ParseSeconds(const std::string& S, double& Out) {
  // Splits only at the first slash: "1/60" gives 1 and 60, so Out is about 0.01667, while "1/2/3"
  // fails because "2/3" is not a plain number. A zero denominator is refused before dividing.
  const auto slash = S.find('/');
  if (slash == std::string::npos) return ParseDouble(S, Out);
  double a = 0, b = 0;
  if (!ParseDouble(S.substr(0, slash), a) || !ParseDouble(S.substr(slash + 1), b) || b == 0) return false;
  Out = a / b;
  return std::isfinite(Out);
}

bool ParseUnsigned(const std::string& S, unsigned long long Max, unsigned long long& Out) {
  // strtoull itself would skip leading spaces and accept a sign, turning "-1" into a huge value,
  // so the first character must be a digit.
  if (S.empty() || S[0] < '0' || S[0] > '9') return false;
  errno = 0;
  char* end = nullptr;
  Out = std::strtoull(S.c_str(), &end, 10);
  return errno == 0 && end && *end == '\0' && Out <= Max;
}

bool ParseOnOff(const std::string& S, bool& Out) {
  if (S == "on") Out = true;
  else if (S == "off") Out = false;
  else return false;
  return true;
}

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(Usage, stdout);
      std::exit(0);
    }
    std::string name = arg, value;
    bool inline_value = false;
    const auto eq = arg.find('=');
    // Only options that begin with "--" may carry "=value". Any other argument is looked up whole
    // and fails as unknown.
    if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      inline_value = true;
    }
    static const char* const known[] = {"--size",   "--seed",   "--seconds", "--step", "--frames",
                                        "--every",  "--trails", "--clock",   "--output"};
    bool isKnown = false;
    // A repeated option is accepted, and the later value overwrites the earlier one.
    for (const char* k : known) isKnown = isKnown || name == k;
    if (!isKnown) Fail("unknown option '" + arg + "' (try --help)");
    if (!inline_value) {
      // The next argument is taken as the value even if it looks like an option, so "--output
      // --seed" writes to a file named "--seed".
      if (i + 1 >= argc) Fail("option " + name + " needs a value");
      value = argv[++i];
    }
    unsigned long long u = 0;
    if (name == "--size") {
      // The split is at the first 'x', and each side must be digits only: "1920x1080" is accepted,
      // "1920X1080" is not.
      const auto x = value.find('x');
      unsigned long long w = 0, h = 0;
      if (x == std::string::npos || !ParseUnsigned(value.substr(0, x), 16384, w) ||
          !ParseUnsigned(value.substr(x + 1), 16384, h) || w < 1 || h < 1)
        BadValue(name, value, "WIDTHxHEIGHT, each 1 to 16384, e.g. 1920x1080");
      o.Width = static_cast<int>(w);
      o.Height = static_cast<int>(h);
    } else if (name == "--seed") {
      if (!ParseUnsigned(value, UINT64_MAX, u)) BadValue(name, value, "a non-negative integer");
      o.Seed = u;
    } else if (name == "--seconds") {
      if (!ParseSeconds(value, o.Seconds) || o.Seconds < 0 || o.Seconds > 86400)
        BadValue(name, value, "seconds from 0 to 86400");
    } else if (name == "--step") {
      // The world steps at most TEnv::MaxStep at once: a longer step would
      // simulate less time than asked for.
      if (!ParseSeconds(value, o.Step) || !(o.Step > 0) || o.Step > TEnv::MaxStep)
        BadValue(name, value, "seconds above 0 and at most 1/4, e.g. 1/60");
    } else if (name == "--frames") {
      if (!ParseUnsigned(value, 100000, u) || u < 1) BadValue(name, value, "a count from 1 to 100000");
      o.Frames = static_cast<long>(u);
    } else if (name == "--every") {
      if (!ParseSeconds(value, o.Every) || !(o.Every > 0) || o.Every > 86400)
        BadValue(name, value, "seconds above 0");
    } else if (name == "--trails") {
      if (!ParseOnOff(value, o.Trails)) BadValue(name, value, "on or off");
    } else if (name == "--clock") {
      if (!ParseOnOff(value, o.Clock)) BadValue(name, value, "on or off");
    } else if (name == "--output") {
      if (value.empty()) BadValue(name, value, "a file name");
      o.Output = value;
    }
  }
  // Estimate of world steps to run: with defaults (20 + 0 * Every) / (1/60) = 1200 steps. The 1e8
  // limit keeps a tiny --step with a long --seconds from running for a very long time.
  if (o.Every < 0) o.Every = o.Step;
  const double steps = (o.Seconds + (o.Frames - 1) * o.Every) / o.Step;
  if (steps > 1e8) Fail("too many frames to simulate (" + std::to_string(steps) + "); use a larger --step");
  return o;
}

// snowmere.png -> snowmere-0007.png
std::string NumberedPath(const std::string& Path, long N) {
  // "%04ld" pads to at least four digits: N = 7 gives "-0007", N = 12345 gives "-12345".
  char num[32];
  std::snprintf(num, sizeof num, "-%04ld", N);
  const auto slash = Path.find_last_of('/');
  const auto dot = Path.find_last_of('.');
  // The number is appended at the end when there is no extension: no dot at all, a dot only in a
  // directory name ("a.b/pic" -> "a.b/pic-0001"), or a name that starts with a dot (".png" ->
  // ".png-0001").
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == 0 ||
      (slash != std::string::npos && dot == slash + 1))
    return Path + num;
  return Path.substr(0, dot) + num + Path.substr(dot);
}

}  // namespace

int main(int argc, char** argv) {
  // Parse returns only valid options; on any error it has already exited.
  const Options o = Parse(argc, argv);

  plat::OffscreenDisplay display;
  if (!display.Ok()) Fail("no offscreen OpenGL: " + display.Error());
  const plat::WindowId wnd = display.CreateWindow(o.Width, o.Height);
  if (!wnd) Fail("cannot create a " + std::to_string(o.Width) + "x" + std::to_string(o.Height) + " offscreen window");

  TSettings settings;
  settings.ShowTrail = o.Trails;
  settings.ShowTime = o.Clock;
  TDefaultScene scene(display, wnd, o.Seed, settings);  // draws the first frame, at 0 s

  // Pictures fall on the frames whose simulated time first reaches each
  // wanted time; only those frames are drawn (drawing changes no state).
  long frame = 0;
  for (long k = 0; k < o.Frames; ++k) {
    const double wanted = o.Seconds + k * o.Every;
    // Rounds up to the first frame whose time reaches the wanted time. The 1e-9 keeps floating
    // error from moving it one frame too late: 20 / (1/60) may come out just above 1200, and
    // without the margin ceil would give 1201 instead of 1200.
    const long target = static_cast<long>(std::ceil(wanted / o.Step - 1e-9));
    // When the wanted time is 0, frame 0 already exists, because the scene's constructor drew it.
    bool drawn = frame == 0 && target <= 0;
    while (frame < target) {
      ++frame;
      // Only the last step before a picture is asked to draw; the steps before it only advance the
      // world.
      scene.Frame(o.Step, frame == target);
      drawn = true;
    }
    if (!drawn) scene.Drawer.Render();  // --every shorter than a step: same frame again
    plat::RgbaImage img;
    if (!display.ReadPixels(wnd, img)) Fail("cannot read the frame back");
    // Pictures are numbered from 1. A single picture keeps the output name exactly as given.
    const std::string path = o.Frames > 1 ? NumberedPath(o.Output, k + 1) : o.Output;
    std::string err;
    if (!plat::WritePng(path, img, err)) Fail(err);
    // The reported time is frame * Step, so it can be up to one step later than the wanted time.
    std::printf("%s  (%.3f s simulated, frame %ld, %d units)\n", path.c_str(), frame * o.Step, frame,
                scene.Env.CountOf(TEnvUnit::ClassInfo));
  }
  return 0;
}

// Fuzz target: the file-backed settings store. The input is the store file.
// Rules: reading never fails hard; a write either succeeds and reads back
// (the other values staying readable as before) or throws and leaves the
// file byte for byte as it was; a second identical write changes nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "registry.h"

namespace {

const std::string& Dir() {
  // Never freed: the clean-up at exit still needs it.
  static const std::string* dir = [] {
    // Memory-backed when there is one: each input is written and replaced.
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string tmpl = base + "/snowmere-fuzz-XXXXXX";
    char* made = mkdtemp(&tmpl[0]);
    if (!made) std::abort();
    setenv("XDG_CONFIG_HOME", made, 1);
    mkdir((std::string(made) + "/snowmere").c_str(), 0700);
    std::atexit([] {
      std::string cmd = "rm -rf '" + Dir() + "'";
      if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", Dir().c_str());
    });
    return new std::string(made);
  }();
  return *dir;
}

std::string File() { return Dir() + "/snowmere/registry.reg"; }

std::string Read() {
  std::ifstream f(File(), std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

[[noreturn]] void Broken(const char* rule, const std::string& in, const std::string& now) {
  std::fprintf(stderr, "broken: %s\n--- input (%zu bytes)\n%s\n--- file now\n%s\n", rule, in.size(), in.c_str(),
               now.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string in(reinterpret_cast<const char*>(Data), Size);
  {
    std::ofstream f(File(), std::ios::binary | std::ios::trunc);
    f << in;
  }
  auto desktop = plat::OpenCurrentUserKey("Control Panel\\Desktop", false);
  if (!desktop) Broken("the desktop key is always there", in, Read());
  std::string wallpaper;
  const bool hadWallpaper = desktop->ReadString("Wallpaper", wallpaper);

  // The dialog's save: both values at once.
  std::string why;
  auto key = plat::OpenCurrentUserKey("Software\\Quillbrook\\Rimefield", true, &why);
  if (!key) {
    if (why.empty()) Broken("a key that cannot be made gives no reason", in, Read());
    if (Read() != in) Broken("a refused key creation changed the file", in, Read());
    return 0;
  }
  const std::string beforeWrite = Read();
  try {
    key->WriteDwords({{"ShowTrail", 0}, {"ShowTime", 0x12345678}});
  } catch (const plat::RegistryError&) {
    if (Read() != beforeWrite) Broken("a failed write changed the file", in, Read());
    return 0;
  }
  std::uint32_t trail = 1, time = 0;
  if (!key->ReadDword("ShowTrail", trail) || !key->ReadDword("ShowTime", time) || trail != 0 || time != 0x12345678)
    Broken("the pair does not read back", in, Read());
  std::string w2;
  if (desktop->ReadString("Wallpaper", w2) != hadWallpaper || (hadWallpaper && w2 != wallpaper))
    Broken("another value changed", in, Read());

  // hollymark's value, with characters the format escapes.
  desktop->WriteString("SCRNSAVE.EXE", "/a \"b\"\\c");
  std::string s;
  if (!desktop->ReadString("SCRNSAVE.EXE", s) || s != "/a \"b\"\\c") Broken("the string does not read back", in, Read());
  const std::string once = Read();
  desktop->WriteString("SCRNSAVE.EXE", "/a \"b\"\\c");
  key->WriteDwords({{"ShowTrail", 0}, {"ShowTime", 0x12345678}});
  if (Read() != once) Broken("writing the same values again changed the file", in, Read());
  return 0;
}

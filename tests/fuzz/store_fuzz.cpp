// Fuzz target: the file-backed settings store. The input is the store file.
// Rules: reading never fails hard; a write either succeeds and reads back
// (the other values staying readable as before) or throws and leaves the
// file byte for byte as it was; a second identical write changes nothing;
// a save leaves every other value's data as it was and its own values in the
// file once each, as written (checked by a reader of its own).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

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

[[noreturn]] void Broken(const char* rule, const std::string& in, const std::string& now);

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string TrimEnd(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  return s;
}

// A reader of the store file written apart from the store's own: every
// value of the current user's keys as "key\nname" (lower case) -> its data,
// the last one where a name is written twice, and how often each name is
// written. Hex data is compared with its line breaks, continuation
// backslashes and blanks taken out, so only the bytes count. Null for a
// file the store would refuse or one in UTF-16 (checked elsewhere).
struct Values {
  std::map<std::string, std::string> Data;
  std::map<std::string, int> Count;
};

std::optional<Values> ReadValues(const std::string& file) {
  if (file.compare(0, 2, "\xFF\xFE") == 0 || file.find('\0') != std::string::npos) return std::nullopt;
  std::vector<std::string> lines;
  std::size_t pos = file.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (pos <= file.size()) {
    std::size_t nl = std::min(file.find('\n', pos), file.size());
    std::string line = file.substr(pos, nl - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    pos = nl + 1;
  }
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.empty() || TrimEnd(lines[0]) != "Windows Registry Editor Version 5.00") return std::nullopt;
  Values v;
  std::string key;
  bool inKey = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string line = lines[i];
    const std::string t = TrimEnd(line);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
      const std::string path = LowerAscii(t.substr(1, t.size() - 2));
      const std::string root = "hkey_current_user";
      inKey = path == root || path.compare(0, root.size() + 1, root + "\\") == 0;
      key = path == root || !inKey ? "" : path.substr(root.size() + 1);
      continue;
    }
    // "name" (\\ and \" escaped) or @, blanks, '=', blanks, the data.
    std::string name;
    std::size_t j = 0;
    if (line.empty() || (line[0] != '"' && line[0] != '@')) continue;
    if (line[0] == '@') {
      j = 1;
    } else {
      for (j = 1; j < line.size() && line[j] != '"'; ++j) {
        if (line[j] == '\\' && j + 1 < line.size() && (line[j + 1] == '\\' || line[j + 1] == '"')) ++j;
        name += line[j];
      }
      if (j >= line.size()) continue;
      ++j;
    }
    while (j < line.size() && (line[j] == ' ' || line[j] == '\t')) ++j;
    if (j >= line.size() || line[j] != '=') continue;
    ++j;
    while (j < line.size() && (line[j] == ' ' || line[j] == '\t')) ++j;
    std::string data = line.substr(j);
    if (LowerAscii(data.substr(0, 3)) == "hex") {
      std::string joined, part = t.substr(j);
      for (;;) {
        const bool more = !part.empty() && part.back() == '\\';
        if (more) part.pop_back();
        joined += part;
        if (!more || i + 1 >= lines.size()) break;
        part = TrimEnd(lines[++i]);
      }
      data.clear();
      for (char c : joined)
        if (c != ' ' && c != '\t') data += c;
    }
    if (!inKey) continue;
    const std::string id = key + "\n" + LowerAscii(name);
    v.Data[id] = data;
    ++v.Count[id];
  }
  return v;
}

// The save kept every value it was not asked to change, and the ones it
// wrote are there once each in their key with the data asked for.
void CheckSave(const std::string& before, const std::string& after,
               const std::map<std::string, std::string>& written, const std::string& in) {
  std::optional<Values> a = ReadValues(before.empty() ? "Windows Registry Editor Version 5.00\n" : before);
  std::optional<Values> b = ReadValues(after);
  if (!a || !b) return;
  for (const auto& w : written) {
    auto it = b->Data.find(w.first);
    if (it == b->Data.end() || it->second != w.second) Broken("a written value is not in the file as written", in, after);
    if (b->Count[w.first] != 1) Broken("a written value is in its key more than once", in, after);
    a->Data.erase(w.first);
    b->Data.erase(w.first);
  }
  if (a->Data != b->Data) Broken("a value the save did not write changed", in, after);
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
  CheckSave(beforeWrite, Read(),
            {{"software\\quillbrook\\rimefield\nshowtrail", "dword:00000000"},
             {"software\\quillbrook\\rimefield\nshowtime", "dword:12345678"}},
            in);
  std::uint32_t trail = 1, time = 0;
  if (!key->ReadDword("ShowTrail", trail) || !key->ReadDword("ShowTime", time) || trail != 0 || time != 0x12345678)
    Broken("the pair does not read back", in, Read());
  std::string w2;
  if (desktop->ReadString("Wallpaper", w2) != hadWallpaper || (hadWallpaper && w2 != wallpaper))
    Broken("another value changed", in, Read());

  // hollymark's value, with characters the format escapes.
  const std::string beforeString = Read();
  desktop->WriteString("SCRNSAVE.EXE", "/a \"b\"\\c");
  CheckSave(beforeString, Read(), {{"control panel\\desktop\nscrnsave.exe", "\"/a \\\"b\\\"\\\\c\""}}, in);
  std::string s;
  if (!desktop->ReadString("SCRNSAVE.EXE", s) || s != "/a \"b\"\\c") Broken("the string does not read back", in, Read());
  const std::string once = Read();
  desktop->WriteString("SCRNSAVE.EXE", "/a \"b\"\\c");
  key->WriteDwords({{"ShowTrail", 0}, {"ShowTime", 0x12345678}});
  if (Read() != once) Broken("writing the same values again changed the file", in, Read());
  return 0;
}

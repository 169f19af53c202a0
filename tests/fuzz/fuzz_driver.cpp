// Runs a fuzz target without libFuzzer (GCC builds, `make test`): every file
// of the seed corpus, then a fixed number of mutations of them made by a
// generator with a fixed seed, so that every run feeds the same inputs and a
// failure can be replayed. A target reports a broken rule by aborting.
// Usage: fuzz_x CORPUS_DIR ITERATIONS
#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size);

namespace {

std::uint64_t State = 0x9E3779B97F4A7C15ull;

std::uint64_t Next() {  // xorshift64*
  State ^= State >> 12;
  State ^= State << 25;
  State ^= State >> 27;
  return State * 0x2545F4914F6CDD1Dull;
}

std::size_t Below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(Next() % n); }

// Pieces the two formats give meaning to.
const char* const kTokens[] = {"\\", "\\\\", "\\n", "\\n\\", "\n", "\r\n", "\r", " ", "\t", "\"", "=", ":",
                               "\\\n", "\\\r\n", "\\ \n", "" /* a NUL byte */, "\xFF\xFE", "\xEF\xBB\xBF",
                               "programs:", "selected:\t", "mode:\t", "-", "GL:", "[HKEY_CURRENT_USER\\",
                               "Software\\Quillbrook\\Rimefield]\n", "\"ShowTrail\"=dword:", "\"ShowTime\"=",
                               "hex:01,\\\n", "@=", "]", "[", "\xD8\x00", "\x00\xDC", "#", "!"};

std::string Mutate(std::string s, const std::vector<std::string>& seeds) {
  int steps = 1 + static_cast<int>(Below(4));
  for (int k = 0; k < steps; ++k) {
    std::size_t at = Below(s.size() + 1);
    switch (Below(6)) {
      case 0:  // insert a token
      case 1: {
        const char* t = kTokens[Below(sizeof kTokens / sizeof kTokens[0])];
        s.insert(at, t[0] ? std::string(t) : std::string(1, '\0'));
        break;
      }
      case 2:  // erase a run
        if (!s.empty() && at < s.size()) s.erase(at, 1 + Below(std::min<std::size_t>(16, s.size() - at)));
        break;
      case 3:  // flip a byte
        if (at < s.size()) s[at] = static_cast<char>(s[at] ^ (1u << Below(8)));
        break;
      case 4: {  // splice in a piece of another seed
        const std::string& o = seeds[Below(seeds.size())];
        std::size_t from = Below(o.size() + 1);
        s.insert(at, o.substr(from, Below(64)));
        break;
      }
      default:  // cut the end off
        s.resize(at);
        break;
    }
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR ITERATIONS\n", argv[0]);
    return 2;
  }
  std::vector<std::string> names;
  if (DIR* d = opendir(argv[1])) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> seeds;
  for (const std::string& n : names) {
    std::ifstream f(std::string(argv[1]) + "/" + n, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    seeds.push_back(s.str());
  }
  if (seeds.empty()) {
    std::fprintf(stderr, "no seeds in %s\n", argv[1]);
    return 2;
  }
  for (const std::string& s : seeds)
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  const long iterations = std::atol(argv[2]);
  for (long i = 0; i < iterations; ++i) {
    std::string input = Mutate(seeds[Below(seeds.size())], seeds);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  }
  std::printf("%zu seeds and %ld mutations: no rule broken\n", seeds.size(), iterations);
  return 0;
}

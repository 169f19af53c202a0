/*
 * Gives each test its own store. SetUp makes a temporary directory, points XDG_CONFIG_HOME at it
 * and remembers the old value. TearDown restores the variable and deletes the tree. The helpers
 * read, write and list the store directory directly, so tests can seed and inspect raw bytes.
 */
#include "store_fixture.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

// What a first write into an empty root produces: the header, a blank line, the desktop section
// and a blank line.
const char kFreshStore[] =
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"
    "\n";

void StoreTest::SetUp() {
  char tmpl[] = "/tmp/snowmere-store-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so tmpl then holds the created path.
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  Root = tmpl;
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // The flag tells an unset variable apart from an empty one, which TearDown restores differently.
  HadSaved = old != nullptr;
  if (old) Saved = old;
  setenv("XDG_CONFIG_HOME", Root.c_str(), 1);
}

void StoreTest::TearDown() {
  if (HadSaved)
    setenv("XDG_CONFIG_HOME", Saved.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  // Write permission is given back first, so files or folders a test made read-only can still be
  // removed.
  std::string cmd = "chmod -R u+w '" + Root + "' 2>/dev/null; rm -rf '" + Root + "'";
  if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "could not remove " << Root;
}

void StoreTest::WriteStore(const std::string& Content) const {
  // A failed mkdir is ignored because the directory may already exist; the stream check below
  // catches a real failure.
  mkdir(StoreDir().c_str(), 0700);
  // Binary mode with truncation makes the file exactly Content, with CR LF and NUL bytes kept.
  std::ofstream f(StoreFile(), std::ios::binary | std::ios::trunc);
  f << Content;
  ASSERT_TRUE(f.good());
}

std::string StoreTest::ReadStore() const {
  std::ifstream f(StoreFile(), std::ios::binary);
  if (!f) return "<missing>";
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string StoreTest::ListStoreDir() const {
  std::vector<std::string> names;
  if (DIR* d = opendir(StoreDir().c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  // Sorting makes the listing stable, since readdir order is unspecified.
  std::sort(names.begin(), names.end());
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : " ") + n;
  return out;
}

// The settings store against what users' machines hold: UTF-16 exports,
// special files in the store's place, a run as root with a user's HOME,
// messages naming the file and the cause, and writers running at once.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "registry.h"
#include "settings_store.h"
#include "store_fixture.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs body in a child process (with a time limit, so a hang fails instead of
// stopping the suite); returns what the child wrote to its pipe.
template <typename F>
std::string InChild(F&& body, int seconds = 20) {
  int fds[2];
  if (pipe(fds) != 0) return "<pipe>";
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    alarm(static_cast<unsigned>(seconds));
    std::string out = body();
    if (write(fds[1], out.data(), out.size()) < 0) _exit(2);
    _exit(0);
  }
  close(fds[1]);
  std::string out;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return "<killed by signal " + std::to_string(WTERMSIG(status)) + ">";
  return out;
}

class StoreHardeningTest : public StoreTest {
protected:
  void SetUp() override {
    StoreTest::SetUp();
    const char* home = std::getenv("HOME");
    HadHome = home != nullptr;
    if (home) SavedHome = home;
  }
  void TearDown() override {
    if (HadHome)
      setenv("HOME", SavedHome.c_str(), 1);
    else
      unsetenv("HOME");
    StoreTest::TearDown();
  }
  // The store at its default place, ~/.config/snowmere, with HOME = Root.
  std::string UseHome() {
    setenv("HOME", Root.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    return Root + "/.config/snowmere/registry.reg";
  }

private:
  std::string SavedHome;
  bool HadHome = false;
};

// A registry export as saved on Windows: UTF-16LE with a byte-order mark and
// CR LF. Read; written back in the same encoding and line ends, with every
// other value (non-ASCII text, a character outside the BMP, hex data) intact.
TEST_F(StoreHardeningTest, Utf16ExportsAreReadAndWrittenBackAsTheyCame) {
  WriteStore(ReadFile(std::string(FIXTURE_DIR) + "/utf16-export.reg"));
  TSettings s{true, true};
  LoadSettings(s);
  EXPECT_FALSE(s.ShowTrail);
  EXPECT_TRUE(s.ShowTime);
  std::string wallpaper;
  ASSERT_TRUE(plat::OpenCurrentUserKey("Control Panel\\Desktop", false)->ReadString("Wallpaper", wallpaper));
  EXPECT_EQ(wallpaper, "C:\\Users\\J\xC3\xB6rg\\Pictures\\Schnee \xE2\x9D\x84 \xF0\x9F\x8F\x94.bmp");

  SaveSettings(TSettings{true, false});
  plat::OpenCurrentUserKey("Control Panel\\Desktop", false)
      ->WriteString("SCRNSAVE.EXE", "/usr/libexec/xscreensaver/snowmere");
  EXPECT_EQ(ReadStore(), ReadFile(std::string(FIXTURE_DIR) + "/utf16-export-saved.reg"));
}

// Whatever is in the store's place, the saver's load and save end at once
// with the file and the cause; nothing there is replaced.
TEST_F(StoreHardeningTest, UnusableStoresAreNamedWithTheirCause) {
  const std::string store = UseHome();
  struct Case {
    const char* name;
    void (*make)(const std::string& path);
    const char* cause;
  } cases[] = {
      {"FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "is a FIFO"},
      {"directory", [](const std::string& p) { ASSERT_EQ(mkdir(p.c_str(), 0700), 0); }, "is a directory"},
      {"link to a device", [](const std::string& p) { ASSERT_EQ(symlink("/dev/null", p.c_str()), 0); },
       "is a device"},
      {"not an export",
       [](const std::string& p) { std::ofstream(p) << "[HKEY_CURRENT_USER\\Software]\n\"ShowTime\"=dword:0\n"; },
       "not a registry export (line 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string cmd = "rm -rf '" + Root + "/.config' && mkdir -p '" + Root + "/.config/snowmere'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    c.make(store);
    std::string out = InChild([] {
      // stderr into the pipe's text too: LoadSettings says why it uses defaults.
      std::string said;
      int err[2];
      if (pipe(err) != 0) return std::string("<pipe>");
      int saved = dup(2);
      dup2(err[1], 2);
      TSettings s{false, false};
      LoadSettings(s);
      dup2(saved, 2);
      close(err[1]);
      char buf[512];
      ssize_t n = read(err[0], buf, sizeof buf);
      if (n > 0) said.assign(buf, static_cast<std::size_t>(n));
      said += s.ShowTrail && s.ShowTime ? "defaults\n" : "not defaults\n";
      try {
        SaveSettings(TSettings{false, false});
        said += "saved";
      } catch (const plat::RegistryError& e) {
        said += e.what();
      }
      return said;
    });
    const std::string shown = std::string("~/.config/snowmere/registry.reg: ") + c.cause;
    EXPECT_EQ(out, "snowmere: " + shown + "; using the default settings\ndefaults\n" + shown);
  }
}

TEST_F(StoreHardeningTest, PermissionDeniedIsSaid) {
  const std::string store = UseHome();
  SaveSettings(TSettings{false, false});
  std::string out = InChild([&] {
    // Root passes every permission check: drop to another user.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return std::string("<setuid>");
    if (geteuid() != 0) chmod(store.c_str(), 0);
    try {
      SaveSettings(TSettings{true, true});
      return std::string("saved");
    } catch (const plat::RegistryError& e) {
      return std::string(e.what());
    }
  });
  EXPECT_EQ(out, "~/.config/snowmere/registry.reg: permission denied");
}

// sudo -E: root writing into a user's HOME leaves the user's files the
// user's, with their modes; new folders and files get the folder's owner.
TEST_F(StoreHardeningTest, RootKeepsTheUsersOwnerAndModes) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  const std::string store = UseHome();
  ASSERT_EQ(chown(Root.c_str(), 65534, 65534), 0);
  SaveSettings(TSettings{false, true});
  for (const std::string& p : {Root + "/.config", Root + "/.config/snowmere", store, store + ".lock"}) {
    struct stat st{};
    ASSERT_EQ(stat(p.c_str(), &st), 0) << p;
    EXPECT_EQ(st.st_uid, 65534u) << p;
    EXPECT_EQ(st.st_gid, 65534u) << p;
  }
  struct stat st{};
  ASSERT_EQ(stat(store.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  ASSERT_EQ(chown(store.c_str(), 65534, 100), 0);
  ASSERT_EQ(chmod(store.c_str(), 0640), 0);
  SaveSettings(TSettings{true, false});
  ASSERT_EQ(stat(store.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 100u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  TSettings s{false, false};
  LoadSettings(s);
  EXPECT_TRUE(s.ShowTrail);
  EXPECT_FALSE(s.ShowTime);
}

// hollymark's value and the dialog's pair written at once by two processes,
// a third reading: every write survives and no reader sees a mixed pair.
TEST_F(StoreHardeningTest, ConcurrentWritersLoseNothing) {
  SaveSettings(TSettings{true, true});
  plat::OpenCurrentUserKey("Control Panel\\Desktop", false)->WriteString("SCRNSAVE.EXE", "/saver/0");
  const int kRounds = 100;

  auto writer = [&](bool desktop) {
    return InChild(
        [&] {
          std::string problems;
          for (int i = 1; i <= kRounds; ++i) {
            try {
              if (desktop) {
                auto key = plat::OpenCurrentUserKey("Control Panel\\Desktop", false);
                std::string before;
                if (!key->ReadString("SCRNSAVE.EXE", before) || before != "/saver/" + std::to_string(i - 1))
                  problems += "lost SCRNSAVE.EXE " + std::to_string(i - 1) + " (" + before + ")\n";
                key->WriteString("SCRNSAVE.EXE", "/saver/" + std::to_string(i));
              } else {
                bool last = (i - 1) % 2 == 0;
                TSettings s{!last, !last};
                LoadSettings(s);
                if (s.ShowTrail != last || s.ShowTime != last) problems += "lost pair " + std::to_string(i - 1) + "\n";
                SaveSettings(TSettings{i % 2 == 0, i % 2 == 0});
              }
            } catch (const std::exception& e) {
              problems += std::string(e.what()) + "\n";
            }
          }
          return problems;
        },
        60);
  };
  pid_t reader = fork();
  if (reader == 0) {
    alarm(60);
    int mixed = 0;
    for (int i = 0; i < 2000; ++i) {
      // One read of the file for both values, as LoadSettings does.
      const std::string text = ReadFile(Root + "/snowmere/registry.reg");
      bool trail = text.find("\"ShowTrail\"=dword:00000001") != std::string::npos;
      bool time = text.find("\"ShowTime\"=dword:00000001") != std::string::npos;
      if (trail != time) ++mixed;
    }
    _exit(mixed == 0 ? 0 : 1);
  }
  // The two writers run at the same time: each in its own child.
  pid_t pairPid = 0;
  std::string pairProblems;
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  pairPid = fork();
  if (pairPid == 0) {
    close(p[0]);
    std::string out = writer(false);
    if (write(p[1], out.data(), out.size()) < 0) _exit(2);
    _exit(0);
  }
  close(p[1]);
  std::string desktopProblems = writer(true);
  char buf[512];
  for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) pairProblems.append(buf, static_cast<std::size_t>(n));
  close(p[0]);
  int status = 0;
  waitpid(pairPid, &status, 0);
  waitpid(reader, &status, 0);
  EXPECT_EQ(desktopProblems, "");
  EXPECT_EQ(pairProblems, "");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a reader saw a mixed pair";
  std::string last;
  plat::OpenCurrentUserKey("Control Panel\\Desktop", false)->ReadString("SCRNSAVE.EXE", last);
  EXPECT_EQ(last, "/saver/" + std::to_string(kRounds));
}

}  // namespace

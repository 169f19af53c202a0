// hollymark's search for the saver on Windows: the places in order, one
// folder named once however it is spelt, and the message naming them all.
#include <gtest/gtest.h>

#include "windows_paths.h"

namespace {

TEST(HollymarkPaths, WindowsDirectoryFirstThenOwnFolder) {
  struct Case {
    const char* WindowsDir;
    const char* OwnDir;
    std::vector<std::string> Expected;
  } cases[] = {
      // A per-user install: hollymark beside the saver.
      {"C:\\WINDOWS", "C:\\Users\\a\\AppData\\Local\\Programs\\Snowmere",
       {"C:\\WINDOWS\\Snowmere.scr", "C:\\Users\\a\\AppData\\Local\\Programs\\Snowmere\\Snowmere.scr"}},
      // A per-machine install: both in the Windows directory, spelt otherwise.
      {"C:\\WINDOWS", "c:\\windows", {"C:\\WINDOWS\\Snowmere.scr"}},
      {"C:\\WINDOWS", "C:/Windows", {"C:\\WINDOWS\\Snowmere.scr"}},
      // Its own folder unknown.
      {"C:\\WINDOWS", "", {"C:\\WINDOWS\\Snowmere.scr"}},
  };
  for (const Case& c : cases) EXPECT_EQ(hm::SaverCandidates(c.WindowsDir, c.OwnDir), c.Expected) << c.OwnDir;
}

TEST(HollymarkPaths, MessageNamesEveryPathTried) {
  EXPECT_EQ(hm::NotLocatedMessage({"C:\\WINDOWS\\Snowmere.scr"}),
            "ScreenSaver \"C:\\WINDOWS\\Snowmere.scr\" not located\n\r\n\rPlease re-install Snowmere");
  EXPECT_EQ(hm::NotLocatedMessage({"C:\\WINDOWS\\Snowmere.scr", "D:\\S\\Snowmere.scr"}),
            "ScreenSaver \"C:\\WINDOWS\\Snowmere.scr\", nor \"D:\\S\\Snowmere.scr\" not located\n\r\n\r"
            "Please re-install Snowmere");
}

}  // namespace

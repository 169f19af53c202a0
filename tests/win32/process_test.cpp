/*
 * Checks the Win32 process helpers: the saver directory, FileExists, and StartProgram, which must
 * quote its path so that blanks do not split it. The start test copies preview_host.exe from this
 * program's folder into a folder with blanks and sets SNOWMERE_DUMP_CMDLINE, so the started copy
 * only writes its command line to a file, which the test polls for and compares.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "process.h"

namespace {

// The first call counts the terminating zero along with the text; the buffer is sized for it and
// then shortened to drop it.
std::string Utf8(const std::wstring& W) {
  int n = WideCharToMultiByte(CP_UTF8, 0, W.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, W.c_str(), -1, &s[0], n, nullptr, nullptr);
  s.resize(static_cast<size_t>(n - 1));
  return s;
}

std::wstring TempDir() {
  wchar_t buf[MAX_PATH];
  // GetTempPathW's result ends in a backslash, so names are appended to it directly.
  GetTempPathW(MAX_PATH, buf);
  return buf;
}

// The folder of this test program, where the build puts preview_host.exe.
std::wstring OwnDir() {
  wchar_t buf[MAX_PATH];
  GetModuleFileNameW(nullptr, buf, MAX_PATH);
  std::wstring p = buf;
  // The trailing separator is kept; with no separator at all, npos + 1 wraps to 0 and the result
  // is empty.
  return p.substr(0, p.find_last_of(L"\\/") + 1);
}

TEST(Win32Process, SaverDirectoryIsTheWindowsDirectory) {
  wchar_t buf[MAX_PATH];
  UINT n = GetWindowsDirectoryW(buf, MAX_PATH);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(plat::SaverDirectory(), Utf8(buf));
  // The Windows directory is expected without a trailing backslash, so callers must add the
  // separator themselves.
  EXPECT_NE(plat::SaverDirectory().back(), '\\');
}

TEST(Win32Process, FileExistsOnlyForFiles) {
  std::wstring dir = TempDir() + L"snowmere fe \u0436";
  // This fails harmlessly if the folder is left over from an earlier run; CREATE_ALWAYS then
  // overwrites the file.
  CreateDirectoryW(dir.c_str(), nullptr);
  std::wstring file = dir + L"\\Snowmere.scr";
  HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(plat::FileExists(Utf8(file)));  // non-ASCII folder name too
  EXPECT_FALSE(plat::FileExists(Utf8(dir)));
  EXPECT_FALSE(plat::FileExists(Utf8(dir + L"\\missing.scr")));
  EXPECT_FALSE(plat::FileExists(""));
  DeleteFileW(file.c_str());
  RemoveDirectoryW(dir.c_str());
}

TEST(Win32Process, StartsThePathAsOneQuotedWordEvenWithBlanks) {
  // A program in a folder with blanks, and a decoy where an unquoted command
  // line would lead Windows first ("...\snowmere.exe").
  std::wstring tmp = TempDir();
  std::wstring dir = tmp + L"snowmere test dir";
  CreateDirectoryW(dir.c_str(), nullptr);
  // The copy lives at "<temp>\snowmere test dir\host copy.exe" and the decoy at
  // "<temp>\snowmere.exe", which is where the unquoted text up to the first blank would point.
  std::wstring prog = dir + L"\\host copy.exe", decoy = tmp + L"snowmere.exe";
  ASSERT_TRUE(CopyFileW((OwnDir() + L"preview_host.exe").c_str(), prog.c_str(), FALSE));
  ASSERT_TRUE(CopyFileW((OwnDir() + L"preview_host.exe").c_str(), decoy.c_str(), FALSE));
  std::wstring dump = tmp + L"snowmere-cmdline.txt";
  DeleteFileW(dump.c_str());
  // A child process inherits this environment, so the started copy dumps its command line and
  // exits instead of opening a window.
  SetEnvironmentVariableW(L"SNOWMERE_DUMP_CMDLINE", dump.c_str());

  ASSERT_TRUE(plat::StartProgram(Utf8(prog)));
  std::string line;
  // This polls up to 100 times, 100 ms apart, for about 10 s in all, until the child has written
  // the file.
  for (int i = 0; i < 100 && line.empty(); ++i) {
    Sleep(100);
    std::ifstream f(dump.c_str(), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    line = ss.str();
  }
  SetEnvironmentVariableW(L"SNOWMERE_DUMP_CMDLINE", nullptr);
  // The whole command line must be the path in quotes with no arguments.
  EXPECT_EQ(line, "\"" + Utf8(prog) + "\"");
  // This gives the child time to exit, since a running program's file cannot be deleted.
  Sleep(200);
  DeleteFileW(dump.c_str());
  DeleteFileW(prog.c_str());
  DeleteFileW(decoy.c_str());
  RemoveDirectoryW(dir.c_str());
}

TEST(Win32Process, StartingAMissingProgramFails) {
  EXPECT_FALSE(plat::StartProgram(Utf8(TempDir() + L"no such dir\\none.exe")));
  EXPECT_FALSE(plat::StartProgram(""));
}

}  // namespace

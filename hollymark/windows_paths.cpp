/*
 * Builds the places to look for the Snowmere screen saver file, picks the first that exists, words
 * the message when none does, and reads current-user group policy that would block choosing it.
 * SaverCandidates feeds both FindSaver and NotLocatedMessage, so the message names exactly the
 * paths tried. Paths compare by folding ASCII case and slash direction only.
 */
#include "windows_paths.h"

#include <cstdint>
#include <memory>

#include "process.h"
#include "registry.h"

namespace hm {
namespace {

const char kSaverFile[] = "\\Snowmere.scr";

// Only ASCII letters are uppercased and '/' becomes '\\', so "c:/win" and "C:\WIN" fold alike.
char Fold(char C) {
  if (C >= 'a' && C <= 'z') return static_cast<char>(C - 'a' + 'A');
  return C == '/' ? '\\' : C;
}

}  // namespace

bool SameWindowsPath(const std::string& A, const std::string& B) {
  if (A.size() != B.size()) return false;
  for (std::size_t i = 0; i < A.size(); ++i)
    if (Fold(A[i]) != Fold(B[i])) return false;
  return true;
}

std::vector<std::string> SaverCandidates(const std::string& WindowsDir, const std::string& OwnDir) {
  std::vector<std::string> out{WindowsDir + kSaverFile};
  // Example: "C:\Windows" and OwnDir "c:/windows" yield one candidate, not two.
  if (!OwnDir.empty() && !SameWindowsPath(OwnDir + kSaverFile, out[0])) out.push_back(OwnDir + kSaverFile);
  return out;
}

std::string FindSaver(const std::vector<std::string>& Candidates) {
  for (const std::string& c : Candidates)
    if (plat::FileExists(c)) return c;
  return std::string();
}

std::string NotLocatedMessage(const std::vector<std::string>& Tried) {
  std::string text = "ScreenSaver ";
  // Two paths A and B give: ScreenSaver "A", nor "B" not located.
  for (std::size_t i = 0; i < Tried.size(); ++i) text += (i ? ", nor \"" : "\"") + Tried[i] + "\"";
  return text + " not located" + "\n\r\n\r" + "Please re-install Snowmere";
}

std::string PolicyObstacle(const std::string& Saver) {
  std::unique_ptr<plat::RegistryKey> key =
      plat::OpenCurrentUserKey("Software\\Policies\\Microsoft\\Windows\\Control Panel\\Desktop", false);
  if (!key) return std::string();
  // Windows stores this policy as the text "0" or "1"; a number is read too.
  std::string active;
  // Starts nonzero so a failed DWORD read never counts as zero.
  std::uint32_t number = 1;
  if ((key->ReadString("ScreenSaveActive", active) && active == "0") ||
      (key->ReadDword("ScreenSaveActive", number) && number == 0))
    return "A group policy switches the screen saver off; Snowmere cannot be made the screen saver.";
  std::string fixed;
  // An empty SCRNSAVE.EXE is ignored; any other blocks unless it names Saver.
  if (key->ReadString("SCRNSAVE.EXE", fixed) && !fixed.empty() && !SameWindowsPath(fixed, Saver))
    return "A group policy sets the screen saver to \"" + fixed + "\"; Snowmere cannot be made the screen saver.";
  return std::string();
}

}  // namespace hm

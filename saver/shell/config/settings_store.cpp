// Loading and saving the two user settings in the current user's store.
#include "settings_store.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include "registry.h"

namespace {
const char kKey[] = "Software\\Quillbrook\\Rimefield";
}

void LoadSettings(TSettings& S) {
  // A stored pair is used only when both values are present and well-formed.
  bool loaded = false;
  std::string why;
  try {
    std::unique_ptr<plat::RegistryKey> key = plat::OpenCurrentUserKey(kKey, false, &why);
    std::uint32_t trail = 0, time = 0;
    if (key && key->ReadDword("ShowTrail", trail) && key->ReadDword("ShowTime", time)) {
      S.ShowTrail = trail != 0;
      S.ShowTime = time != 0;
      loaded = true;
    }
  } catch (...) {
    // An unreadable store reads as no store.
  }
  if (!loaded) {
    // A store that is there but cannot be used is said, not silently ignored.
    if (!why.empty()) std::fprintf(stderr, "snowmere: %s; using the default settings\n", why.c_str());
    S.ShowTrail = true;
    S.ShowTime = true;
  }
}

void SaveSettings(TSettings S) {
  std::string why;
  std::unique_ptr<plat::RegistryKey> key = plat::OpenCurrentUserKey(kKey, true, &why);
  // A key that can be neither opened nor created is a failed save, not a
  // silent one: OK must not close the dialog as if the settings were stored.
  if (!key)
    throw plat::RegistryError(why.empty() ? "Failed to open or create the settings key 'HKEY_CURRENT_USER\\" +
                                                std::string(kKey) + "'"
                                          : why);
  // Both in one write: no reader sees one new value beside one old one.
  key->WriteDwords({{"ShowTrail", S.ShowTrail ? 1 : 0}, {"ShowTime", S.ShowTime ? 1 : 0}});
}

void LoadPace(int& MaxFps, bool& BatteryFullSpeed) {
  MaxFps = 0;
  BatteryFullSpeed = false;
  std::unique_ptr<plat::RegistryKey> key;
  try {
    key = plat::OpenCurrentUserKey(kKey, false);
  } catch (...) {
    // An unreadable store reads as no store (LoadSettings says so).
  }
  if (!key) return;
  auto read = [&](const char* Name, std::uint32_t& Out) {
    std::string text;
    try {
      if (key->ReadDword(Name, Out)) return true;
      if (key->ReadString(Name, text))
        std::fprintf(stderr, "snowmere: the stored %s is not a number (a DWORD); ignored\n", Name);
    } catch (...) {
    }
    return false;
  };
  std::uint32_t v = 0;
  if (read("MaxFps", v)) {
    if (v <= static_cast<std::uint32_t>(kMaxFpsLimit))
      MaxFps = static_cast<int>(v);
    else
      std::fprintf(stderr, "snowmere: the stored MaxFps %lu is above %d; no cap\n", static_cast<unsigned long>(v),
                   kMaxFpsLimit);
  }
  if (read("BatteryFullSpeed", v)) BatteryFullSpeed = v != 0;
}

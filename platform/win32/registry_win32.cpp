// Win32 back end of the settings store: the real registry under
// HKEY_CURRENT_USER. Typed reads (REG_DWORD, REG_SZ); a failed write throws
// RegistryError. Reads go through a handle opened with KEY_READ and writes
// through one opened with KEY_WRITE, each opened when first needed, so a key
// the user may only read (or only write) still serves what it allows. Key
// paths and value names are UTF-8, passed on as UTF-16.
// Lacks: other roots and value types. Depends on: advapi32 (RegOpenKeyExW,
// RegCreateKeyExW, RegQueryValueExW, RegSetValueExW, RegCloseKey).
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "registry.h"
#include "text_win32.h"

namespace plat {
namespace {

class Win32Key final : public RegistryKey {
public:
  Win32Key(std::wstring Path, HKEY Read, HKEY Write) : Path_(std::move(Path)), Read_(Read), Write_(Write) {}
  ~Win32Key() override {
    if (Read_) RegCloseKey(Read_);
    if (Write_) RegCloseKey(Write_);
  }
  Win32Key(const Win32Key&) = delete;
  Win32Key& operator=(const Win32Key&) = delete;

  bool ReadDword(const std::string& Name, std::uint32_t& Out) override {
    DWORD type = 0, value = 0, size = sizeof value;
    std::wstring name = win32::Widen(Name);
    if (!Handle(Read_, KEY_READ)) return false;
    if (RegQueryValueExW(Read_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
        ERROR_SUCCESS)
      return false;
    if (type != REG_DWORD || size != sizeof value) return false;
    Out = value;
    return true;
  }

  bool ReadString(const std::string& Name, std::string& Out) override {
    std::wstring name = win32::Widen(Name);
    if (!Handle(Read_, KEY_READ)) return false;
    for (int attempt = 0; attempt < 4; ++attempt) {  // the value may grow between the two calls
      DWORD type = 0, size = 0;
      if (RegQueryValueExW(Read_, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
      if (type != REG_SZ) return false;
      std::vector<wchar_t> buf(size / sizeof(wchar_t) + 1, L'\0');
      DWORD got = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
      LONG rc = RegQueryValueExW(Read_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &got);
      if (rc == ERROR_MORE_DATA) continue;
      if (rc != ERROR_SUCCESS || type != REG_SZ) return false;
      // The stored data need not be zero-terminated; stop at the first zero.
      size_t n = got / sizeof(wchar_t);
      size_t len = 0;
      while (len < n && buf[len] != L'\0') ++len;
      Out = win32::Narrow(buf.data(), static_cast<int>(len));
      return true;
    }
    return false;
  }

  void WriteDword(const std::string& Name, std::uint32_t Value) override {
    DWORD v = Value;
    std::wstring name = win32::Widen(Name);
    if (!Handle(Write_, KEY_WRITE) ||
        RegSetValueExW(Write_, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v) !=
        ERROR_SUCCESS)
      Fail(Name);
  }

  void WriteString(const std::string& Name, const std::string& Value) override {
    std::wstring name = win32::Widen(Name);
    std::wstring data = win32::Widen(Value);
    DWORD bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
    if (!Handle(Write_, KEY_WRITE) ||
        RegSetValueExW(Write_, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()), bytes) !=
        ERROR_SUCCESS)
      Fail(Name);
  }

private:
  // The handle for one kind of access, opened on first use; false when the
  // key cannot be opened for it.
  bool Handle(HKEY& Key, REGSAM Access) {
    if (!Key && RegOpenKeyExW(HKEY_CURRENT_USER, Path_.c_str(), 0, Access, &Key) != ERROR_SUCCESS) Key = nullptr;
    return Key != nullptr;
  }
  [[noreturn]] static void Fail(const std::string& Name) {
    throw RegistryError("Failed to set data for '" + Name + "'");
  }
  std::wstring Path_;
  HKEY Read_;
  HKEY Write_;
};

}  // namespace

std::unique_ptr<RegistryKey> OpenCurrentUserKey(const std::string& Path, bool Create, std::string* Why) {
  if (Why) Why->clear();  // the registry gives no cause worth showing; callers keep their wording
  std::wstring path = win32::Widen(Path);
  HKEY key = nullptr;
  if (Create) {
    // Created to be written; reads open their own handle.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
      return nullptr;
    return std::make_unique<Win32Key>(std::move(path), nullptr, key);
  }
  LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key);
  if (rc == ERROR_SUCCESS) return std::make_unique<Win32Key>(std::move(path), key, nullptr);
  // A key the user may write but not read exists all the same.
  if (rc == ERROR_ACCESS_DENIED && RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_WRITE, &key) == ERROR_SUCCESS)
    return std::make_unique<Win32Key>(std::move(path), nullptr, key);
  return nullptr;
}

}  // namespace plat

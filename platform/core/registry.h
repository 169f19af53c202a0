// The current user's settings store (HKEY_CURRENT_USER): keys of typed
// values. On Windows the real registry; on Linux a per-user text file in the
// registry export format, written atomically.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace plat {

// A write that failed. On Windows its text is "Failed to set data for
// '<value name>'"; with the file store it names the file and the cause
// ("~/.config/snowmere/registry.reg: permission denied").
class RegistryError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class RegistryKey {
public:
  virtual ~RegistryKey() = default;  // closes the key
  // False when the value is missing or of another type.
  virtual bool ReadDword(const std::string& Name, std::uint32_t& Out) = 0;
  virtual bool ReadString(const std::string& Name, std::string& Out) = 0;
  // Throw RegistryError when the value cannot be written.
  virtual void WriteDword(const std::string& Name, std::uint32_t Value) = 0;
  virtual void WriteString(const std::string& Name, const std::string& Value) = 0;
  // Several values in one write: the file store replaces its file once, so
  // a reader sees all of them or none. Elsewhere one after the other.
  virtual void WriteDwords(const std::vector<std::pair<std::string, std::uint32_t>>& Values) {
    for (const auto& v : Values) WriteDword(v.first, v.second);
  }
};

// Opens a key under HKEY_CURRENT_USER ("Software\\Quillbrook\\Rimefield").
// Null when it does not exist (and Create is false) or cannot be opened or
// created; then Why, when given, gets the cause where the store knows one
// (the file store: "<file>: <cause>"), and is empty otherwise.
std::unique_ptr<RegistryKey> OpenCurrentUserKey(const std::string& Path, bool Create, std::string* Why = nullptr);

}  // namespace plat

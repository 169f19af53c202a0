// The current user's settings store (HKEY_CURRENT_USER): keys of typed
// values. On Windows the real registry; on Linux a per-user text file in the
// registry export format, written atomically.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace plat {

// A write that failed. Its text is "Failed to set data for '<value name>'".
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
};

// Opens a key under HKEY_CURRENT_USER ("Software\\Quillbrook\\Rimefield").
// Null when it does not exist (and Create is false) or cannot be opened or created.
std::unique_ptr<RegistryKey> OpenCurrentUserKey(const std::string& Path, bool Create);

}  // namespace plat

// Windows: the test process sees an empty scratch key as HKEY_CURRENT_USER,
// so that the real registry's settings neither leak in nor get touched.
#include <windows.h>

void UseEmptyUserStore() {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\SnowmereTest\\EmptyUser", 0, nullptr, REG_OPTION_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  RegDeleteTreeW(key, nullptr);  // empty, whatever an earlier run left
  RegOverridePredefKey(HKEY_CURRENT_USER, key);
  RegCloseKey(key);
}

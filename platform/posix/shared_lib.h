// An optional shared library, loaded when first needed rather than by the
// dynamic linker at start: each library linked in costs every run (even
// `--version`) its mapping and relocations, and a missing optional library
// would stop the program from starting at all.
// Depends on: dlfcn (libc).
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <string>

namespace plat {
namespace posix {

class SharedLib {
public:
  // Loads Soname (the library's versioned file name, as the linker would
  // have recorded it); Loaded() tells whether it was found and Why() why
  // not.
  explicit SharedLib(const char* Soname) : Name(Soname) {
    H = dlopen(Soname, RTLD_NOW | RTLD_LOCAL);
    if (!H) Fail(Soname);
  }
  // Libraries are kept for the program's life: their own state (caches,
  // threads, atexit handlers) may outlive any of our objects.
  ~SharedLib() = default;
  SharedLib(const SharedLib&) = delete;
  SharedLib& operator=(const SharedLib&) = delete;

  bool Loaded() const { return H != nullptr && Error.empty(); }
  const std::string& Why() const { return Error; }

  // Sets Fn to the library's function Symbol; on failure leaves it null,
  // and the library counts as not loaded (with the missing name as reason).
  template <class F>
  void Get(const char* Symbol, F*& Fn) {
    Fn = nullptr;
    if (!H) return;
    void* p = dlsym(H, Symbol);
    if (!p) {
      if (Error.empty()) Error = Name + " has no " + Symbol;
      return;
    }
    Fn = reinterpret_cast<F*>(p);
  }

private:
  void Fail(const char* Soname) {
    const char* e = dlerror();
    Error = e ? e : std::string(Soname) + ": cannot be loaded";
  }

  std::string Name;
  void* H = nullptr;
  std::string Error;
};

// A table of calls named by an X-macro LIST(X): LIST(SNOWMERE_CALL_POINTER)
// declares a null pointer of each call's own type, and LIST(SNOWMERE_CALL_GET)
// fills them from the SharedLib L into the table T (both in scope).
#define SNOWMERE_CALL_POINTER(f) decltype(&::f) f = nullptr;
#define SNOWMERE_CALL_GET(f) L.Get(#f, T.f);

// The table Api of an optional library's calls, filled once by
// Fill(SharedLib&, Api&) on the first call. The library and the table are
// kept to the program's end (its hooks, caches and threads may outlive any
// of our objects). Null when the library or one of its calls is missing,
// which is said once on stderr: "snowmere: Missing (the reason)". Each call
// site's own lambda makes its own table.
template <class Api, class FillFn>
const Api* LoadCalls(const char* Soname, const char* Missing, FillFn Fill) {
  static const Api* api = [&]() -> const Api* {
    static auto* lib = new SharedLib(Soname);
    static auto* table = new Api;
    Fill(*lib, *table);
    if (lib->Loaded()) return table;
    std::fprintf(stderr, "snowmere: %s (%s)\n", Missing, lib->Why().c_str());
    return nullptr;
  }();
  return api;
}

// The table Api of two libraries' calls, each library's share filled by its
// own Fill, loaded and kept as by LoadCalls (SonameA first). Calls is null,
// and Why the first missing library's reason, when either is missing; the
// caller says it or hands it on.
template <class Api>
struct LoadedCalls {
  const Api* Calls = nullptr;
  std::string Why;
};
template <class Api, class FillA, class FillB>
const LoadedCalls<Api>& LoadCallsOfTwo(const char* SonameA, FillA FillFromA, const char* SonameB, FillB FillFromB) {
  static const LoadedCalls<Api> loaded = [&] {
    static auto* a = new SharedLib(SonameA);
    static auto* b = new SharedLib(SonameB);
    static auto* table = new Api;
    FillFromA(*a, *table);
    FillFromB(*b, *table);
    LoadedCalls<Api> l;
    if (a->Loaded() && b->Loaded())
      l.Calls = table;
    else
      l.Why = (a->Loaded() ? b : a)->Why();
    return l;
  }();
  return loaded;
}

}  // namespace posix
}  // namespace plat

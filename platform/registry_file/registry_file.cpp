// POSIX back end of the current user's settings store (registry.h): one text
// file in the registry export format,
//   $XDG_CONFIG_HOME/snowmere/registry.reg   (~/.config when unset or relative)
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Control Panel\Desktop]
//   "SCRNSAVE.EXE"="/usr/lib/snowmere/snowmere"
//
//   [HKEY_CURRENT_USER\Software\Quillbrook\Rimefield]
//   "ShowTrail"=dword:00000001
//
// Implements: typed DWORD and string values, keys created on demand (parents
// are implied by their sub-keys, as in an export), the always-present key
// "Control Panel\Desktop", and writes that re-read the file, change one value
// and replace the file atomically (temporary file in the same directory,
// fsync, rename), so every other key, value, comment and unknown line stays.
// A store that cannot be read, or is not a registry export (wrong first line,
// NUL bytes), reads as empty and refuses every write: its content is never
// overwritten. Lines that do not parse inside a good file are kept verbatim.
// Lacks: value types other than DWORD and string (kept, never interpreted),
// string values holding line breaks or NUL (refused), locking between writers.
// Depends on: POSIX file API.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "files.h"
#include "registry.h"

namespace plat {
namespace {

const char kHeader[] = "Windows Registry Editor Version 5.00";
const char kRoot[] = "HKEY_CURRENT_USER";
const char kDesktopKey[] = "Control Panel\\Desktop";
const std::size_t kMaxStoreSize = 16u << 20;

// ---- text helpers -------------------------------------------------------

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Key and value names compare without regard to ASCII case, as in the registry.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool StartsWithNoCase(const std::string& s, std::size_t pos, const char* prefix) {
  std::size_t n = std::strlen(prefix);
  if (pos > s.size() || s.size() - pos < n) return false;
  return SameName(s.substr(pos, n), prefix);
}

std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  return s;
}

std::size_t SkipBlanks(const std::string& s, std::size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return i;
}

// Reads a quoted text starting at s[i] == '"' (\\ and \" are escapes); returns
// the position after the closing quote, or npos when it is not closed.
std::size_t ReadQuoted(const std::string& s, std::size_t i, std::string& out) {
  out.clear();
  for (++i; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') return i + 1;
    if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
      out += s[++i];
    } else {
      out += c;
    }
  }
  return std::string::npos;
}

std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

bool Representable(const std::string& text) {
  return text.find_first_of(std::string("\n\r\0", 3)) == std::string::npos;
}

// ---- the document -------------------------------------------------------

// One entry of a section: a value ("Name"=...), or any other line (blank,
// comment, unknown), kept as written. Text may span continuation lines.
struct Entry {
  std::string Text;
  std::string Name;
  bool Named = false;
};

struct Section {
  std::string Header;  // the section line as written
  std::string Key;     // the path below HKEY_CURRENT_USER
  bool CurrentUser = false;
  std::vector<Entry> Entries;
};

struct Document {
  std::vector<Entry> Preamble;  // lines between the first line and the first section
  std::vector<Section> Sections;
};

// The part after '=' of a value line, or npos.
std::size_t ValueStart(const std::string& text) {
  std::size_t i;
  if (!text.empty() && text[0] == '@') {
    i = 1;
  } else {
    std::string name;
    i = ReadQuoted(text, 0, name);
    if (i == std::string::npos) return i;
  }
  i = SkipBlanks(text, i);
  if (i >= text.size() || text[i] != '=') return std::string::npos;
  return SkipBlanks(text, i + 1);
}

Entry ParseEntry(const std::string& text) {
  Entry e;
  e.Text = text;
  if (!text.empty() && (text[0] == '"' || text[0] == '@')) {
    std::size_t v = ValueStart(text);
    if (v != std::string::npos) {
      e.Named = true;
      if (text[0] == '"') ReadQuoted(text, 0, e.Name);
    }
  }
  return e;
}

std::optional<Document> Parse(const std::string& content) {
  Document doc;
  if (content.empty()) return doc;  // an empty file holds nothing yet
  if (content.find('\0') != std::string::npos) return std::nullopt;
  std::vector<std::string> lines;
  std::size_t pos = 0;
  if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
  while (pos <= content.size()) {
    std::size_t nl = content.find('\n', pos);
    if (nl == std::string::npos) nl = content.size();
    std::string line = content.substr(pos, nl - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    pos = nl + 1;
  }
  if (!lines.empty() && lines.back().empty()) lines.pop_back();  // the final newline
  if (lines.empty() || TrimRight(lines[0]) != kHeader) return std::nullopt;

  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string line = lines[i];
    std::string trimmed = TrimRight(line);
    if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
      Section s;
      s.Header = line;
      std::string path = trimmed.substr(1, trimmed.size() - 2);
      if (SameName(path, kRoot)) {
        s.CurrentUser = true;
      } else if (StartsWithNoCase(path, 0, "HKEY_CURRENT_USER\\")) {
        s.CurrentUser = true;
        s.Key = path.substr(std::strlen(kRoot) + 1);
      }
      doc.Sections.push_back(s);
      continue;
    }
    // Binary and other hex values continue on the next line after a '\'.
    std::size_t v = (!line.empty() && (line[0] == '"' || line[0] == '@')) ? ValueStart(line) : std::string::npos;
    if (v != std::string::npos && StartsWithNoCase(line, v, "hex")) {
      while (!trimmed.empty() && trimmed.back() == '\\' && i + 1 < lines.size()) {
        line += "\n" + lines[++i];
        trimmed = TrimRight(lines[i]);
      }
    }
    Entry e = ParseEntry(line);
    if (doc.Sections.empty()) {
      e.Named = false;  // a value outside any key is kept but means nothing
      doc.Preamble.push_back(e);
    } else {
      doc.Sections.back().Entries.push_back(e);
    }
  }
  return doc;
}

std::string Serialize(const Document& doc) {
  std::string out = kHeader;
  out += '\n';
  for (const Entry& e : doc.Preamble) out += e.Text + '\n';
  for (const Section& s : doc.Sections) {
    out += s.Header + '\n';
    for (const Entry& e : s.Entries) out += e.Text + '\n';
  }
  return out;
}

bool IsBlank(const Entry& e) { return TrimRight(e.Text).empty(); }

// Whether the text so far ends with a blank line (so that a new section is
// set apart from the one before it).
bool EndsBlank(const Document& doc) {
  const std::vector<Entry>& last = doc.Sections.empty() ? doc.Preamble : doc.Sections.back().Entries;
  return !last.empty() && IsBlank(last.back());
}

Section& AddSection(Document& doc, const std::string& key) {
  if (!EndsBlank(doc)) {
    if (doc.Sections.empty())
      doc.Preamble.push_back(Entry{});
    else
      doc.Sections.back().Entries.push_back(Entry{});
  }
  Section s;
  s.Header = "[" + std::string(kRoot) + (key.empty() ? "" : "\\" + key) + "]";
  s.Key = key;
  s.CurrentUser = true;
  doc.Sections.push_back(s);
  return doc.Sections.back();
}

// A fresh store, like a new profile, has "Control Panel\Desktop".
Document FreshDocument() {
  Document doc;
  Section& s = AddSection(doc, kDesktopKey);
  s.Entries.push_back(Entry{});
  return doc;
}

bool KeyExists(const Document& doc, const std::string& key) {
  if (key.empty()) return true;
  std::string desktop = kDesktopKey;
  if (SameName(key, desktop) || SameName(key, "Control Panel")) return true;
  for (const Section& s : doc.Sections) {
    if (!s.CurrentUser) continue;
    if (SameName(s.Key, key)) return true;
    if (s.Key.size() > key.size() && s.Key[key.size()] == '\\' && SameName(s.Key.substr(0, key.size()), key))
      return true;
  }
  return false;
}

// The raw value text of Name in Key (the last one when written twice), or null.
const Entry* FindValue(const Document& doc, const std::string& key, const std::string& name) {
  const Entry* found = nullptr;
  for (const Section& s : doc.Sections) {
    if (!s.CurrentUser || !SameName(s.Key, key)) continue;
    for (const Entry& e : s.Entries)
      if (e.Named && SameName(e.Name, name)) found = &e;
  }
  return found;
}

// Sets Name in Key to the line Text: the last occurrence is replaced, earlier
// ones dropped; a new value goes after the key's last value.
void SetValue(Document& doc, const std::string& key, const std::string& name, const std::string& text) {
  Entry* last = nullptr;
  Section* lastSection = nullptr;
  for (Section& s : doc.Sections) {
    if (!s.CurrentUser || !SameName(s.Key, key)) continue;
    lastSection = &s;
    for (Entry& e : s.Entries)
      if (e.Named && SameName(e.Name, name)) last = &e;
  }
  if (last) {
    for (Section& s : doc.Sections) {
      if (!s.CurrentUser || !SameName(s.Key, key)) continue;
      std::vector<Entry> kept;
      for (Entry& e : s.Entries)
        if (&e == last || !(e.Named && SameName(e.Name, name))) kept.push_back(e);
      s.Entries.swap(kept);
    }
    for (Section& s : doc.Sections)
      for (Entry& e : s.Entries)
        if (e.Named && SameName(e.Name, name) && s.CurrentUser && SameName(s.Key, key)) e.Text = text;
    return;
  }
  if (!lastSection) lastSection = &AddSection(doc, key);
  Entry e = ParseEntry(text);
  std::vector<Entry>& entries = lastSection->Entries;
  std::size_t at = entries.size();
  while (at > 0 && IsBlank(entries[at - 1])) --at;
  entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), e);
  if (at + 1 == entries.size()) entries.push_back(Entry{});
}

bool ParseDword(const std::string& text, std::uint32_t& out) {
  std::size_t i = ValueStart(text);
  if (i == std::string::npos || !StartsWithNoCase(text, i, "dword:")) return false;
  i += 6;
  std::uint32_t v = 0;
  std::size_t digits = 0;
  for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
    char c = Lower(text[i]);
    v = v * 16 + static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
  }
  if (digits == 0 || digits > 8 || SkipBlanks(text, i) != text.size()) return false;
  out = v;
  return true;
}

bool ParseString(const std::string& text, std::string& out) {
  std::size_t i = ValueStart(text);
  if (i == std::string::npos || i >= text.size() || text[i] != '"') return false;
  std::string value;
  std::size_t end = ReadQuoted(text, i, value);
  if (end == std::string::npos || SkipBlanks(text, end) != text.size()) return false;
  out = value;
  return true;
}

// ---- the file -----------------------------------------------------------

std::string StorePath() {
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    std::string h = (home && home[0] == '/') ? home : "";
    if (h.empty()) {
      struct passwd pw{};
      struct passwd* res = nullptr;
      char buf[4096];
      if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &res) == 0 && res && res->pw_dir && res->pw_dir[0] == '/')
        h = res->pw_dir;
    }
    if (h.empty()) return "";
    base = h + "/.config";
  }
  return base + "/snowmere/registry.reg";
}

enum class StoreState { Missing, Good, Unusable };

struct Loaded {
  StoreState State = StoreState::Missing;
  Document Doc;
};

Loaded Load(const std::string& path) {
  Loaded l;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    l.State = (errno == ENOENT || errno == ENOTDIR) ? StoreState::Missing : StoreState::Unusable;
    if (l.State == StoreState::Missing) l.Doc = FreshDocument();
    return l;
  }
  struct stat st{};
  std::string content;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) <= kMaxStoreSize;
  while (ok) {
    char buf[8192];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    content.append(buf, static_cast<std::size_t>(n));
    if (content.size() > kMaxStoreSize) ok = false;
  }
  close(fd);
  std::optional<Document> doc;
  if (ok) doc = Parse(content);
  if (!doc) {
    l.State = StoreState::Unusable;
    return l;
  }
  l.State = StoreState::Good;
  l.Doc = std::move(*doc);
  if (content.empty()) l.Doc = FreshDocument();
  return l;
}

bool MakeDirs(const std::string& dir) {
  if (dir.empty()) return true;
  struct stat st{};
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  std::size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirs(dir.substr(0, slash))) return false;
  return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// Replaces the store file, creating its directory first: a reader sees either
// the old or the new content, never a mix, and a crash leaves the old file.
bool WriteAtomically(const std::string& path, const std::string& data) {
  if (!MakeDirs(path.substr(0, path.find_last_of('/')))) return false;
  return plat::ReplaceFileAtomically(path, data, 0600).empty();
}

// "Software\\Quillbrook\\Rimefield" without outer backslashes; nullopt when
// it has an empty component or a character a section line cannot hold.
std::optional<std::string> NormalizeKey(const std::string& path) {
  std::size_t b = 0, e = path.size();
  while (b < e && path[b] == '\\') ++b;
  while (e > b && path[e - 1] == '\\') --e;
  std::string key = path.substr(b, e - b);
  if (key.find("\\\\") != std::string::npos) return std::nullopt;
  if (key.find_first_of(std::string("[]\n\r\0", 5)) != std::string::npos) return std::nullopt;
  return key;
}

class FileKey : public RegistryKey {
public:
  FileKey(std::string store, std::string key) : Store(std::move(store)), Key(std::move(key)) {}

  bool ReadDword(const std::string& Name, std::uint32_t& Out) override {
    Loaded l = Load(Store);
    const Entry* e = FindValue(l.Doc, Key, Name);
    return e && ParseDword(e->Text, Out);
  }

  bool ReadString(const std::string& Name, std::string& Out) override {
    Loaded l = Load(Store);
    const Entry* e = FindValue(l.Doc, Key, Name);
    return e && ParseString(e->Text, Out);
  }

  void WriteDword(const std::string& Name, std::uint32_t Value) override {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(Value));
    Write(Name, std::string("=dword:") + hex, true);
  }

  void WriteString(const std::string& Name, const std::string& Value) override {
    Write(Name, "=" + Quote(Value), Representable(Value));
  }

private:
  void Write(const std::string& name, const std::string& data, bool representable) {
    Loaded l = Load(Store);
    bool ok = representable && Representable(name) && l.State != StoreState::Unusable;
    if (ok) {
      SetValue(l.Doc, Key, name, (name.empty() ? std::string("@") : Quote(name)) + data);
      ok = WriteAtomically(Store, Serialize(l.Doc));
    }
    if (!ok) throw RegistryError("Failed to set data for '" + name + "'");
  }

  std::string Store;
  std::string Key;
};

}  // namespace

std::unique_ptr<RegistryKey> OpenCurrentUserKey(const std::string& Path, bool Create) {
  std::optional<std::string> key = NormalizeKey(Path);
  std::string store = StorePath();
  if (!key || store.empty()) return nullptr;
  Loaded l = Load(store);
  if (!KeyExists(l.Doc, *key)) {
    if (!Create || l.State == StoreState::Unusable) return nullptr;
    AddSection(l.Doc, *key).Entries.push_back(Entry{});
    if (!WriteAtomically(store, Serialize(l.Doc))) return nullptr;
  }
  return std::make_unique<FileKey>(store, *key);
}

}  // namespace plat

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
// "Control Panel\Desktop", and writes as transactions: under an exclusive
// lock on registry.reg.lock, re-read the file, change the values (several at
// once when asked) and replace the file atomically keeping its owner and
// mode, so every other key, value, comment and unknown line stays and no
// other writer's change is lost. UTF-8 files (a byte-order mark is read and
// dropped) and UTF-16LE files with a byte-order mark (as exported on
// Windows; written back as UTF-16LE with their own line ends). A store that
// cannot be read (not a regular file, no permission), or is not a registry
// export (wrong first line, NUL bytes, broken UTF-16), reads as empty and
// refuses every write with "<file>: <cause>": its content is never
// overwritten. Lines that do not parse inside a good file are kept verbatim.
// A hex value whose continuation runs into the end of the file gets an empty
// continuation line when the file is written, so values written after it
// keep their own lines.
// Lacks: value types other than DWORD and string (kept, never interpreted),
// string values holding line breaks or NUL (refused).
// Depends on: POSIX file API (through files.h).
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
  bool Utf16 = false;           // read from UTF-16LE with a byte-order mark: written back so
  bool Crlf = false;            // with CR LF line ends (kept only for UTF-16 files)
};

// UTF-16LE (after its byte-order mark) to UTF-8; false on a lone surrogate
// or an odd number of bytes.
bool Utf16ToUtf8(const std::string& in, std::size_t from, std::string& out) {
  if ((in.size() - from) % 2 != 0) return false;
  out.clear();
  for (std::size_t i = from; i < in.size(); i += 2) {
    std::uint32_t c = static_cast<unsigned char>(in[i]) | (static_cast<unsigned char>(in[i + 1]) << 8);
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 3 >= in.size()) return false;
      std::uint32_t d = static_cast<unsigned char>(in[i + 2]) | (static_cast<unsigned char>(in[i + 3]) << 8);
      if (d < 0xDC00 || d > 0xDFFF) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
      i += 2;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return true;
}

void PutUnit(std::string& out, std::uint32_t u) {
  out += static_cast<char>(u & 0xFF);
  out += static_cast<char>(u >> 8);
}

// UTF-8 to UTF-16LE with a byte-order mark. Bytes that are not UTF-8 (the
// file may hold them in lines kept verbatim) go over as U+FFFD.
std::string Utf8ToUtf16(const std::string& in) {
  std::string out = "\xFF\xFE";
  for (std::size_t i = 0; i < in.size();) {
    unsigned char b = static_cast<unsigned char>(in[i]);
    std::uint32_t c = 0xFFFD;
    std::size_t n = 1;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      n = 2;
    } else if ((b & 0xF0) == 0xE0) {
      n = 3;
    } else if ((b & 0xF8) == 0xF0) {
      n = 4;
    }
    if (n > 1) {
      bool ok = i + n <= in.size();
      std::uint32_t v = b & (0x7F >> n);
      for (std::size_t k = 1; ok && k < n; ++k) {
        unsigned char t = static_cast<unsigned char>(in[i + k]);
        ok = (t & 0xC0) == 0x80;
        v = (v << 6) | (t & 0x3F);
      }
      static const std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
      if (ok && v >= kMin[n] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
        c = v;
      } else {
        n = 1;
      }
    }
    if (c >= 0x10000) {
      PutUnit(out, 0xD800 + ((c - 0x10000) >> 10));
      PutUnit(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      PutUnit(out, c);
    }
    i += n;
  }
  return out;
}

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

// The line (from 1) holding the byte at Pos.
std::size_t LineOf(const std::string& text, std::size_t pos) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < pos && i < text.size(); ++i)
    if (text[i] == '\n') ++line;
  return line;
}

// Why is set when the text is not a registry export.
std::optional<Document> Parse(const std::string& raw, std::string& why) {
  Document doc;
  if (raw.empty()) return doc;  // an empty file holds nothing yet
  std::string decoded;
  const std::string* text = &raw;
  if (raw.compare(0, 2, "\xFF\xFE") == 0) {
    if (!Utf16ToUtf8(raw, 2, decoded)) {
      why = "not valid UTF-16";
      return std::nullopt;
    }
    text = &decoded;
    doc.Utf16 = true;
    std::size_t nl = decoded.find('\n');
    doc.Crlf = nl != std::string::npos && nl > 0 && decoded[nl - 1] == '\r';
  }
  const std::string& content = *text;
  std::size_t nul = content.find('\0');
  if (nul != std::string::npos) {
    why = "not a registry export (line " + std::to_string(LineOf(content, nul)) + ")";
    return std::nullopt;
  }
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
  if (lines.empty() || TrimRight(lines[0]) != kHeader) {
    why = "not a registry export (line 1)";
    return std::nullopt;
  }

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
      // Cut off by the end of the file: an empty continuation line ends it,
      // adding nothing to its data, so that whatever a write puts after it
      // stays a line of its own instead of becoming part of this value.
      if (!trimmed.empty() && trimmed.back() == '\\') line += "\n";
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
  if (!doc.Utf16) return out;
  std::string text;
  for (char c : out) {
    if (c == '\n' && doc.Crlf) text += '\r';
    text += c;
  }
  return Utf8ToUtf16(text);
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
  std::string Error;  // "<file>: <cause>" when Unusable
};

// Opened without blocking and only when a regular file: a FIFO or a device
// in its place must not hang the saver.
Loaded Load(const std::string& path) {
  Loaded l;
  FileRead r = ReadUserFile(path, kMaxStoreSize);
  if (r.State == FileRead::Missing) {
    l.Doc = FreshDocument();
    return l;
  }
  std::string why = r.Cause;
  std::optional<Document> doc;
  if (r.State == FileRead::Ok) doc = Parse(r.Data, why);
  if (!doc) {
    l.State = StoreState::Unusable;
    l.Error = DisplayPath(path) + ": " + why;
    return l;
  }
  l.State = StoreState::Good;
  l.Doc = std::move(*doc);
  if (r.Data.empty()) l.Doc = FreshDocument();
  return l;
}

// One read-modify-write of the store: under the lock, read the file, let
// Change edit the document, replace the file (creating its folder first).
// Empty on success, otherwise "<file>: <cause>". Change returns false when
// there is nothing to write.
template <typename F>
std::string Transaction(const std::string& path, F&& change) {
  std::string error = MakeDirectories(path.substr(0, path.find_last_of('/')));
  if (!error.empty()) return error;
  FileLock lock(path);
  if (!lock.Locked()) return lock.Error();
  Loaded l = Load(path);
  if (l.State == StoreState::Unusable) return l.Error;
  if (!change(l.Doc)) return "";
  return ReplaceFileAtomically(path, Serialize(l.Doc), 0600);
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

  void WriteDword(const std::string& Name, std::uint32_t Value) override { WriteDwords({{Name, Value}}); }

  void WriteDwords(const std::vector<std::pair<std::string, std::uint32_t>>& Values) override {
    std::vector<std::pair<std::string, std::string>> lines;
    for (const auto& v : Values) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(v.second));
      lines.emplace_back(v.first, std::string("=dword:") + hex);
    }
    Write(lines);
  }

  void WriteString(const std::string& Name, const std::string& Value) override {
    if (!Representable(Value))
      throw RegistryError(DisplayPath(Store) + ": the value of '" + Name + "' cannot hold a line break");
    Write({{Name, "=" + Quote(Value)}});
  }

private:
  void Write(const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& v : values)
      if (!Representable(v.first))
        throw RegistryError(DisplayPath(Store) + ": the name '" + v.first + "' cannot hold a line break");
    std::string error = Transaction(Store, [&](Document& doc) {
      for (const auto& v : values)
        SetValue(doc, Key, v.first, (v.first.empty() ? std::string("@") : Quote(v.first)) + v.second);
      return true;
    });
    if (!error.empty()) throw RegistryError(error);
  }

  std::string Store;
  std::string Key;
};

}  // namespace

std::unique_ptr<RegistryKey> OpenCurrentUserKey(const std::string& Path, bool Create, std::string* Why) {
  std::string why;
  std::unique_ptr<RegistryKey> key = [&]() -> std::unique_ptr<RegistryKey> {
    std::optional<std::string> name = NormalizeKey(Path);
    std::string store = StorePath();
    if (!name) {
      why = "'" + Path + "' is not a key name";
      return nullptr;
    }
    if (store.empty()) {
      why = "no home directory for the settings";
      return nullptr;
    }
    Loaded l = Load(store);
    if (!KeyExists(l.Doc, *name)) {
      if (l.State == StoreState::Unusable) {
        why = l.Error;
        return nullptr;
      }
      if (!Create) return nullptr;
      why = Transaction(store, [&](Document& doc) {
        if (KeyExists(doc, *name)) return false;
        AddSection(doc, *name).Entries.push_back(Entry{});
        return true;
      });
      if (!why.empty()) return nullptr;
    }
    return std::make_unique<FileKey>(store, *name);
  }();
  if (Why) *Why = why;
  return key;
}

}  // namespace plat

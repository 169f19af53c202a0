#include "xscreensaver_prefs.h"

#include <cstddef>
#include <utility>

namespace xss {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (IsBlank(s[b]) || s[b] == '\r')) ++b;
  while (e > b && (IsBlank(s[e - 1]) || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}

std::vector<std::string> SplitLines(const std::string& text, bool& finalNewline) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) {
      lines.push_back(text.substr(start));
      finalNewline = false;
      return lines;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  finalNewline = true;
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines, bool finalNewline) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += lines[i];
    if (i + 1 < lines.size() || finalNewline) out += '\n';
  }
  return out;
}

// The daemon's rule: a line continues on the next when its last character
// is a backslash, even an escaped one; a backslash before a CR or blanks does
// not continue it.
bool Continues(const std::string& line) { return !line.empty() && line.back() == '\\'; }

// When line starts a value of Key ("key:" or "*key:", blanks allowed before
// the colon), the column just after the colon; npos otherwise.
std::size_t ValueColumn(const std::string& line, const std::string& key) {
  std::size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i < line.size() && line[i] == '*') ++i;
  if (line.compare(i, key.size(), key) != 0) return std::string::npos;
  i += key.size();
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i >= line.size() || line[i] != ':') return std::string::npos;
  return i + 1;
}

// The physical lines holding one value.
struct TBlock {
  std::size_t First = 0, Last = 0;  // line indices, inclusive
  std::size_t Column = 0;           // where the value starts on the first line
};

// Every value of Key in lines, skipping comments and continuation lines of
// other values.
std::vector<TBlock> FindBlocks(const std::vector<std::string>& lines, const std::string& key) {
  std::vector<TBlock> blocks;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::size_t first = i;
    while (i + 1 < lines.size() && Continues(lines[i])) ++i;
    const std::string& l = lines[first];
    std::string head = Trim(l);
    if (head.empty() || head[0] == '#' || head[0] == '!') continue;
    std::size_t col = ValueColumn(l, key);
    if (col != std::string::npos) blocks.push_back({first, i, col});
  }
  return blocks;
}

// A value's text with continuations joined, and where each character sits.
struct TValue {
  std::string Text;
  std::vector<std::pair<std::size_t, std::size_t>> Where;  // (line, column)
};

TValue ReadValue(const std::vector<std::string>& lines, const TBlock& b) {
  TValue v;
  for (std::size_t i = b.First; i <= b.Last; ++i) {
    const std::string& l = lines[i];
    std::size_t from = i == b.First ? b.Column : 0;
    std::size_t to = Continues(l) ? l.size() - 1 : l.size();
    for (std::size_t c = from; c < to; ++c) {
      v.Text += l[c];
      v.Where.emplace_back(i, c);
    }
  }
  return v;
}

// The resource file's escapes: "\\" is a backslash, "\n" a line break
// (already split off here), "\ooo" an octal code.
std::string Unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      if (i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7' && s[i + 2] >= '0' && s[i + 2] <= '7' &&
          s[i + 3] >= '0' && s[i + 3] <= '7') {
        out += static_cast<char>(((s[i + 1] - '0') << 6) | ((s[i + 2] - '0') << 3) | (s[i + 3] - '0'));
        i += 3;
      } else {
        out += s[++i];
      }
    } else {
      out += s[i];
    }
  }
  return out;
}

// The first word of a shell command, quotes and escapes removed.
std::string FirstShellWord(const std::string& s) {
  std::string w;
  std::size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  while (i < s.size() && !IsBlank(s[i])) {
    char c = s[i++];
    if (c == '\'') {
      while (i < s.size() && s[i] != '\'') w += s[i++];
      if (i < s.size()) ++i;
    } else if (c == '"') {
      while (i < s.size() && s[i] != '"') {
        if (s[i] == '\\' && i + 1 < s.size()) ++i;
        w += s[i++];
      }
      if (i < s.size()) ++i;
    } else if (c == '\\' && i < s.size()) {
      w += s[i++];
    } else {
      w += c;
    }
  }
  return w;
}

struct TSpan {
  TEntry Entry;
  std::size_t DashAt = std::string::npos;  // index into the value text of a leading "-"
  std::size_t TextEnd = 0;                  // index into the value text just after the entry's last non-blank
  std::size_t SepEnd = std::string::npos;   // just after the "\\n" that ends it, when one does
};

TEntry ParseEntry(const std::string& raw, std::size_t& dashOffset) {
  TEntry e;
  e.Text = Trim(raw);
  dashOffset = std::string::npos;
  std::string s = Unescape(e.Text);
  std::size_t i = 0;
  if (!s.empty() && s[0] == '-') {
    e.Enabled = false;
    dashOffset = raw.find('-');
    i = 1;
  }
  auto skipBlanks = [&] {
    while (i < s.size() && IsBlank(s[i])) ++i;
  };
  skipBlanks();
  // "GL:", "default:", "0x21:": a visual, a first word ending in a colon.
  std::size_t end = i;
  while (end < s.size() && !IsBlank(s[end]) && s[end] != '"') ++end;
  if (end > i && s[end - 1] == ':') {
    i = end;
    skipBlanks();
  }
  if (i < s.size() && s[i] == '"') {
    std::size_t close = s.find('"', i + 1);
    i = close == std::string::npos ? s.size() : close + 1;
    skipBlanks();
  }
  e.Program = FirstShellWord(s.substr(i));
  return e;
}

std::vector<TSpan> Entries(const TValue& v) {
  std::vector<TSpan> out;
  std::size_t start = 0;
  auto take = [&](std::size_t end, std::size_t sepEnd) {
    std::string raw = v.Text.substr(start, end - start);
    // Blanks, or only a backslash left dangling at the end of the value.
    std::string plain = Trim(raw);
    while (!plain.empty() && plain.back() == '\\') plain.pop_back();
    if (!Trim(plain).empty()) {
      TSpan span;
      std::size_t dash;
      span.Entry = ParseEntry(raw, dash);
      if (dash != std::string::npos) span.DashAt = start + dash;
      std::size_t e = end;
      for (;;) {
        while (e > start && (IsBlank(v.Text[e - 1]) || v.Text[e - 1] == '\r')) --e;
        // An odd backslash here escaped the blank or CR just cut: it goes too.
        std::size_t run = 0;
        while (run < e - start && v.Text[e - 1 - run] == '\\') ++run;
        if (run % 2 == 0) break;
        --e;
      }
      span.TextEnd = e;
      // A backslash left dangling at the end escapes only a blank: not part of the entry.
      span.Entry.Text = Trim(v.Text.substr(start, e - start));
      span.SepEnd = sepEnd;
      out.push_back(std::move(span));
    }
  };
  for (std::size_t i = 0; i < v.Text.size(); ++i) {
    if (v.Text[i] != '\\' || i + 1 >= v.Text.size()) continue;
    if (v.Text[i + 1] == 'n') {
      take(i, i + 2);
      start = i + 2;
    }
    ++i;  // an escaped character is never a separator
  }
  take(v.Text.size(), std::string::npos);
  return out;
}

bool SafePathChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string("_./+,=:@%-").find(c) != std::string::npos;
}

// Sets every "Key:" value to Value, or adds "Key:<tabs>Value" before the
// line Before (at the end when npos).
void SetValue(std::vector<std::string>& lines, const std::string& key, const std::string& value,
              std::size_t before, bool crlf) {
  std::vector<TBlock> blocks = FindBlocks(lines, key);
  if (blocks.empty()) {
    std::string line = key + ":" + (key.size() + 1 < 8 ? "\t\t" : "\t") + value + (crlf ? "\r" : "");
    lines.insert(before == std::string::npos ? lines.end() : lines.begin() + static_cast<long>(before), line);
    return;
  }
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
    std::string& l = lines[it->First];
    std::size_t col = it->Column;
    while (col < l.size() && IsBlank(l[col])) ++col;
    std::string prefix = l.substr(0, col);
    if (col == it->Column) prefix += '\t';
    if (Trim(l.substr(col)) == value) continue;
    const bool cr = !lines[it->Last].empty() && lines[it->Last].back() == '\r';
    l = prefix + value + (cr ? "\r" : "");
    // A value that went on over further lines has no more continuation.
    lines.erase(lines.begin() + static_cast<long>(it->First) + 1, lines.begin() + static_cast<long>(it->Last) + 1);
  }
}

// The value of the last "Key:" in text, trimmed; "" when there is none.
std::string SettingOf(const std::string& text, const std::string& key) {
  bool nl;
  std::vector<std::string> lines = SplitLines(text, nl);
  std::vector<TBlock> blocks = FindBlocks(lines, key);
  if (blocks.empty()) return "";
  return Trim(ReadValue(lines, blocks.back()).Text);
}

const char kOurLinePrefix[] = "  GL: \t\t\t\t\"Snowmere\" ";
const char kOurLineSuffix[] = "\t\t\t    \\n";

}  // namespace

std::vector<TEntry> ProgramEntries(const std::string& Text) {
  bool nl;
  std::vector<std::string> lines = SplitLines(Text, nl);
  std::vector<TBlock> blocks = FindBlocks(lines, "programs");
  std::vector<TEntry> out;
  if (blocks.empty()) return out;
  // The last value of a key is the one that counts.
  for (TSpan& s : Entries(ReadValue(lines, blocks.back()))) out.push_back(std::move(s.Entry));
  return out;
}

std::string SaverCommand(const std::string& ProgramPath) {
  if (ProgramPath.empty()) return "";
  bool plain = true;
  for (char c : ProgramPath) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) return "";
    if (!SafePathChar(c)) plain = false;
  }
  std::string word;
  if (plain) {
    word = ProgramPath;
  } else {
    word = "'";
    for (char c : ProgramPath) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    word += "'";
  }
  // The file is a resource file: its own escape for a backslash.
  std::string escaped;
  for (char c : word) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return escaped + " --root";
}

TSelectResult SelectSaver(const std::string& Text, const std::string& ProgramPath, const std::string& DefaultsText,
                          const std::function<bool(const std::string&)>& IsOurProgram) {
  TSelectResult r;
  r.Text = Text;
  const std::string command = SaverCommand(ProgramPath);
  if (command.empty()) {
    r.Error = "the path \"" + ProgramPath + "\" cannot be written into it";
    return r;
  }

  if (Text.find('\0') != std::string::npos) {
    r.Error = "not a text file";
    return r;
  }
  bool finalNewline = true;
  std::vector<std::string> lines;
  const std::size_t firstBreak = Text.find('\n');
  const bool crlf = firstBreak != std::string::npos && firstBreak > 0 && Text[firstBreak - 1] == '\r';
  if (Text.empty()) {
    lines = {"# XScreenSaver Preferences File", "# Written by hollymark.", "", "mode:\t\tone", "selected:\t-1", ""};
  } else {
    lines = SplitLines(Text, finalNewline);
  }

  std::vector<TBlock> blocks = FindBlocks(lines, "programs");
  if (blocks.empty()) {
    // The daemon would use its built-in list: write that list out, so that
    // adding ours keeps every other display mode.
    bool dnl;
    std::vector<std::string> dlines = SplitLines(DefaultsText, dnl);
    std::vector<TBlock> dblocks = FindBlocks(dlines, "programs");
    if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
    if (!finalNewline) finalNewline = true;
    if (dblocks.empty()) {
      lines.emplace_back("programs:");
    } else {
      const TBlock& d = dblocks.back();
      lines.push_back("programs:" + dlines[d.First].substr(d.Column));
      for (std::size_t i = d.First + 1; i <= d.Last; ++i) lines.push_back(dlines[i]);
    }
    blocks = FindBlocks(lines, "programs");
  }

  const TBlock block = blocks.back();
  TValue value = ReadValue(lines, block);
  std::vector<TSpan> entries = Entries(value);

  int found = -1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!IsOurProgram(entries[i].Entry.Program)) continue;
    if (found < 0 || (!entries[static_cast<std::size_t>(found)].Entry.Enabled && entries[i].Entry.Enabled))
      found = static_cast<int>(i);
  }

  std::size_t programsLine = block.First;
  if (found >= 0) {
    const TSpan& s = entries[static_cast<std::size_t>(found)];
    if (!s.Entry.Enabled && s.DashAt != std::string::npos) {
      auto [line, col] = value.Where[s.DashAt];
      lines[line].erase(col, 1);
    }
    r.Selected = found;
  } else {
    const std::string ours = kOurLinePrefix + command + kOurLineSuffix;
    // Append ours as the last entry. The value is cut just after the last
    // entry and its "\\n" (one is added when it has none); what followed it
    // there held no entry (blanks, a dangling backslash, empty separators).
    std::size_t cut = 0;
    bool needSeparator = false;
    if (!entries.empty()) {
      const TSpan& lastEntry = entries.back();
      needSeparator = lastEntry.SepEnd == std::string::npos;
      cut = needSeparator ? lastEntry.TextEnd : lastEntry.SepEnd;
    }
    std::size_t line = block.First, col = block.Column;
    if (cut > 0) {
      line = value.Where[cut - 1].first;
      col = value.Where[cut - 1].second + 1;
    }
    const std::string rest = lines[line].substr(col);
    const bool cr = !rest.empty() && rest.back() == '\r';
    std::string head = lines[line].substr(0, col) + (needSeparator ? "\\n" : "");
    bool restIsContinuation = Trim(rest) == "\\" && !cr;
    bool tailBlank = line < block.Last;
    for (std::size_t i = line + 1; i <= block.Last; ++i) tailBlank = tailBlank && Trim(lines[i]).empty();
    std::vector<std::string> tail(lines.begin() + static_cast<long>(line) + 1,
                                  lines.begin() + static_cast<long>(block.Last) + 1);
    std::vector<std::string> replacement;
    if (cr) {
      // A backslash before a CR does not continue a line: ours goes on the
      // same line, and the CR line end stays.
      replacement.push_back(head + ours + "\r");
    } else if (restIsContinuation && tailBlank) {
      // The list ends on an empty continuation line (as the settings tool
      // writes it): ours goes before that line and continues into it.
      replacement.push_back(head + rest);
      replacement.push_back(ours + "\\");
    } else {
      replacement.push_back(head + "\\");
      replacement.push_back(ours);
    }
    // Lines the value went on over after the cut keep only their blank ones
    // (now ordinary empty lines, or the one ours continues into).
    for (const std::string& t : tail)
      if (Trim(t).empty() && (t.empty() || t.back() != '\\')) replacement.push_back(t);
    lines.erase(lines.begin() + static_cast<long>(line), lines.begin() + static_cast<long>(block.Last) + 1);
    lines.insert(lines.begin() + static_cast<long>(line), replacement.begin(), replacement.end());
    r.Selected = static_cast<int>(entries.size());
    r.Added = true;
  }

  SetValue(lines, "mode", "one", programsLine, crlf);
  programsLine = FindBlocks(lines, "programs").back().First;
  SetValue(lines, "selected", std::to_string(r.Selected), programsLine, crlf);

  std::string text = JoinLines(lines, finalNewline);
  // Never write what cannot be read back: the new file must hold the old
  // entries unchanged, ours at the index chosen, and the two settings.
  std::vector<TEntry> now = ProgramEntries(text);
  bool sound = now.size() == entries.size() + (r.Added ? 1 : 0) && r.Selected >= 0 &&
               static_cast<std::size_t>(r.Selected) < now.size() &&
               IsOurProgram(now[static_cast<std::size_t>(r.Selected)].Program) &&
               now[static_cast<std::size_t>(r.Selected)].Enabled && SettingOf(text, "mode") == "one" &&
               SettingOf(text, "selected") == std::to_string(r.Selected);
  for (std::size_t i = 0; sound && i < entries.size(); ++i)
    sound = now[i].Text == entries[i].Entry.Text || (static_cast<int>(i) == r.Selected && now[i].Enabled);
  if (!sound) {
    r.Selected = -1;
    r.Added = false;
    r.Error = "the programs list cannot be understood";
    return r;
  }
  r.Text = text;
  r.Changed = r.Text != Text;
  return r;
}

}  // namespace xss

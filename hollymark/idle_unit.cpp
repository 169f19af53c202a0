/*
 * Turns a saver path and idle timeout into swayidle's arguments, then quotes them either for a
 * shell line or for a systemd unit's command line. Both builders take their words from
 * IdleArguments, so the two outputs always carry the same command.
 */
#include "idle_unit.h"

#include <cstring>

namespace hm {

const char kIdleUnitName[] = "snowmere-idle.service";
const char kIdleUnitMark[] = "# Written by hollymark.";

bool ParseTimeout(const std::string& Text, unsigned& Seconds) {
  // The six-digit cap keeps v at most 999999, so the sum cannot overflow before the range check.
  if (Text.empty() || Text.size() > 6) return false;
  unsigned v = 0;
  for (char c : Text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v < 1 || v > kMaxIdleTimeout) return false;
  Seconds = v;
  return true;
}

bool WritablePath(const std::string& Path) {
  if (Path.empty()) return false;
  for (unsigned char c : Path)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

std::string ShellWord(const std::string& Word) {
  static const char kPlain[] = "_@%+=:,./-";
  bool plain = !Word.empty();
  for (char c : Word)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr(kPlain, c)))
      plain = false;
  // An empty word is never plain, so it comes out as ''.
  if (plain) return Word;
  std::string out = "'";
  // Each quote closes, escapes and reopens: it's becomes 'it'\''s'.
  for (char c : Word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string SystemdWord(const std::string& Word) {
  bool quote = Word.empty();
  std::string body;
  for (char c : Word) {
    switch (c) {
      case '\\':
      case '"':
        body += '\\';
        body += c;
        quote = true;
        break;
      // Doubling keeps systemd from expanding these: $HOME is written $$HOME.
      case '$':  // environment variables
      case '%':  // specifiers
        body += c;
        body += c;
        break;
      case ' ':
      case '\t':
      case '\'':
      case ';':
        body += c;
        quote = true;
        break;
      default:
        body += c;
    }
  }
  // An empty word is quoted, giving "" rather than nothing.
  return quote ? "\"" + body + "\"" : body;
}

std::vector<std::string> IdleArguments(const std::string& Saver, unsigned Timeout) {
  // In the background: swayidle -w would otherwise wait for the saver to end
  // before any later timeout (a locker, screen-off) could run.
  return {"-w", "timeout", std::to_string(Timeout), ShellWord(Saver) + " /s &", "resume",
          ShellWord(Saver) + " --end-saver"};
}

std::string IdleCommandLine(const std::string& Swayidle, const std::string& Saver, unsigned Timeout) {
  std::string line = ShellWord(Swayidle);
  for (const std::string& a : IdleArguments(Saver, Timeout)) line += " " + ShellWord(a);
  return line;
}

std::string IdleUnitText(const std::string& Template, const std::string& Swayidle, const std::string& Saver,
                         unsigned Timeout) {
  std::string exec = SystemdWord(Swayidle);
  for (const std::string& a : IdleArguments(Saver, Timeout)) exec += " " + SystemdWord(a);
  std::string text = Template;
  const std::string key = "{EXEC_START}";
  const std::size_t at = text.find(key);
  // Only the first placeholder is filled; a template without one gets no command line.
  if (at != std::string::npos) text.replace(at, key.size(), exec);
  // The mark must open the file, since the setup and --undo compare only its first characters.
  return std::string(kIdleUnitMark) + " \"hollymark --undo\" disables and removes it.\n" + text;
}

}  // namespace hm

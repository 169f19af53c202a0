// Editing the XScreenSaver preferences file (~/.xscreensaver) so that one
// display mode, ours, is the selected one. Text in, text out: no file
// access, so every case is a table of strings.
//
/* The file is an X resource file without the leading "*": "key:<tab>value"
   lines; a value continues on the next line while its line ends with a
   backslash (the very last character: not one before a CR or blanks, and
   also one that is itself escaped, as the daemon reads it). The "programs" value is the list of display modes, entries
   separated by the two characters "\n"; the daemon writes one entry per line:

     programs:                                                           \
                     maze --root                                     \n\
     -               rocks --root                                    \n\
       GL:           gears --root                                    \n\

   An entry is "[-] [visual:] ["Name"] command": a leading "-" disables it,
   "GL:" asks for a GL visual. "selected" counts entries from 0, disabled
   ones included; "mode: one" runs only the selected entry. */
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace xss {

struct TEntry {
  std::string Text;     // the entry as written, trimmed
  bool Enabled = true;  // no leading "-"
  std::string Program;  // the command's first word, quotes and escapes removed
};

// The entries of the "programs" value in Text (also "*programs", as in the
// daemon's app-defaults file); empty when there is none.
std::vector<TEntry> ProgramEntries(const std::string& Text);

// The command of our entry: the program path, quoted for the shell when it
// holds anything but plain path characters, followed by "--root". Empty
// when the path cannot be written into the file (control characters).
std::string SaverCommand(const std::string& ProgramPath);

struct TSelectResult {
  std::string Text;    // the new file
  int Selected = -1;   // the index of our entry
  bool Changed = false;
  bool Added = false;  // a new entry was appended
  std::string Error;   // why nothing could be selected (Selected < 0); Text is then the input
};

// Makes the entry that runs ProgramPath the only one shown: adds it (a GL
// entry named "Snowmere") when no entry runs that program, enables it when
// it was disabled, sets "mode" to "one" and "selected" to its index. Every
// other line and entry stays as it was. A file without a "programs" value
// gets one made of DefaultsText's entries (the daemon's app-defaults file,
// whose list the daemon uses in that case) followed by ours. IsOurProgram
// tells whether an entry's program word is our saver (the same path, or
// another path to the same file). The new text is parsed back before it is
// returned: unless it holds every old entry unchanged and ours selected, or
// when Text is not text at all (NUL bytes), Selected is -1, Text is the
// input and Error says why.
TSelectResult SelectSaver(const std::string& Text, const std::string& ProgramPath, const std::string& DefaultsText,
                          const std::function<bool(const std::string&)>& IsOurProgram);

}  // namespace xss

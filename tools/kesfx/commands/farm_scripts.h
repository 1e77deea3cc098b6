// The text of a farm's scripts, run by sh on the nodes: every word that
// comes from the user (names, settings, folders) reaches them as data,
// quoted in commands and kept to one printable line in comments.
#pragma once

#include <string>
#include <vector>

namespace kesfx {

// `word` as one word for sh, whatever it holds: in single quotes unless it
// needs none.
std::string shell_quote(const std::string& word);

// The words as one command line for sh.
std::string command_text(const std::vector<std::string>& words);

// `text` with line ends and other control characters shown as C writes
// them ("\n", "\x1b"), and a backslash as two: one line, fit to show.
std::string printable(const std::string& text);

// `text` as a comment of one line: line ends and other control characters
// are shown as C writes them ("\n", "\x1b"), so nothing after them becomes
// a line of the script (a command, or an #SBATCH line sbatch would read).
std::string comment(const std::string& text);

} // namespace kesfx

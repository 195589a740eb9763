// The command box's automatic completion at the console prompt. With the switch on
// (autoComplete: the Autocomplete item, the options dialog, the autocomplete command), Tab
// completes the typed line from the command history, newest entry first, and a second Tab
// lists every entry that completes it; where no entry does, a word after a command that
// takes a file name completes as a file name. With the switch off Tab completes file names
// only, as the line editor does by itself.
#pragma once

#include <string>
#include <vector>

// The history entries that complete `typed`: those that begin with it (letter case counts)
// and are longer, newest first (the history's order), each once. None for an empty line.
std::vector<std::string> historycandidates(const std::vector<std::string>& history, const std::string& typed);

// True when the line's command word takes a file name (add, fadd, the bank commands, wsbank,
// catch, save, cd, dir, editor, vamcreate, gtfile, pmatin) and `typed` ends in a later word.
bool completesfilename(const std::string& typed);

// The Tab presses at one prompt.
class HistoryCompleter {
public:
    struct Result {
        enum Kind { none, complete, list, files } kind = none;
        std::string line;                     // complete: the whole completed line
        std::vector<std::string> candidates;  // list: the entries, newest first
    };
    // A Tab on `typed` (the line up to the cursor); `again` when the key before it was Tab
    // too; `enabled` is the switch.
    Result tab(const std::vector<std::string>& history, const std::string& typed, bool again, bool enabled);

private:
    std::string completed_;
    std::vector<std::string> candidates_;
};

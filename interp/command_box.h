// The command box's line as the command loop runs it: what the main window's command box,
// the editor's Run and the start argument hand to the reader.
#pragma once

#include <string>

// The add file name as the reader takes it whole: a plain word as it stands, anything else
// in double quotes with each '%' doubled.
std::string addfileword(const std::string& name);
// One line entered in the command box: echoed (unless the terminal has shown it already, then
// only to the catch file), kept in the command cache and the drop-down history, run; a 30th
// history entry is dropped afterwards. Returns the command loop's status.
int runcommandboxline(std::string line, bool shownAlready);

// Punching Vam elements to text that reads back into a Vam bank (punch5 as matin5 text,
// punchvec as vmatdat text), and the readers of those texts (matin5, vmatdata).
#pragma once

#include <cstdio>
#include <string>

#include "interp/command.h"
#include "platform/files.h"

class DataBank;
class VamFile;

// The Vam bank of an element written [b.]name (the default Vam bank without a letter), with
// the bare name; null after the message naming the command.
VamFile* punchbank(const char* written, std::string& name, const char* command);
// The opening of punch5 and punchvec: the file name (into `file`, fileNameSize bytes), the
// element written [b.]name (into `written`, tokenSize bytes) and its Vam bank, the bare name
// in `name`. Null with the rest of the line dropped: after `usage` when a name is missing,
// after punchbank's message naming `command` when the bank is not there.
VamFile* readpunchtarget(std::FILE* in, char* file, char* written, std::string& name,
                         const char* command, CommandStatus (*usage)());

// The text file a punch command writes, opened (beside the old file, under a fresh name)
// before any period is worked through, so that a file that cannot be made is said before the
// work; the text is written out in blocks as the periods come, and put in place by commit.
// Dropped uncommitted, it leaves the old file as it was.
class PunchOutput {
public:
    // `file` as typed ('\' or '/' between its parts).
    explicit PunchOutput(const char* file);
    PunchOutput(const PunchOutput&) = delete;
    PunchOutput& operator=(const PunchOutput&) = delete;
    // False after "Cannot open <file> for saving." when the file could not be opened.
    bool opened();
    // Writes the text gathered so far once it is large (all of it with `all`).
    void spill(bool all = false);
    // The rest written and the file put in place; false after the message when that failed.
    bool commit();
    std::string text;

private:
    std::string name_;
    platform::ReplacingFile file_;
    std::FILE* f_;
    bool ok_ = true;
};

CommandStatus punch5cmd(std::FILE* in);
CommandStatus punchveccmd(std::FILE* in);
CommandStatus matin5cmd(DataBank* bank, std::FILE* in);
CommandStatus vmatdatacmd(DataBank* bank, std::FILE* in);

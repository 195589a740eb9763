// Punching Vam elements to text that reads back into a Vam bank (punch5 as matin5 text,
// punchvec as vmatdat text), and the readers of those texts (matin5, vmatdata).
#pragma once

#include <cstdio>
#include <string>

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
                         const char* command, int (*usage)());

int punch5cmd(std::FILE* in);
int punchveccmd(std::FILE* in);
int matin5cmd(DataBank* bank, std::FILE* in);
int vmatdatacmd(DataBank* bank, std::FILE* in);

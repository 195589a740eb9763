// The settings file JexReg.ini in the program's home: the fonts and colours of the results
// window, graphs and editors, the placements of the main window, the graph window, the
// add-file pause box and new editors, the execute box's text, the names last used by the
// model dialogs and a few switches. Read once at start, written once at the end.
#pragma once

#include <string>

class ProfileFile;

// True in a program that places windows on a screen (jexw): the placements written are those
// of its windows. False in the console program, which has no windows: it writes back the
// placement keys (Placement, Graph Placement, Editor Placement) exactly as it read them, and
// none it did not read, so that a windowed run after it places its windows on its own screen.
extern bool settingsPlaceWindows;

// The settings file's full name.
std::string settingsFilePath();
// Reads the settings file into the main window and the shared globals, then checks the
// placements against the screen's work area. A missing file gives the defaults; a refused one
// (forms/homefiles.h: not a regular file, damaged, too large; named in a warning) what it held
// before the fault, and it is then not written at the end.
void loadsettings();
// The same from a parsed file (the reader of loadsettings).
void applysettings(const ProfileFile& ini);
// Writes every key, in the table's order, from the main window and the globals; the sections
// and keys of the file as it stood that this version does not know follow, kept. Prints
// "\nWarning:  Cannot write %s.\n" when the file cannot be written; a file refused when it
// was read is not written, and a warning names it.
void savesettings();
// The file's content as savesettings writes it.
ProfileFile collectsettings();

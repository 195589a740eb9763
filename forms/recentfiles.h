// The recent-files list TFileHistory: the paths of the command files last opened, saved or
// closed in the editors, newest first, shown as numbered items of the File menu and kept in
// file_history.dat in the program's home, which serves every working folder. Each file is
// listed once, by its full path: a name as typed would name another file from another folder.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class TFileHistory {
public:
    // Loads the list file when it exists, as readhomefile reads it (forms/homefiles.h): a
    // refused file (named in a warning) gives the paths read before the fault.
    TFileHistory(int maxEntries, std::string fileName);
    // Saves the list, the path given last first at its top (so that it is not lost);
    // "Could not save history file" in a box captioned "Error" when that fails. A file refused
    // when it was read is not written: a warning names it.
    ~TFileHistory();
    TFileHistory(const TFileHistory&) = delete;
    TFileHistory& operator=(const TFileHistory&) = delete;

    // Records a path (made full, as recentfilepath makes it): the previous one enters the list
    // at its top (unless listed), an empty path moves the held one to the top and empties it.
    // Two paths are one entry when they are equal, or differ in letter case alone and name
    // one existing file.
    void addFile(const std::string& path);
    // Cuts the list to its largest number of entries (the menu shows what remains).
    void rebuildMenu();
    // The click of the numbered item n (from 0): opens entry n in an editor, or brings the
    // editor that has it forward.
    void itemClick(int n);
    // The menu captions "&1 path" ... of the numbered items.
    std::vector<std::string> captions() const;
    // Writes the list; false on failure.
    bool save() const;

    std::vector<std::string> entries;
    std::string currentPath;
    int maxEntries;
    std::string fileName;
    bool refused = false;  // the list file was refused when it was read
};

// The main window's list (null before start and after shut-down).
extern TFileHistory* recentFiles;
// Makes the main window's list of 9 entries in file_history.dat of the program's home.
void openrecentfiles();
// Deletes the main window's list, which saves it.
void closerecentfiles();
// The lines of a list file's text: one path a line (LF or CR LF; carriage returns at the end
// of a line go); empty lines are left out.
std::vector<std::string> parserecentfiles(const std::string& text);
// The entries a list file's text gives: its full paths ('\' and a drive read as the system
// reads them, "." and ".." resolved), each file once, in order. A relative path, kept as it
// was typed by an older list, is left out: the folder it was typed in is not known.
std::vector<std::string> readrecentfiles(const std::string& text);
// The full path the list keeps for a path: made absolute from the working directory, '\' and
// a drive read as the system reads them, "." and ".." resolved (links are not followed).
// Empty stays empty.
std::string recentfilepath(const std::string& path);
// A path as a narrow menu shows it: whole when it has at most `width` characters, else the
// root's first folder, "...", and as many of the last folders as fit before the name
// ("/home/.../models/us/tour.add"), or "..." and the name alone.
std::string shortenedpath(const std::string& path, std::size_t width);

// The program's home: the folder that keeps what outlives a run (the settings file, the
// command history, the recent-files list). It is JEX_HOME when that is set, else
// $XDG_CONFIG_HOME/jex7, else ~/.config/jex7; an installed program never writes beside
// itself. Also where the help pages are found.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The home folder (not made; may not exist yet).
std::string programHome();
// Fixes the home for the rest of the run, as the program starts: a home given by a relative
// path (JEX_HOME=cfg, a relative XDG_CONFIG_HOME, no HOME) is taken from the working
// directory of the start and set as JEX_HOME in full, so that a later change of directory
// (cd) does not move the settings, the command history and the recent-files list. A home
// given in full is left as it is.
void fixProgramHome();
// The home folder, made (with its parents) when missing; false when that fails.
bool makeProgramHome();
// A file of the home folder.
std::string homeFile(const std::string& name);
// The folder of the running executable ("" when it cannot be told).
std::string executableDirectory();
// The help file's contents page. The pages are a folder of HTML files: help/ beside the
// program (as the build leaves them), else the folder under the install prefix where
// `cmake --install` puts them (found from the program's own folder, so an installed tree
// may be moved). When neither exists, the path under the prefix, which is then missing.
std::string helpFilePath();
// The two places looked at, for a program in the folder exeDir.
std::string helpPagesBesideProgram(const std::string& exeDir);
std::string helpPagesUnderPrefix(const std::string& exeDir);
// True when a regular file of that name exists.
bool fileExists(const std::string& path);
// True when a directory of that name exists.
bool directoryExists(const std::string& path);
// True when a file stands under the path (its links followed) and this user may write it
// itself (access with W_OK, for the real user). Renaming a new file over an old one needs
// only the folder's permission, so a writer that replaces a file asks this first. The
// superuser may write every file, except on a file system mounted read-only, and is told so.
// False otherwise, errno telling why (ENOENT when no file stands there).
bool mayWriteFile(const std::string& path);
// The name of the user's account (the real user's, from the system's user database); the
// login the environment names (LOGNAME, USER) when the database has none, else the number.
std::string accountName();

// Free space of the file system that holds the path, in bytes; -1 when it cannot be told.
// JEX_FREE_SPACE_MB, when set, gives the answer instead (so that tests see a fixed figure).
std::int64_t freeSpace(const std::string& path);

}  // namespace platform

#pragma once
// The program's version texts. The version command prints the version and the build date;
// %version gives the version text as it stands. The main window's title is its own text.
extern const char* versionText;
extern const char* buildDate;
extern const char* applicationTitle;
// The main window's caption (the title of the graph print jobs of the Graph menu).
extern const char* mainWindowCaption;

// The arguments both programs answer without starting: --help and -h print usage, --version
// the version line, on standard output. Returns the exit status, or -1 for any other
// argument (the program then starts).
int answerinfoargument(const char* argument, const char* usage);

#include "forms/version.h"

#include <cstdio>
#include <cstring>

const char* versionText = "7.4150";
const char* buildDate = "January 17, 2024.";
const char* applicationTitle = "Jex7 - Version 7.4";
const char* mainWindowCaption = "Jex 7.415";

int answerinfoargument(const char* argument, const char* usage) {
    if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
        std::fputs(usage, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (std::strcmp(argument, "--version") == 0) {
        std::printf("Jex7: Version %s\n", versionText);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    return -1;
}

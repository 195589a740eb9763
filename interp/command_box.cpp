#include "interp/command_box.h"

#include <algorithm>
#include <cstdio>

#include "core/printout.h"
#include "forms/mainform.h"
#include "interp/commandloop.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "interp/switches.h"
#include "platform/platform.h"

std::string addfileword(const std::string& name) {
    bool plain = !name.empty();
    std::string escaped;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '_' || c == '$' || c == '\\' || c == ':' || c == '&' || c == '!';
        if (!ok) plain = false;
        escaped += c;
        if (c == '%') escaped += '%';
    }
    if (plain && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')))
        return name;
    return "\"" + escaped + "\"";
}

int runcommandboxline(std::string line, bool shownAlready) {
    // A NUL byte cannot stand in a command line: it reads as a blank.
    std::replace(line.begin(), line.end(), '\0', ' ');
    // The echo shows what runs: a line too long for the buffer is cut (with a warning).
    const std::string echo = line.substr(0, std::min<std::size_t>(line.size(), maxTypedLineLength));
    if (shownAlready) {
        catchOnly(echo);
    } else if (!linePending()) {
        // A whole line of its own: a line as long as the buffer is not pushed out as an empty
        // line first, as the printer does with text that would pass its limit.
        platform::current().appendResultsLine(echo);
        catchOnly(echo);
    } else {
        printoutlong("%s\n", echo.c_str());
    }
    commandCache.push_back(line);
    Main.rememberline(line);
    settypedline(line);
    std::FILE* none = nullptr;
    int status = commandloop(&none);
    Main.trimhistory();
    return status;
}

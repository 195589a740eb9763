// What the graph windows' two files share: the main window they belong to, whether a person
// answers the dialogs, and the Save and Print hooks that `installgraphwindows` sets. Only
// gui/graphwindows.cpp and gui/graphfiles.cpp include it.
#pragma once

#include <functional>
#include <string>

namespace graphs {
struct Metafile;
}  // namespace graphs

namespace gui {

class MainWindow;

namespace graphwindowsshared {

extern MainWindow* mainWindow;
extern std::function<bool()> showDialogs;

}  // namespace graphwindowsshared

// The hooks of Save and Print: the graph written to a file, the save dialog, the print dialog.
bool savegraph(const graphs::Metafile& m, const std::string& path);
bool askgraphfile(std::string& name);
int printgraph(const graphs::Metafile& m, const std::string& title);

}  // namespace gui

// What the graph windows' files share: the main window they belong to, whether a person answers
// the dialogs, and the hooks of the annotation editor, Save and Print that `installgraphwindows`
// sets. Only gui/graphwindows.cpp, gui/annotationeditor.cpp and gui/graphfiles.cpp include it.
#pragma once

#include <functional>
#include <string>

namespace graphs {
enum class AnnotationEvent;
struct Metafile;
}  // namespace graphs

namespace gui {

class MainWindow;

namespace graphwindowsshared {

extern MainWindow* mainWindow;
extern std::function<bool()> showDialogs;

}  // namespace graphwindowsshared

// The annotation editor's hook, and its window undone (when jexw's windows go).
void annotationevent(graphs::AnnotationEvent event);
void dropannotationeditor();

// The hooks of Save and Print: the graph written to a file, the save dialog, the print dialog.
bool savegraph(const graphs::Metafile& m, const std::string& path);
bool askgraphfile(std::string& name);
int printgraph(const graphs::Metafile& m, const std::string& title);

}  // namespace gui

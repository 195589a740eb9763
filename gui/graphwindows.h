// The graph windows of jexw as windows of the desktop beside the main window: the graph
// window, the two spare windows, the graph browser (with its Open and Exit) and the easel each
// draw their model's picture with the QPainter player, draw it again when resized and keep
// their placement (their outer frame on the screen) in their model (the graph window's in
// Main.graphForm, which the settings file keeps). The annotation editor is a window of the
// main window's area with its menus, on which the mouse draws lines and places texts. The Graph menu's Save asks for a file whose type (WMF, SVG, PNG, PDF) the
// dialog's filter or the name's extension chooses, and Print goes through the print dialog.
#pragma once

#include <functional>
#include <vector>
#include <string>

#include <QSize>

class QWidget;

namespace graphs {
class GraphWindow;
struct Metafile;
}  // namespace graphs

namespace gui {

class MainWindow;

// Sets the hooks of the graph windows, the annotation editor, Save and Print (null puts the
// console's files back). `dialogsShown`: whether a person can answer dialogs.
void installgraphwindows(MainWindow* window, std::function<bool()> dialogsShown);

// The window that shows a graph window's model, and the widget that draws its picture; null
// before it was first shown.
QWidget* graphwindowof(const graphs::GraphWindow& model);
QWidget* graphview(const graphs::GraphWindow& model);
// The graph windows that a command closed and did not show again go (at the command's end).
void settlegraphwindows();
// The graph windows that the command running (or the last one) showed, maximised ones too,
// come in front again: a window that took the keyboard at the command's end came in front of
// them (an editor after a run of its text). Returns those windows.
std::vector<QWidget*> keepgraphsinfront();
// The annotation editor's window and its drawing area; null before it was first shown.
QWidget* annotationwindow();
QWidget* annotationview();

// Writes a graph to a file of the kind its extension names: .svg (drawn at `client` size),
// .png (a picture of `client` size), .pdf (a landscape page), anything else a metafile.
// False when it could not be written.
bool writegraphfile(const graphs::Metafile& m, const std::string& path, QSize client);

}  // namespace gui

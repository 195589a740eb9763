// The data views as windows of the desktop of their own, above the main window: the look window (a bank's stub file as a
// list), the series grid of gridty and the grid of Vam data of show. Each is drawn from its
// model (views/look_window.h, views/series_grid.h, views/vam_grid.h) with the model's own
// menus, and every click, key, edit and menu item runs the model's handler: the model stays
// the one source of what the windows do and say, as it is for jex's console forms.
//
// A window shown without waiting returns to the command box at once; one shown by a command
// of an add file is modal: the command waits, and the window alone takes input, until it
// closes. The fixed rows and columns of a grid are its headers, drawn cell by cell from the
// model, so they stay in place while the data scrolls.
#pragma once

class QAbstractItemView;
class QWidget;
class ViewWindow;

namespace gui {

class MainWindow;

// Draws the data views as windows from now on (null: their console forms again).
void installgridwindows(MainWindow* window);

// The window of a model, and the list or table it shows; null while the model has none.
QWidget* viewframe(const ViewWindow& model);
QAbstractItemView* viewtable(const ViewWindow& model);

}  // namespace gui

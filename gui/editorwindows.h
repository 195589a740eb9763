// The editor windows of jexw: each editor of the system (views/editor.h) as a window of the
// main window's area, with the menus the editor gives (drawn from its own menu tree), its
// shortcut keys, its pop-up menu and a text control. The control is a view of the editor's
// text: what is typed there becomes an edit of the text (one undo step per typed word), the
// control's caret and selection are the text's, and every change of the text or of its
// selection made by the editor's handlers (Find, Replace, Undo, a case change, a reload)
// shows in the control. Every item and key runs through the main window's command road:
// the window is busy, Escape stops a run, the results show what the run printed.
#pragma once

#include <QPlainTextEdit>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "views/editor.h"

class QMdiSubWindow;
class QMenu;
class QMenuBar;

namespace gui {

class MainWindow;
class EditorWindow;

// The text control: the lines of the text (LF, CR LF and a lone CR each end one), decoded as
// UTF-8 when the whole text is UTF-8, else byte for byte (Latin-1), so that every byte the
// file holds is kept. The text's own undo takes the place of the control's.
class EditorText : public QPlainTextEdit, public TextBuffer::Listener {
public:
    EditorText(EditorWindow* window, TextBuffer& buffer);
    ~EditorText() override;
    // The whole text shown anew, its selection with it.
    void showAll();
    // No longer a view of the text (the editor is gone).
    void detach();
    // Positions: a byte of the text as a position of the control, and back.
    int controlPosition(std::size_t byte) const;
    std::size_t textPosition(int position) const;
    bool decodesUtf8() const { return utf8_; }

    void textChanged(std::size_t pos, std::size_t removed, std::size_t inserted) override;
    void selectionChanged() override;

protected:
    bool event(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The control's own edit (typing, its clipboard, dragging): the same edit of the text.
    void controlChanged(int position, int removed, int added);
    // The control's caret or selection moved: the text's selection follows.
    void controlSelected();
    QString decode(std::string_view bytes) const;
    std::string encode(const QString& text) const;
    // The text's lines [first, last] as the control shows them (breaks as LF).
    QString lines(std::size_t first, std::size_t last) const;

    EditorWindow* window_;
    TextBuffer* buffer_;
    bool utf8_ = false;
    int quiet_ = 0;        // the control is being set from the text: its signals are not edits
    bool forwarding_ = false;  // an edit of the control is going into the text
};

class EditorWindow : public QWidget {
public:
    EditorWindow(MainWindow* main, std::shared_ptr<TEditForm> form);
    ~EditorWindow() override;

    TEditForm& form() const { return *form_; }
    EditorText* text() const { return text_; }
    QMdiSubWindow* subWindow() const { return sub_; }
    QMenuBar* menus() const { return bar_; }
    // The action of a menu path ("File/Save Window Position", "Edit/Text/Upper case"),
    // without '&'; null when none. Menus on the way are filled first.
    QAction* menuAction(const QString& path);
    // Runs a handler of the window through the main window's command road, then shows what
    // it changed.
    void run(const std::function<void()>& handler);
    // The caption, the font and colour, the Run item and the placement from the editor.
    void sync();
    // The pop-up menu at a place of the screen.
    void popup(const QPoint& global);
    // Framed in the window area and shown (the first time), or brought forward.
    void showInArea();
    // The editor closed: the window goes.
    void gone();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillMenu(QMenu* menu, const MenuItem& parent, const std::string& path);
    void addItem(QWidget* where, const MenuItem& item, const std::string& path, bool inBar);
    void applyLook();

    MainWindow* main_;
    std::shared_ptr<TEditForm> form_;
    std::vector<MenuItem> items_;  // the editor's menus, made once
    QMenuBar* bar_ = nullptr;
    EditorText* text_ = nullptr;
    QMdiSubWindow* sub_ = nullptr;
    QAction* runItem_ = nullptr;
    WindowFont shownFont_;
    int shownColor_ = -1;
    bool look_ = false;  // a font and colour have been applied
};

// The editor windows' host, installed by the session (null removes it).
void installeditorwindows(MainWindow* main);
// The window of an editor; null when it has none.
EditorWindow* editorwindow(const TEditForm* form);

}  // namespace gui

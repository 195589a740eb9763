// The editor windows of jexw: each editor of the system (views/editor.h) as a window of the
// desktop of its own beside the main window (not inside it, not above it: the main window and
// its results may come in front of it), at the editor's placement on the screen (its outer
// frame), with the menus the editor gives (drawn from its own menu tree), its
// shortcut keys, its pop-up menu and a text control. The control is a view of the editor's
// text: what is typed there becomes an edit of the text (one undo step per typed word), the
// control's caret and selection are the text's, and every change of the text or of its
// selection made by the editor's handlers (Find, Replace, Undo, a case change, a reload)
// shows in the control. Every item and key runs through the main window's command road:
// the window is busy, Escape stops a run, the results show what the run printed.
#pragma once

#include <QAbstractScrollArea>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "views/editor.h"

class QTextLayout;
class QWindow;
class QTimer;
class QMenu;
class QMenuBar;

namespace gui {

class MainWindow;
class EditorWindow;

// The text control, painted straight from the editor's text (nothing is copied, so a file
// of any length opens at once): the lines of the text (LF, CR LF and a lone CR each end one),
// each decoded as UTF-8 when the whole text is UTF-8, else byte for byte (Latin-1), so that
// every byte the file holds is kept. Keys and the mouse move the caret and the selection,
// which are the text's own; typing, Backspace, Delete, Enter and Tab are edits of the text
// (typing joins into one undo step per word). Positions are the text's byte positions.
class EditorText : public QAbstractScrollArea, public TextBuffer::Listener {
public:
    EditorText(EditorWindow* window, TextBuffer& buffer);
    ~EditorText() override;
    // The text shown anew from its start (after it was loaded), its selection with it.
    void showAll();
    // No longer a view of the text (the editor is gone).
    void detach();

    // The caret and the other end of the selection (the anchor), as the text's bytes.
    std::size_t caret() const { return caret_; }
    std::size_t anchor() const { return anchor_; }
    // Selects from `anchor` to `caret` as the keys and the mouse do.
    void setSelection(std::size_t anchor, std::size_t caret);
    // A line as it is shown, the whole text as shown (lines joined by LF), the selection.
    QString shownLine(std::size_t line) const;
    QString shownText() const;
    QString selectedText() const;
    bool decodesUtf8() const { return utf8_; }
    // Scrolls so that a position is shown; the point of the viewport where it stands, and
    // the position a point of the viewport stands for.
    void scrollTo(std::size_t pos);
    QPoint pointOf(std::size_t pos) const;
    std::size_t positionAt(const QPoint& point) const;

    void textChanged(std::size_t pos, std::size_t removed, std::size_t inserted) override;
    void selectionChanged() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;

private:
    // A line laid out for painting and for finding places in it.
    void layoutLine(std::size_t line, QTextLayout& layout) const;
    // A byte column of a line as a place of its shown text, and back.
    int unitOf(std::size_t line, std::size_t column) const;
    std::size_t columnOf(std::size_t line, int unit) const;
    // The places one character after and before a position (a line break is one).
    std::size_t nextPosition(std::size_t pos) const;
    std::size_t previousPosition(std::size_t pos) const;
    std::size_t nextWord(std::size_t pos) const;
    std::size_t previousWord(std::size_t pos) const;
    // The position in a line nearest to an x of the viewport.
    std::size_t positionInLine(std::size_t line, int x) const;
    // Moves the caret (extending the selection, or with it collapsed) and shows it.
    void moveTo(std::size_t pos, bool extend, bool keepColumn = false);
    // An edit typed into the control: the selection replaced by the bytes.
    void typeBytes(const std::string& bytes);
    void eraseTo(std::size_t other);
    std::string encode(const QString& text) const;
    // The selection pushed into the text.
    void pushSelection();
    void updateScrollBars();
    void measure();
    int visibleLines() const;
    void restartCaret();

    EditorWindow* window_;
    TextBuffer* buffer_;
    bool utf8_ = false;
    std::size_t anchor_ = 0, caret_ = 0;
    int desiredX_ = -1;           // the x kept by Up and Down
    std::size_t widest_ = 0;      // the longest line's bytes (the width the scroll bar gives)
    int lineHeight_ = 1, charWidth_ = 1;
    bool forwarding_ = false;     // the control's own edit or selection is going into the text
    bool dragging_ = false;
    bool caretOn_ = true;
    QTimer* blink_ = nullptr;
};

class EditorWindow : public QWidget {
public:
    EditorWindow(MainWindow* main, std::shared_ptr<TEditForm> form);
    ~EditorWindow() override;

    TEditForm& form() const { return *form_; }
    EditorText* text() const { return text_; }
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
    // Placed and shown (the first time), or brought forward; it takes the keyboard.
    void showWindow();
    // Active, the keyboard in its text (after a run of its text): in front, but for the graph
    // windows the run showed.
    void takeKeyboard();
    // The keyboard given back by a graph window of the last run that the window manager made
    // active as it appeared.
    void keyboardBack(QWidget* from);
    // A graph window made active: by the window manager as it appeared (`handingBack`: it
    // gives the keyboard back), else by the person.
    void graphActivated(QWidget* window, bool handingBack);
    // The editor closed: the window goes.
    void gone();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void fillMenu(QMenu* menu, const MenuItem& parent, const std::string& path);
    void addItem(QWidget* where, const MenuItem& item, const std::string& path, bool inBar);
    void applyLook();
    // The editor's placement given to the window, kept inside the work area.
    void place();

    MainWindow* main_;
    std::shared_ptr<TEditForm> form_;
    std::vector<MenuItem> items_;  // the editor's menus, made once
    QMenuBar* bar_ = nullptr;
    EditorText* text_ = nullptr;
    bool shown_ = false;    // shown once (placed)
    bool placing_ = false;  // the window is being placed (its moves are not the user's)
    QAction* runItem_ = nullptr;
    WindowFont shownFont_;
    int shownColor_ = -1;
    bool look_ = false;  // a font and colour have been applied
    // The graph windows the last run showed, kept in front of this window after it took the
    // keyboard at the run's end (the claim): raised then, and again each time the window
    // manager makes this window active as it asked or one of them gives the keyboard back.
    // The claim holds until nothing of the run's showing is left to come: each of them mapped,
    // each one the window manager made active as it appeared having given the keyboard back
    // (which asks for this window's activation again), and this window active; then a later
    // activation raises nothing. (The window manager may make one of them active a while after
    // it mapped it: its keyboard given back then puts the claim back.) Their appearing,
    // activation and hand-back, and a moment with no active window, never end the claim; any
    // other window made active, one of them the person makes active, or a click on this
    // window ends it for good: a window the person chose stays in front.
    struct Kept {
        QPointer<QWidget> window;
        bool handingBack = false;  // made active as it appeared, its keyboard not given back yet
    };
    std::vector<Kept> inFront_;  // empty once the person chose
    bool claimed_ = false;
    Kept* kept(const QWidget* window);
    // In front with the keyboard in its text.
    void comeForward();
    void raiseInFront();
    // Ends the claim when nothing of the run is left to come.
    void settleInFront();
    // Ends it for good.
    void endClaim();
    void otherWindowActive(QWindow* active);
};

// The editor windows' host, installed by the session (null removes it).
void installeditorwindows(MainWindow* main);
// The window of an editor; null when it has none.
EditorWindow* editorwindow(const TEditForm* form);
// A graph window made active, by the window manager as it appeared (`handingBack`: it gives
// the keyboard back) or by the person: the editors that keep it in front are told.
void graphwindowactivated(QWidget* window, bool handingBack);

}  // namespace gui

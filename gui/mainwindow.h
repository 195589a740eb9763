// The main window of jexw: the tool bar, the command box (an editable combo box whose
// drop-down is the history), the results window in the window area, and the menu bar drawn
// from the same menu tree that "::" lines reach. A command runs inside the event handler that
// started it; while it runs the window takes no input but Escape, which the Escape poll sees
// (keys typed meanwhile wait for the command's end, as a desktop program's queue keeps them),
// and the results window shows its lines as they come.
#pragma once

#include <QMainWindow>
#include <QElapsedTimer>
#include <QIcon>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>

#include <cfenv>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/qt_platform.h"

class QComboBox;
class QMdiArea;
class QMenu;
class QVBoxLayout;
struct MenuItem;

namespace gui {

// The results window: plain text, no wrap, both scroll bars. Lines are gathered and added to
// the text in blocks (when a command ends, at each poll while one runs, before a box shows).
class ResultsView : public QPlainTextEdit, public platform::QtPlatform::Results {
public:
    explicit ResultsView(QWidget* parent = nullptr);
    void append(const std::string& line) override;
    void clear() override;
    void flush() override;
    // The font and colours of the settings (the desktop's fixed-width font where the named
    // one is absent); `pointSize`, when above 0, in place of the settings' size.
    void applySettings(int pointSize = 0);
    // Lines waiting to be shown.
    bool pending() const { return !pending_.isEmpty(); }
    // Milliseconds from the last line appended to the first paint that showed it; -1 until
    // a paint has followed a line.
    double lastLatencyMs() const { return latencyMs_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString pending_;
    bool flushQueued_ = false;
    QElapsedTimer lastAppend_;
    bool unpainted_ = false;
    double latencyMs_ = -1;
};

class MainWindow : public QMainWindow {
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    ResultsView* results() const { return results_; }
    QComboBox* commandBox() const { return commandBox_; }

    // Enter in the command box: the line runs as jex runs a line of its input; then the
    // keyboard is back in the command box (unless the command gave it to an editor, or left
    // a dialog up or a window brought forward that takes it).
    void runLine(const QString& line);
    // The add file of the command line, run after start-up.
    void runStartArgument(const std::string& name);
    // Runs an action of the system (a menu item, a tool button) as a command runs.
    void runAction(const std::function<void()>& action);
    // The same for a menu item or a tool button: the command box's text and selection, the
    // results window's selection and the desktop's clipboard are the system's while it runs.
    void runMenuAction(const std::function<void()>& action);
    // A menu item or tool button of the main window: runs as runMenuAction runs it, then the
    // keyboard goes to the command box unless the item gave it to another window.
    void runMainAction(const std::function<void()>& action);
    // A window that the running action brings forward to take the keyboard (the Window menu's
    // rows) keeps it when the action ends.
    void keepKeyboardWith(QWidget* window) { keyboardKept_ = window; }
    // That window (also after the action); null when none was kept.
    QWidget* keyboardKeptWith() const { return keyboardKept_; }
    // The main window made active and the keyboard in its command box.
    void focusCommandBox();
    // The results window's font and colours: the settings', its size by the window's width
    // while Auto Font Size is on.
    void applyResultsLook();
    // The text size of the results window for the window's width now.
    int resultsPointSize() const;
    // True while a command runs.
    bool busy() const { return busy_; }
    // The number of the command running, or of the last one run: one more at each.
    unsigned commandNumber() const { return commands_; }
    // True while a line typed into the command box runs (then the keyboard comes back to the
    // command box when it ends).
    bool typedCommandRunning() const { return typing_; }
    // The drop-down history again from the command box's history; completion as the switch says.
    void refreshHistory();
    // The menu bar and the tool bar from the menu tree.
    void buildMenus();
    // The window's placement into the settings, and from them.
    void rememberPlacement();
    void restorePlacement();
    // The action of a menu path ("File/Change Font"), null when none; the menus on the way are
    // opened (their items built) first.
    QAction* menuAction(const QString& path);
    // The window area (the main window's MDI client, which holds the results window).
    QMdiArea* area() const { return area_; }
    // A window that a command waits for (a modal grid, the pause box, the Step dialog), for
    // the life of the scope: it alone takes input, with the windows it opens
    // (addWaitingWindow), until the scope ends and puts back the wait it was made inside.
    // Closing the main window meanwhile ends every wait (see closeEvent).
    class Waiting {
    public:
        Waiting(MainWindow& main, QWidget* window);
        ~Waiting();
        Waiting(const Waiting&) = delete;
        Waiting& operator=(const Waiting&) = delete;

    private:
        MainWindow& main_;
        QPointer<QWidget> before_;
        QList<QPointer<QWidget>> alsoBefore_;
    };
    // The window waited for now; null when none.
    QWidget* waitingWindow() const { return waitingWindow_; }
    // A window shown while a command waits for another (a dialog that window opened) takes
    // input too, until the wait ends.
    void addWaitingWindow(QWidget* window);
    // Set when the window has gone through the end of the run.
    bool ended() const { return ended_; }
    // True from a close asked for while a command ran (the program ends when the command has
    // stopped) and after the end: nothing waits for an answer or a window then.
    bool closing() const { return closePending_ || ended_; }
    // The window closes without the end of the run (a start that failed).
    void markEnded() { ended_ = true; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The shortcut keys of the menu table that no window of the main window took.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The items of a menu; `opening`: the menu is being opened (its opening handler runs),
    // not only filled ahead, as a submenu is when its parent opens.
    void fillMenu(QMenu* menu, const std::vector<int>& path, bool opening = true);
    void finishCommand();
    void placePanel();
    // The keyboard to the command box after a typed command or a menu item, as runLine and
    // runMainAction say; `before` had it when the command began.
    void returnFocus(QWidget* before);
    // The keys typed into this window while a command ran, given to the keyboard's place in it
    // once the command has ended (as a desktop program reads its queue of keys then).
    void replayTypedAhead();

    QMdiArea* area_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    ResultsView* results_ = nullptr;
    QComboBox* commandBox_ = nullptr;
    bool busy_ = false;
    unsigned commands_ = 0;
    bool typing_ = false;
    bool closePending_ = false;
    bool ended_ = false;
    // Every wait ends: its dialogs close as their Cancel closes them (the pause box with Stop,
    // the Step dialog with Cancel), the windows waited for close, and Escape stops what runs.
    void endWaits();

    QPointer<QWidget> waitingWindow_;
    QList<QPointer<QWidget>> alsoWaiting_;
    std::vector<QPointer<QWidget>> waits_;  // every window waited for, the innermost last
    QPointer<QWidget> keyboardKept_;
    std::vector<std::unique_ptr<QKeyEvent>> typedAhead_;
    // The processor's floating-point flags as the commands left them: the window's own work
    // between commands (painting, layout, the window system's events) does not touch them.
    std::fexcept_t commandFlags_{};
};

// The program's icon (every window of the program shows it).
QIcon programicon();

// The action at a path of menu captions ("File/Change Font": each without '&' or a shortcut
// shown after a tab, any letter case) among a menu bar's actions; the menus on the way are
// opened (their items built) first. Null when none.
QAction* findmenuaction(const QList<QAction*>& bar, const QString& path);

// The Escape poll of a running command: at most every 50 ms the window's events are taken
// (Escape pressed, repaint, the results shown).
void installescapepoll(MainWindow* window);

}  // namespace gui

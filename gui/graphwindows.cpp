#include "gui/graphwindows.h"

#include "gui/graphwindows_internal.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <QVBoxLayout>

#include "core/printout.h"
#include "forms/dialogs.h"
#include "graphs/annot_editor.h"
#include "graphs/graph_command.h"
#include "graphs/graph_windows.h"
#include "graphs/svg.h"
#include "gui/editorwindows.h"
#include "gui/formdialog.h"
#include "gui/graphpaint.h"
#include "gui/mainwindow.h"
#include "gui/placement.h"
#include "gui/session.h"
#include "platform/platform.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qtext.h"

namespace gui {

namespace graphwindowsshared {

MainWindow* mainWindow = nullptr;
std::function<bool()> showDialogs;

}  // namespace graphwindowsshared

namespace {

using graphwindowsshared::mainWindow;
using graphwindowsshared::showDialogs;

using platform::qs;

// ---- the graph windows ----

class GraphView : public QWidget {
public:
    explicit GraphView(graphs::GraphWindow& model) : model_(model) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMinimumSize(40, 30);
    }

    // The client area the model draws for.
    void measure() {
        model_.hostClientWidth = std::max(1, width());
        model_.hostClientHeight = std::max(1, height());
    }
    // The model's picture again, at the view's size.
    void refresh() {
        measure();
        picture_ = model_.picture();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const platform::FloatingPointGuard keep;
        QPainter p(this);
        paintpicture(p, picture_, size(), recordcolour(static_cast<std::uint32_t>(model_.colour)));
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // A window resized draws its picture again at the new size.
        if (model_.visible) {
            measure();
            model_.paint();
        }
    }

private:
    graphs::GraphWindow& model_;
    graphs::Metafile picture_;
};

// A graph window: a window of the desktop of its own beside the main window (a child of it,
// which the window manager stacks as any other window: shown, it comes to the front, and the
// main window clicked comes in front of it), at the model's placement in the screen's
// coordinates (its outer frame), kept inside the work area. Shown by a command it leaves the
// keyboard where it was; brought forward by the Window menu it takes it.
class GraphFrame : public QObject {
public:
    explicit GraphFrame(graphs::GraphWindow& model) : model_(model) {
        window_ = new QWidget(mainWindow, Qt::Window);
        window_->setObjectName(qs(model.pictureName()));
        window_->setWindowTitle(qs(model.caption));
        window_->setWindowIcon(programicon());
        window_->setAttribute(Qt::WA_ShowWithoutActivating);
        window_->setAttribute(Qt::WA_DeleteOnClose, false);
        view_ = new GraphView(model);
        auto* column = new QVBoxLayout(window_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        if (&model == &graphs::BrowseGraph) {
            // The browser's menu bar: Open and Exit.
            auto* bar = new QMenuBar(window_);
            QAction* open = bar->addAction("&Open");
            QAction* exit = bar->addAction("E&xit");
            open->setObjectName("Open1");
            exit->setObjectName("Exit1");
            connect(open, &QAction::triggered, window_, [] {
                if (mainWindow) mainWindow->runAction([] { graphs::BrowseGraph.Open1Click(); });
            });
            connect(exit, &QAction::triggered, window_, [] {
                if (mainWindow) mainWindow->runAction([] { graphs::BrowseGraph.Exit1Click(); });
            });
            column->setMenuBar(bar);
        }
        column->addWidget(view_);
        window_->installEventFilter(this);
        watchframes(window_);
        settle_.setInterval(20);
        connect(&settle_, &QTimer::timeout, this, &GraphFrame::settled);
    }
    ~GraphFrame() override {
        if (window_) {
            // Not told of its own undoing.
            window_->removeEventFilter(this);
            delete window_.data();
        }
        model_.hostClientWidth = model_.hostClientHeight = 0;
    }

    QWidget* window() const { return window_; }
    GraphView* view() const { return view_; }
    // Shown, brought forward or to the front by the command of that number.
    unsigned shownBy() const { return shownBy_; }

    // `forward`: the window takes the keyboard, and keeps it when the command ends unless
    // `forMoment` (the command says where it goes then).
    void show(bool forward, bool forMoment = false) {
        if (!window_) return;
        hidePending_ = false;
        if (mainWindow) shownBy_ = mainWindow->commandNumber();
        window_->setWindowTitle(qs(model_.caption));
        if (!window_->isVisible()) {
            // Shown without taking the keyboard (for a moment a window system that activates
            // a new window anyway is overruled: the window that had it, an editor or the main
            // window, takes it back).
            if (!forward) {
                quiet_.start();
                before_ = QApplication::activeWindow();
            }
            // Placed, then shown in its state.
            if (model_.state() == WindowState::maximized) {
                place();
                window_->showMaximized();
            } else {
                place();
                window_->showNormal();
            }
        } else if (window_->isMinimized()) {
            // Brought forward: back from an icon to its size.
            if (model_.state() == WindowState::maximized) window_->showMaximized();
            else window_->showNormal();
        } else if (!(window_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) && !framepending(window_) &&
                   !settling_ && !workarea().contains(outerframe(window_))) {
            // Shown again where it was left partly off the work area: back inside it.
            place();
        }
        window_->raise();
        if (forward) {
            quiet_.invalidate();
            window_->activateWindow();
            if (mainWindow && !forMoment) mainWindow->keepKeyboardWith(window_);
        }
        if (window_->layout()) window_->layout()->activate();
        view_->measure();
    }
    void paint() {
        if (!window_) return;
        window_->setWindowTitle(qs(model_.caption));
        view_->refresh();
        snap();
    }
    void close() {
        if (!window_ || userClosing_) return;
        // Inside a command the window goes when the command ends, unless the command shows it
        // again (the graph command closes the window and shows it again): a window of the
        // desktop hidden and shown again would flicker and might be placed anew.
        if (mainWindow && mainWindow->busy()) {
            hidePending_ = true;
            return;
        }
        hide();
    }
    // A close the command left pending.
    void settleClose() {
        if (hidePending_) hide();
    }
    // The model's state and placement are the window's. Back from maximised, the window is
    // placed once the window manager has given it its normal frame again (see settled).
    void applyPlacement() {
        if (!window_) return;
        if (model_.state() == WindowState::maximized) {
            window_->showMaximized();
            return;
        }
        window_->showNormal();
        if (!settling_) place();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_) return false;
        const bool normal = !(window_->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
        const bool tracking = normal && !placing_ && !settling_ && window_->isVisible() && !framepending(window_);
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            // The window keeps its placement: its outer frame on the screen.
            if (tracking) {
                const QRect frame = outerframe(window_);
                model_.place() = Bounds{frame.width(), frame.height(), frame.y(), frame.x()};
            }
            break;
        case QEvent::WindowActivate: {
            // Made active as it appeared, not by the person (no button held, no dialog up): the
            // keyboard goes back where it was, and the window stays in front.
            const bool handingBack = quiet_.isValid() && quiet_.elapsed() < 1000 &&
                                     QGuiApplication::mouseButtons() == Qt::NoButton &&
                                     !QApplication::activeModalWidget() && mainWindow && !mainWindow->busy();
            if (handingBack)
                QTimer::singleShot(0, mainWindow, [before = before_, shown = window_] { keyboardback(before, shown); });
            quiet_.invalidate();
            graphwindowactivated(window_, handingBack);
            break;
        }
        case QEvent::WindowStateChange: {
            if (window_->isMaximized()) model_.state() = WindowState::maximized;
            else if (!window_->isMinimized()) model_.state() = WindowState::normal;
            // Back from maximised (by Normal, or by the window manager's own button): the
            // frame the window manager gives it is its normal one only once it has restored it.
            const auto* change = static_cast<QWindowStateChangeEvent*>(event);
            const Qt::WindowStates whole = Qt::WindowMaximized | Qt::WindowFullScreen;
            if ((change->oldState() & whole) && !(window_->windowState() & (whole | Qt::WindowMinimized)) &&
                window_->isVisible())
                settle();
            else if (window_->windowState() & (whole | Qt::WindowMinimized))
                stopSettling();
            break;
        }
        case QEvent::Close:
            // Closed by its frame: the model's close handler runs.
            if (!modelClosing_ && model_.visible) {
                userClosing_ = true;
                model_.close();
                userClosing_ = false;
            }
            break;
        default: break;
        }
        return false;
    }

private:
    // The keyboard back with the window that had it when a graph window showed (`before`), or
    // with the one the command gave it to when that has gone (an editor after its run, when
    // the pause box that showed the window has closed), else with the command box; the window
    // shown stays in front.
    static void keyboardback(const QPointer<QWidget>& before, const QPointer<QWidget>& shown) {
        if (!mainWindow) return;
        auto usable = [&](QWidget* w) { return w && w != shown.data() && w->isVisible() && !w->isMinimized(); };
        QWidget* back = usable(before) ? before.data() : nullptr;
        if (!back && usable(mainWindow->keyboardKeptWith())) back = mainWindow->keyboardKeptWith();
        if (auto* editor = dynamic_cast<EditorWindow*>(back)) {
            // (Which brings the graph windows of its run in front again.)
            editor->keyboardBack(shown);
            return;
        }
        if (back && back != mainWindow) {
            back->raise();
            back->activateWindow();
        } else {
            mainWindow->focusCommandBox();
        }
        if (shown && shown->isVisible() && !shown->isMinimized()) shown->raise();
    }

    // Back from maximised: until the window manager has given the window its normal frame again
    // (`maximisedframe`, or after two seconds), the frame measured is not the window's normal
    // one: neither remembered nor used to place the window. Then the window is placed where it
    // stood before. (A window without a frame has nothing to wait for: it is placed at once.)
    void settle() {
        if (settling_ || framemargins(window_).isNull()) return;
        settling_ = true;
        settleClock_.start();
        settle_.start();
    }
    void stopSettling() {
        settling_ = false;
        settle_.stop();
    }
    void settled() {
        if (!window_ || !window_->isVisible() ||
            (window_->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
            stopSettling();
            return;
        }
        if (maximisedframe(window_) && settleClock_.elapsed() < 2000) return;
        stopSettling();
        place();
    }

    void hide() {
        hidePending_ = false;
        modelClosing_ = true;
        window_->close();
        modelClosing_ = false;
    }
    // The window's picture (when pictures are asked for). Taking it lays the window out, which
    // may draw it again: one picture.
    void snap() {
        if (snapping_) return;
        snapping_ = true;
        snapshot(window_);
        snapping_ = false;
    }
    // The model's placement, kept inside the work area.
    void place() {
        const Bounds& b = model_.place();
        const QRect frame = inside(QRect(b.left, b.top, std::max(b.width, 10), std::max(b.height, 10)), workarea());
        placing_ = true;
        placeframe(window_, frame);
        placing_ = false;
        model_.place() = Bounds{frame.width(), frame.height(), frame.y(), frame.x()};
    }

    graphs::GraphWindow& model_;
    QPointer<QWidget> window_;
    GraphView* view_ = nullptr;
    bool userClosing_ = false, modelClosing_ = false, placing_ = false, snapping_ = false, hidePending_ = false;
    bool settling_ = false;      // back from maximised, the window manager's normal frame awaited
    QTimer settle_;
    QElapsedTimer settleClock_;
    unsigned shownBy_ = 0;
    QElapsedTimer quiet_;        // since the window was shown without taking the keyboard
    QPointer<QWidget> before_;   // the window that had the keyboard then
};

std::map<const graphs::GraphWindow*, std::unique_ptr<GraphFrame>> frames;

GraphFrame* findframe(const graphs::GraphWindow& w) {
    const auto it = frames.find(&w);
    return it == frames.end() ? nullptr : it->second.get();
}

void graphwindowevent(graphs::GraphWindow& w, graphs::GraphWindowEvent event) {
    if (!mainWindow) return;
    const platform::FloatingPointGuard keep;
    GraphFrame* frame = findframe(w);
    const bool showing = event == graphs::GraphWindowEvent::show || event == graphs::GraphWindowEvent::forward ||
                         event == graphs::GraphWindowEvent::front;
    if (!frame && showing) frame = frames.emplace(&w, std::make_unique<GraphFrame>(w)).first->second.get();
    if (!frame) return;
    switch (event) {
    case graphs::GraphWindowEvent::show: frame->show(false); break;
    case graphs::GraphWindowEvent::forward: frame->show(true); break;
    case graphs::GraphWindowEvent::front: frame->show(true, true); break;
    case graphs::GraphWindowEvent::paint: frame->paint(); break;
    case graphs::GraphWindowEvent::close: frame->close(); break;
    case graphs::GraphWindowEvent::placed: frame->applyPlacement(); break;
    }
}

}  // namespace

QWidget* graphwindowof(const graphs::GraphWindow& model) {
    GraphFrame* f = findframe(model);
    return f ? f->window() : nullptr;
}

void settlegraphwindows() {
    for (auto& entry : frames) entry.second->settleClose();
}

std::vector<QWidget*> keepgraphsinfront() {
    std::vector<QWidget*> raised;
    if (!mainWindow) return raised;
    for (auto& entry : frames) {
        GraphFrame& f = *entry.second;
        QWidget* w = f.window();
        if (w && w->isVisible() && !w->isMinimized() && f.shownBy() == mainWindow->commandNumber()) {
            w->raise();
            raised.push_back(w);
        }
    }
    return raised;
}

QWidget* graphview(const graphs::GraphWindow& model) {
    GraphFrame* f = findframe(model);
    return f ? f->view() : nullptr;
}

void installgraphwindows(MainWindow* window, std::function<bool()> dialogsShown) {
    if (!window) {
        frames.clear();
        dropannotationeditor();
    }
    mainWindow = window;
    showDialogs = std::move(dialogsShown);
    graphs::graphWindowHook = window ? graphwindowevent : nullptr;
    graphs::annotationEditorHook = window ? annotationevent : nullptr;
    graphs::graphSaveDialogHook = window ? askgraphfile : nullptr;
    graphs::graphFileWriterHook = window ? savegraph : nullptr;
    graphs::graphPrintHook = window ? printgraph : nullptr;
}

}  // namespace gui

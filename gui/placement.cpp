#include "gui/placement.h"

#include <algorithm>

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include "platform/screen.h"

namespace gui {

namespace {

// The frame of the last window the window manager was seen to frame in its normal state.
QMargins lastSeen;

constexpr Qt::WindowStates wholeScreen = Qt::WindowMaximized | Qt::WindowFullScreen;

// The frames seen on one window (watchframes): in its normal state and maximised.
class FramesSeen : public QObject {
public:
    explicit FramesSeen(QWidget* window) : QObject(window), window_(window) {
        setObjectName("FramesSeen");
        window->installEventFilter(this);
    }
    QMargins normal, maximised;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
};

FramesSeen* framesseen(const QWidget* window) {
    return window->findChild<FramesSeen*>("FramesSeen", Qt::FindDirectChildrenOnly);
}

// A window the window manager draws no frame around (one that draws its own border): its
// outer frame is the window itself, known before it shows.
bool ownborder(const QWidget* window) { return window->windowFlags().testFlag(Qt::FramelessWindowHint); }

// The window's own frame; null while it has none (not shown yet, or no window manager). A
// frame seen is remembered as that of the state the window is in, as far as it can be told:
// the frame is the window manager's as it is now, the state the one of the toolkit's events
// that have reached the window. An event queued before a change of state (on a loaded
// machine, the activation by the click that begins a double click on the title bar) finds
// the state before the change within the frame after it, and back from maximised the window
// manager may frame the window anew only after the state has changed. So the frame known for
// the other state is never taken, and a frame that differs from the one known for the state
// is taken only once the other state's is known too (a third frame: the window manager's new
// one); until then it may be the other state's, seen early.
QMargins ownmargins(const QWidget* window) {
    if (!window->testAttribute(Qt::WA_WState_Created)) return {};
    const QWindow* handle = window->windowHandle();
    if (!handle) return {};
    const QMargins m = drawnframe(handle->frameMargins());
    if (m.isNull()) return m;
    const bool whole = window->windowState() & wholeScreen;
    FramesSeen* seen = framesseen(window);
    if (!seen) {
        if (!whole) lastSeen = m;
        return m;
    }
    QMargins& mine = whole ? seen->maximised : seen->normal;
    const QMargins& other = whole ? seen->normal : seen->maximised;
    if (m != mine && m != other && (mine.isNull() || !other.isNull())) mine = m;
    if (!whole && m == seen->normal) lastSeen = m;
    return m;
}

bool FramesSeen::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) return false;
    switch (event->type()) {
        case QEvent::WindowStateChange: {
            // Back from maximised with no maximised frame seen: the frame it has yet is the
            // maximised one.
            const auto* change = static_cast<QWindowStateChangeEvent*>(event);
            const QWindow* handle = window_->windowHandle();
            const QMargins now = handle ? drawnframe(handle->frameMargins()) : QMargins();
            if ((change->oldState() & wholeScreen) && !(window_->windowState() & wholeScreen) &&
                maximised.isNull() && window_->isVisible() && !now.isNull() && now != normal)
                maximised = now;
            [[fallthrough]];
        }
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::WindowActivate:
            if (window_->isVisible()) ownmargins(window_);
            break;
        default:
            break;
    }
    return false;
}

void apply(QWidget* window, const QRect& frame, const QMargins& m) {
    const QSize least = window->minimumSize().expandedTo(QSize(1, 1));
    const QSize client = QSize(frame.width() - m.left() - m.right(), frame.height() - m.top() - m.bottom()).expandedTo(least);
    if (window->size() != client) window->resize(client);
    if (window->testAttribute(Qt::WA_WState_Created) && window->windowHandle()) {
        // The corner of the frame where the frame's corner is (the window's own corner then
        // lies inside it by the frame).
        window->windowHandle()->setFramePosition(frame.topLeft());
    } else {
        // Before the window is made: its position counts its frame, which the window manager
        // then keeps where it is asked to put it.
        window->move(frame.topLeft());
    }
}

// A window placed before the window manager had framed it: placed again as soon as its own
// frame is known (the window manager frames a window when it first shows it). With a window
// manager that draws no frame there is none to wait for: the watch ends after a few seconds.
class FrameWatch : public QObject {
public:
    FrameWatch(QWidget* window, const QRect& frame) : QObject(window), window_(window), frame_(frame) {
        setObjectName("FrameWatch");
        window->installEventFilter(this);
        connect(&poll_, &QTimer::timeout, this, &FrameWatch::check);
        poll_.start(20);
        clock_.start();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::WindowActivate:
                check();
                break;
            default:
                break;
        }
        return false;
    }

private:
    void check() {
        if (done_ || !window_) return;
        const QMargins m = window_->isVisible() ? ownmargins(window_) : QMargins();
        // (Shown maximised: the place was its normal one, given before it showed.)
        if (window_->isVisible() && (window_->windowState() & wholeScreen)) {
            finish();
            return;
        }
        if (m.isNull() || maximisedframe(window_)) {
            if (clock_.elapsed() > 4000) finish();
            return;
        }
        done_ = true;
        apply(window_, frame_, m);
        finish();
    }
    void finish() {
        done_ = true;
        setObjectName(QString());
        poll_.stop();
        if (window_) window_->removeEventFilter(this);
        deleteLater();
    }

    QPointer<QWidget> window_;
    QRect frame_;
    QTimer poll_;
    QElapsedTimer clock_;
    bool done_ = false;
};

}  // namespace

QRect workarea() {
    const platform::ScreenArea a = platform::workArea();
    return QRect(a.left, a.top, a.width, a.height);
}

void usescreenof(const QWidget* window) {
    const QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect whole = screen->geometry(), available = screen->availableGeometry();
    platform::setScreen(whole.width(), whole.height(),
                        {available.x(), available.y(), available.width(), available.height()});
}

QRect outerframe(const QWidget* window) { return window->frameGeometry(); }

QMargins drawnframe(const QMargins& reported) {
    const bool drawn = reported.left() >= 0 && reported.top() >= 0 && reported.right() >= 0 && reported.bottom() >= 0;
    return drawn ? reported : QMargins();
}

QMargins framemargins(const QWidget* window) {
    if (ownborder(window)) return {};
    const QMargins m = ownmargins(window);
    return m.isNull() ? lastSeen : m;
}

void watchframes(QWidget* window) {
    if (!framesseen(window)) new FramesSeen(window);
}

QMargins normalmargins(const QWidget* window) {
    if (ownborder(window)) return {};
    ownmargins(window);
    const FramesSeen* seen = framesseen(window);
    return seen && !seen->normal.isNull() ? seen->normal : lastSeen;
}

bool maximisedframe(const QWidget* window) {
    const QMargins m = ownmargins(window);
    const FramesSeen* seen = framesseen(window);
    return seen && !m.isNull() && !(window->windowState() & wholeScreen) && m == seen->maximised && m != seen->normal;
}

QRect normalframe(const QWidget* window) {
    if (!(window->windowState() & (wholeScreen | Qt::WindowMinimized))) return outerframe(window);
    return window->normalGeometry().marginsAdded(normalmargins(window));
}

bool framepending(const QWidget* window) {
    return !window->findChildren<FrameWatch*>("FrameWatch", Qt::FindDirectChildrenOnly).isEmpty();
}

void placeframe(QWidget* window, const QRect& frame) {
    watchframes(window);
    for (FrameWatch* old : window->findChildren<FrameWatch*>("FrameWatch", Qt::FindDirectChildrenOnly)) delete old;
    // A window maximised (to be shown so) is given the place of its normal state, within the
    // frame of that state.
    const bool whole = window->windowState() & wholeScreen;
    const QMargins own = ownmargins(window);
    const bool known = ownborder(window) || (!own.isNull() && !whole && !maximisedframe(window));
    apply(window, frame, known ? own : normalmargins(window));
    if (!known && !whole) new FrameWatch(window, frame);
}

QRect inside(QRect r, const QRect& area) {
    r.setWidth(std::min(r.width(), area.width()));
    r.setHeight(std::min(r.height(), area.height()));
    r.moveLeft(std::clamp(r.left(), area.left(), area.left() + area.width() - r.width()));
    r.moveTop(std::clamp(r.top(), area.top(), area.top() + area.height() - r.height()));
    return r;
}

void keepinside(QWidget* window) {
    const QRect frame = outerframe(window);
    const QRect fitted = inside(frame, workarea());
    if (fitted != frame) placeframe(window, fitted);
}

}  // namespace gui

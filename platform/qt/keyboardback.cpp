#include "platform/qt/keyboardback.h"

#include <QApplication>
#include <algorithm>

namespace platform {

namespace {

// A window of the program's on the screen (not a pop-up menu or a tip).
bool onscreen(const QWidget* w) {
    if (!w || !w->isWindow() || !w->isVisible()) return false;
    const Qt::WindowType type = w->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop;
}

}  // namespace

KeyboardBack::KeyboardBack(const QWidget* owner) : focus_(QApplication::focusWidget()), owner_(owner) {
    window_ = QApplication::activeModalWidget();
    if (!window_) window_ = QApplication::activeWindow();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (onscreen(w)) shown_.emplace_back(w);
}

KeyboardBack::~KeyboardBack() {
    if (!window_ || !window_->isVisible()) return;
    // A window the dialog opened keeps the keyboard, and so does one it made active (the window
    // system's choice after a dialog of the owner's is the owner).
    for (QWidget* w : QApplication::topLevelWidgets())
        if (onscreen(w) && std::find(shown_.begin(), shown_.end(), w) == shown_.end()) return;
    if (QWidget* active = QApplication::activeWindow(); onscreen(active) && active != window_ && active != owner_)
        return;
    window_->raise();
    window_->activateWindow();
    if (focus_ && focus_->window() == window_ && focus_->isVisible()) focus_->setFocus(Qt::OtherFocusReason);
}

}  // namespace platform

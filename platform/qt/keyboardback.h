// The keyboard and the front given back to the window that asked for a dialog.
#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

namespace platform {

// The window that was active when a dialog (a box, a file chooser, the print dialog, a form
// shown until it closes) was asked for, and the widget that had the keyboard in it, given both
// back when the dialog has closed: the dialog belongs to its owner (the main window), which
// the window system would make active after it. Not when what the dialog did sent the keyboard
// on: a window it opened, or one it made active, keeps it (a dialog shown after it takes it as
// it shows).
class KeyboardBack {
public:
    explicit KeyboardBack(const QWidget* owner);
    ~KeyboardBack();
    KeyboardBack(const KeyboardBack&) = delete;
    KeyboardBack& operator=(const KeyboardBack&) = delete;

private:
    QPointer<QWidget> window_, focus_;
    const QWidget* owner_;
    std::vector<QPointer<QWidget>> shown_;  // the windows on the screen when it was asked for
};

}  // namespace platform

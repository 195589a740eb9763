// The host of the data views' windows: one frame a model (the look window's or a grid's),
// placed on the screen when first shown, shown with or without the keyboard, waited for when
// the command waits, and closed through the model.
#include "gui/gridwindows.h"

#include "gui/gridwindows_internal.h"
#include "gui/placement.h"

namespace gui {

namespace {

Host* host = nullptr;

}  // namespace

Frame* Host::makeframe(ViewWindow& w) {
    Frame* f = nullptr;
    if (auto* look = dynamic_cast<TLookForm2*>(&w)) f = new LookFrame(*look, *this);
    else f = makegridframe(w, *this);
    if (!f) return nullptr;
    f->setObjectName(dynamic_cast<TLookForm2*>(&w) ? "LookForm2" : dynamic_cast<TMattyFm*>(&w) ? "MattyFm" : "ShowFm");
    f->installEventFilter(this);
    frames_[&w] = f;
    f->refresh();
    // Its place on the screen (its outer frame), kept within the work area.
    placeframe(f, inside(f->placement(workarea()), workarea()));
    return f;
}

void Host::takekeyboard(Frame* f) {
    f->raise();
    f->activateWindow();
    f->view()->setFocus();
    window_.keepKeyboardWith(f);
}

void Host::show(ViewWindow& w, bool modal) {
    {
        const platform::FloatingPointGuard keep;
        Frame* f = frameof(w);
        if (!f) f = makeframe(w);
        if (!f) return;
        f->refresh();
        // Shown by a typed command it leaves the keyboard in the command box (the next command
        // is typed without a click); shown by a menu item, or for a command that waits, it
        // takes it.
        const bool take = modal || !window_.typedCommandRunning();
        if (!f->isVisible()) {
            f->setAttribute(Qt::WA_ShowWithoutActivating, !take);
            f->show();
        } else if (f->isMinimized()) {
            f->showNormal();
        }
        if (take) takekeyboard(f);  // raises it too
        else f->raise();
        // (Nothing waits while the program is ending.)
        if (!modal || !w.visible() || window_.closing()) return;
        // The command waits: the window alone takes input until it closes.
        QEventLoop loop;
        f->loop = &loop;
        handlerFlags_ = 0;
        {
            const MainWindow::Waiting waiting(window_, f);
            loop.exec();
        }
        if (Frame* still = frameof(w)) still->loop = nullptr;
    }
    std::feraiseexcept(handlerFlags_);
    handlerFlags_ = 0;
}

bool Host::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Close) return QObject::eventFilter(watched, event);
    // The close box: the model's close (which may ask, and refuse); the window hides when
    // the model has closed.
    for (auto& entry : frames_) {
        Frame* f = entry.second;
        if (!f || f != watched) continue;
        event->ignore();
        ViewWindow* model = f->model();
        if (model && model->visible()) run([model] { model->close(); });
        else f->hide();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void installgridwindows(MainWindow* window) {
    if (host) {
        viewWindowHost = nullptr;
        delete host;
        host = nullptr;
    }
    if (!window) return;
    host = new Host(*window);
    viewWindowHost = host;
}

QWidget* viewframe(const ViewWindow& model) { return host ? host->frameof(model) : nullptr; }

QAbstractItemView* viewtable(const ViewWindow& model) {
    Frame* f = host ? host->frameof(model) : nullptr;
    return f ? f->view() : nullptr;
}

}  // namespace gui

// What the files of the data views' windows share: the frame every such window has (its menus
// from the model), the host that keeps one frame per model, and the look window's frame, which
// the host makes, with the maker of the grid's frame. Only gui/viewframe.cpp, gui/viewhost.cpp,
// gui/gridwindows.cpp and gui/lookwindow.cpp include it.
#pragma once

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cfenv>
#include <climits>
#include <map>
#include <memory>

#include "forms/dialogs.h"
#include "forms/form.h"
#include "forms/menu.h"
#include "gui/mainwindow.h"
#include "gui/session.h"
#include "platform/clipboard.h"
#include "platform/screen.h"
#include "platform/platform.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qtext.h"
#include "views/look_window.h"
#include "views/series_grid.h"
#include "views/vam_grid.h"
#include "views/view_window.h"

class QListView;
class TLookForm2;

namespace gui {

using platform::qs;

class Host;

// ---- the frame of a window: its menus from the model, then what it shows ----

// A window of the desktop of its own, above the main window as a window that belongs to it.
class Frame : public QWidget {
public:
    Frame(ViewWindow& model, Host& host);
    ViewWindow* model() const { return model_; }
    // Everything again from the model.
    virtual void refresh() = 0;
    // The model is being deleted: nothing more is read from it.
    virtual void detach() { model_ = nullptr; }
    virtual QAbstractItemView* view() const = 0;
    // The outer frame the window takes on the screen when it is first shown, within this
    // work area.
    virtual QRect placement(const QRect& area) const = 0;
    QEventLoop* loop = nullptr;  // the modal showing that waits for the window to close

protected:
    // Runs a model handler as the window's menu items run (see Host::run).
    void run(const std::function<void()>& action);
    void buildMenus();
    QVBoxLayout* layout_ = nullptr;
    ViewWindow* model_;
    Host& host_;

private:
    void addItems(QMenu* menu, const std::vector<MenuItem>& items, const std::vector<std::size_t>& at,
                  const QString& prefix, bool shown);
    QAction* actionFor(const MenuItem& item, const std::vector<std::size_t>& path, const QString& name);
    QMenuBar* bar_ = nullptr;
};

// The host of the views' windows: one frame per model.
class Host final : public QObject, public ViewWindowHost {
public:
    explicit Host(MainWindow& window) : window_(window) {}
    ~Host() override {
        // (A frame the main window's end has already deleted is passed over.)
        for (auto& f : frames_)
            if (Frame* frame = f.second) {
                frame->detach();
                delete frame;
            }
    }

    bool consoleTakes(bool modal) override {
        platform::Platform& p = platform::current();
        return p.answerQueued() || (modal && !p.interactive());
    }
    void show(ViewWindow& w, bool modal) override;
    // Brought forward (the Window menu's row): it takes the keyboard.
    void raise(ViewWindow& w) override {
        Frame* f = frameof(w);
        if (!f || !f->isVisible()) return;
        if (f->isMinimized()) f->showNormal();
        takekeyboard(f);
    }
    void changed(ViewWindow& w) override {
        const platform::FloatingPointGuard keep;
        if (Frame* f = frameof(w)) f->refresh();
    }
    void hidden(ViewWindow& w) override {
        Frame* f = frameof(w);
        if (!f) return;
        const platform::FloatingPointGuard keep;
        const bool active = f->isActiveWindow();
        f->hide();
        if (f->loop) f->loop->quit();
        // Back to the command box.
        if (active && !window_.ended() && window_.isVisible()) window_.focusCommandBox();
    }
    void gone(ViewWindow& w) override {
        auto it = frames_.find(&w);
        if (it == frames_.end()) return;
        Frame* f = it->second;
        frames_.erase(it);
        if (!f) return;
        f->detach();
        if (f->loop) f->loop->quit();
        f->hide();
        f->deleteLater();
    }

    // Runs a handler of a window: as a menu item of the main window runs (the command box's
    // state, the desktop's clipboard) when no command runs; at once inside the command that
    // waits for a modal window, with the desktop's clipboard. Then every window shows what
    // the handler changed.
    void run(const std::function<void()>& action) {
        if (window_.busy()) {
            const QString desktop = QGuiApplication::clipboard()->text();
            if (!desktop.isEmpty()) platform::clipboard().setText(desktop.toStdString());
            // The floating-point flags the handler raises belong to the waiting command (the
            // window's own drawing may raise others, which do not).
            const int before = std::fetestexcept(FE_ALL_EXCEPT);
            std::feclearexcept(FE_ALL_EXCEPT);
            action();
            const int raised = std::fetestexcept(FE_ALL_EXCEPT);
            handlerFlags_ |= raised;
            std::feraiseexcept(before | raised);
            if (platform::clipboard().hasText()) {
                const QString text = qs(platform::clipboard().text());
                if (QGuiApplication::clipboard()->text() != text) QGuiApplication::clipboard()->setText(text);
            }
        } else {
            window_.runMenuAction(action);
        }
        refreshall();
    }
    void refreshall() {
        const platform::FloatingPointGuard keep;
        for (auto& f : frames_)
            if (Frame* frame = f.second; frame && frame->model() && frame->model()->visible()) frame->refresh();
    }
    Frame* frameof(const ViewWindow& w) const {
        auto it = frames_.find(&w);
        return it == frames_.end() ? nullptr : it->second.data();
    }
    MainWindow& window() { return window_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Frame* makeframe(ViewWindow& w);
    // The window in front, active, the keyboard in its list or table (kept there when the
    // action that showed it ends).
    void takekeyboard(Frame* f);

    MainWindow& window_;
    std::map<const ViewWindow*, QPointer<Frame>> frames_;
    int handlerFlags_ = 0;  // floating-point flags raised by handlers while a command waits
};

class LookList;

class LookFrame final : public Frame {
public:
    LookFrame(TLookForm2& model, Host& host);
    QAbstractItemView* view() const override { return list_; }
    void detach() override;
    void refresh() override;
    QRect placement(const QRect&) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TLookForm2* look_;
    QListView* list_ = nullptr;
    LookList* lines_ = nullptr;
    bool syncing_ = false;
};

// The grid's frame of a series grid or a grid of Vam data (gui/gridwindows.cpp); null for
// any other window.
Frame* makegridframe(ViewWindow& w, Host& host);

}  // namespace gui

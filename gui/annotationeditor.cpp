// The annotation editor: a window of its own with its menus, on which the mouse draws lines and
// places texts.
#include "gui/graphwindows.h"

#include "gui/graphwindows_internal.h"

#include <algorithm>
#include <functional>
#include <memory>

#include <QAction>
#include <QKeySequence>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "graphs/annot_editor.h"
#include "gui/graphpaint.h"
#include "gui/mainwindow.h"
#include "gui/session.h"
#include "platform/platform.h"
#include "platform/qt/qtext.h"

namespace gui {

namespace {

using graphwindowsshared::mainWindow;

using platform::qs;

// A menu action of the editor's window: runs as a command runs, its shortcut while the window
// is the active one (wherever its keyboard is: the picture takes it only when clicked).
QAction* windowaction(QWidget* owner, QMenu* menu, const QString& text, const QKeySequence& key,
                      std::function<void()> act) {
    QAction* a = menu->addAction(text);
    a->setObjectName(QString(menu->title()).remove(QLatin1Char('&')) + "/" + QString(text).remove(QLatin1Char('&')));
    if (!key.isEmpty()) {
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        owner->addAction(a);
    }
    QObject::connect(a, &QAction::triggered, owner, [act = std::move(act)] {
        if (mainWindow) mainWindow->runAction(act);
    });
    return a;
}

graphs::MouseButton buttonof(const QMouseEvent* e) {
    return e->button() == Qt::RightButton ? graphs::MouseButton::right : graphs::MouseButton::left;
}

class AnnotationView : public QWidget {
public:
    AnnotationView() {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::ClickFocus);
        setMinimumSize(40, 30);
    }

    // The editor's client area is the view's.
    void measure() {
        graphs::AnnGraphFm.clientWidth = std::max(1, width());
        graphs::AnnGraphFm.clientHeight = std::max(1, height());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const platform::FloatingPointGuard keep;
        const graphs::TAnnGraphFm& e = graphs::AnnGraphFm;
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        playrecords(p, e.screen.records(), e.screen.width(), e.screen.height(),
                    QRectF(0, 0, e.screen.width(), e.screen.height()));
        // The rubber band of the line being drawn.
        if (e.dragging && e.bandShown && e.dragLine.Right != -32000) {
            p.setPen(QPen(QColor(0, 0x80, 0), 1, Qt::DotLine));
            p.drawLine(e.dragLine.Left, e.dragLine.Top, e.dragLine.Right, e.dragLine.Bottom);
        }
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        graphs::TAnnGraphFm& e = graphs::AnnGraphFm;
        if (!e.visible || (width() == e.clientWidth && height() == e.clientHeight)) return;
        const platform::FloatingPointGuard keep;
        e.FormResize(std::max(1, width()), std::max(1, height()));
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return;
        const QPoint at = event->position().toPoint();
        graphs::AnnGraphFm.FormMouseDown(buttonof(event), at.x(), at.y());
        update();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        const QPoint at = event->position().toPoint();
        graphs::AnnGraphFm.FormMouseMove(at.x(), at.y());
        if (graphs::AnnGraphFm.dragging) update();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return;
        const QPoint at = event->position().toPoint();
        const platform::FloatingPointGuard keep;
        graphs::AnnGraphFm.FormMouseUp(buttonof(event), at.x(), at.y());
        update();
    }
};

// The annotation editor: a window of the desktop of its own, a child of the main window (it goes
// with it) that the window manager stacks as any other window.
class AnnotationFrame : public QObject {
public:
    AnnotationFrame() {
        using graphs::AnnGraphFm;
        window_ = new QWidget(mainWindow, Qt::Window);
        window_->setObjectName("AnnGraphFm");
        window_->setWindowTitle(qs(AnnGraphFm.caption));
        window_->setWindowIcon(programicon());
        window_->setAttribute(Qt::WA_DeleteOnClose, false);
        auto* column = new QVBoxLayout(window_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* bar = new QMenuBar(window_);
        view_ = new AnnotationView;
        // Each item then shows what the editor drew.
        auto shown = [](void (graphs::TAnnGraphFm::*handler)()) {
            return [handler] {
                (AnnGraphFm.*handler)();
                if (AnnGraphFm.visible) AnnGraphFm.showPicture();
            };
        };
        QMenu* file = bar->addMenu("&File");
        windowaction(window_, file, "&New", QKeySequence("Ctrl+N"), shown(&graphs::TAnnGraphFm::NewClick));
        QMenu* open = file->addMenu("&Open");
        windowaction(window_, open, "Annotation", QKeySequence("Ctrl+O"), shown(&graphs::TAnnGraphFm::Annotation1Click));
        windowaction(window_, open, "Metafile", {}, shown(&graphs::TAnnGraphFm::WindowsMetafile1Click));
        QMenu* save = file->addMenu("&Save");
        windowaction(window_, save, "Annotation", QKeySequence("Ctrl+S"), [] { AnnGraphFm.SaveAnnClick(); });
        windowaction(window_, save, "Metafile", {}, [] { AnnGraphFm.SaveMetafileClick(); });
        windowaction(window_, file, "&Print", QKeySequence("Ctrl+P"), [] { AnnGraphFm.Print1Click(); });
        windowaction(window_, file, "E&xit", QKeySequence("Ctrl+X"), [] { AnnGraphFm.Exit1Click(); });
        QAction* text = bar->addAction("&Text");
        text->setObjectName("EditingText");
        connect(text, &QAction::triggered, window_, [] {
            if (mainWindow) mainWindow->runAction([] { AnnGraphFm.EditingTextClick(); });
        });
        QAction* exit = bar->addAction("E&xit");
        exit->setObjectName("Exit1");
        connect(exit, &QAction::triggered, window_, [] {
            if (mainWindow) mainWindow->runAction([] { AnnGraphFm.Exit1Click(); });
        });
        column->setMenuBar(bar);
        column->addWidget(view_);
        window_->installEventFilter(this);
    }
    ~AnnotationFrame() override {
        if (window_) {
            window_->removeEventFilter(this);
            delete window_.data();
        }
    }

    QWidget* window() const { return window_; }
    AnnotationView* view() const { return view_; }

    void show() {
        // The editor opens maximised; shown again, it comes forward as it is. It takes the
        // keyboard.
        window_->setWindowTitle(qs(graphs::AnnGraphFm.caption));
        if (fresh_ || !window_->isVisible() || window_->isMinimized()) window_->showMaximized();
        fresh_ = false;
        window_->raise();
        window_->activateWindow();
        mainWindow->keepKeyboardWith(window_);
        if (window_->layout()) window_->layout()->activate();
        view_->measure();
    }
    void paint() {
        window_->setWindowTitle(qs(graphs::AnnGraphFm.caption));
        view_->update();
        // Taking the picture lays the window out, which may draw it again: one picture.
        if (snapping_) return;
        snapping_ = true;
        snapshot(window_);
        snapping_ = false;
    }
    void close() {
        if (userClosing_) return;
        modelClosing_ = true;
        window_->close();
        modelClosing_ = false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Close && !modelClosing_ && graphs::AnnGraphFm.visible) {
            // Closed by its frame: as Exit.
            userClosing_ = true;
            graphs::AnnGraphFm.Exit1Click();
            userClosing_ = false;
        }
        return false;
    }

private:
    QPointer<QWidget> window_;
    AnnotationView* view_ = nullptr;
    bool userClosing_ = false, modelClosing_ = false, snapping_ = false, fresh_ = true;
};

std::unique_ptr<AnnotationFrame> annotationFrame;

}  // namespace

void annotationevent(graphs::AnnotationEvent event) {
    if (!mainWindow) return;
    const platform::FloatingPointGuard keep;
    if (!annotationFrame) {
        if (event != graphs::AnnotationEvent::show) return;
        annotationFrame = std::make_unique<AnnotationFrame>();
    }
    switch (event) {
    case graphs::AnnotationEvent::show: annotationFrame->show(); break;
    case graphs::AnnotationEvent::paint: annotationFrame->paint(); break;
    case graphs::AnnotationEvent::close: annotationFrame->close(); break;
    }
}

QWidget* annotationwindow() { return annotationFrame ? annotationFrame->window() : nullptr; }

QWidget* annotationview() { return annotationFrame ? annotationFrame->view() : nullptr; }

void dropannotationeditor() { annotationFrame.reset(); }

}  // namespace gui

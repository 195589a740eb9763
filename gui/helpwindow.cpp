#include "gui/helpwindow.h"

#include <QFileInfo>
#include <QTextBrowser>
#include <QToolBar>
#include <QUrl>

#include "gui/mainwindow.h"
#include "gui/placement.h"
#include "platform/qt/qt_platform.h"
#include "shell/menu_handlers.h"

namespace gui {

HelpWindow::HelpWindow(QWidget* parent) : QMainWindow(parent, Qt::Window) {
    setObjectName("HelpWindow");
    setWindowTitle("Jex7 Help");
    browser_ = new QTextBrowser(this);
    browser_->setOpenExternalLinks(true);
    setCentralWidget(browser_);
    auto* bar = addToolBar("Help");
    bar->setMovable(false);
    bar->addAction("Back", browser_, &QTextBrowser::backward);
    bar->addAction("Forward", browser_, &QTextBrowser::forward);
    bar->addAction("Contents", this, [this] {
        if (!contents_.isEmpty()) browser_->setSource(QUrl::fromLocalFile(contents_));
    });
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = browser_->documentTitle();
        setWindowTitle(title.isEmpty() ? QString("Jex7 Help") : "Jex7 Help - " + title);
    });
    resize(760, 640);
}

void HelpWindow::showPage(const QString& path) {
    // The contents page is the first page shown or the one named so; it stays the Contents
    // button's page.
    if (contents_.isEmpty() || QFileInfo(path).fileName().startsWith("index", Qt::CaseInsensitive))
        contents_ = path;
    browser_->setSource(QUrl::fromLocalFile(path));
    if (!placed_) {
        // First shown in the middle of the work area, wholly inside it.
        placed_ = true;
        const QMargins m = framemargins(this);
        const QRect area = workarea();
        QRect frame(0, 0, width() + m.left() + m.right(), height() + m.top() + m.bottom());
        frame.moveCenter(area.center());
        placeframe(this, inside(frame, area));
    }
    show();
    keepinside(this);
    raise();
    activateWindow();
    // The help window keeps the keyboard when the command or menu item that showed it ends.
    if (auto* main = dynamic_cast<MainWindow*>(parentWidget())) main->keepKeyboardWith(this);
}

namespace {

QWidget* helpParent = nullptr;
HelpWindow* theWindow = nullptr;

bool viewhelppage(const std::string& path) {
    const platform::FloatingPointGuard keep;
    helpwindow()->showPage(QString::fromStdString(path));
    return true;
}

}  // namespace

HelpWindow* helpwindow() {
    if (!theWindow) theWindow = new HelpWindow(helpParent);
    return theWindow;
}

void installhelpviewer(QWidget* parent) {
    helpParent = parent;
    if (!parent) {
        delete theWindow;
        theWindow = nullptr;
    }
    helpPageViewer = parent ? viewhelppage : nullptr;
}

}  // namespace gui

// The help window: the help file's pages (contents, reference, tutorial) in a browser
// window of their own, with back, forward and contents; the Help menu's items and F1 show
// their page in it.
#pragma once

#include <QMainWindow>

class QTextBrowser;

namespace gui {

class HelpWindow : public QMainWindow {
public:
    explicit HelpWindow(QWidget* parent = nullptr);
    // Shows the page (a file's path) and brings the window forward.
    void showPage(const QString& path);
    QTextBrowser* browser() const { return browser_; }

private:
    QTextBrowser* browser_;
    QString contents_;
    bool placed_ = false;
};

// The help window of the program (made at its first use) and the viewer that openhelppage
// calls.
HelpWindow* helpwindow();
void installhelpviewer(QWidget* parent);

}  // namespace gui

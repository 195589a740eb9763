// The splash form: borderless, white, centred on the screen, the program's picture and below
// it a line about its maker. jexw shows it, painted at once, before the main window is made,
// and closes it when the main window is; losing the focus, any key or a mouse press on the
// picture closes it sooner.
#pragma once

#include <QWidget>

class QLabel;

namespace gui {

class SplashForm : public QWidget {
public:
    // `picture`: an SVG file or resource.
    explicit SplashForm(const QString& picture = ":/jexw.svg");

    // Shows the form centred on the screen and paints it before returning.
    void showAtOnce();
    QLabel* image() const { return image_; }
    QLabel* label() const { return label_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* image_;
    QLabel* label_;
    bool wasActive_ = false;
};

}  // namespace gui

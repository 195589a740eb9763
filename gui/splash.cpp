#include "gui/splash.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "gui/session.h"

namespace gui {

SplashForm::SplashForm(const QString& picture)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("SplashForm");
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    setPalette(white);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 20);
    layout->setSpacing(14);
    image_ = new QLabel(this);
    image_->setObjectName("SplashImage");
    image_->setAlignment(Qt::AlignCenter);
    QSvgRenderer svg(picture);
    QPixmap pixmap(160, 160);
    pixmap.fill(Qt::white);
    if (svg.isValid()) {
        QPainter p(&pixmap);
        svg.render(&p);
    }
    image_->setPixmap(pixmap);
    image_->installEventFilter(this);
    layout->addWidget(image_);
    label_ = new QLabel("Jex7, made by its developers for applied economists and model builders", this);
    label_->setObjectName("SplashLabel");
    label_->setAlignment(Qt::AlignCenter);
    layout->addWidget(label_);
    setFocusPolicy(Qt::StrongFocus);
}

void SplashForm::showAtOnce() {
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect box = rect();
        box.moveCenter(screen->availableGeometry().center());
        move(box.topLeft());
    }
    show();
    raise();
    activateWindow();
    repaint();
    // The picture before anything else is made (when snapshots are on).
    snapshot(this);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void SplashForm::keyPressEvent(QKeyEvent*) { close(); }

void SplashForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow()) wasActive_ = true;
        else if (wasActive_ && isVisible()) close();
    }
    QWidget::changeEvent(event);
}

bool SplashForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == image_ && event->type() == QEvent::MouseButtonPress) {
        close();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace gui

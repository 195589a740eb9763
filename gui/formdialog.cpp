#include "gui/formdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QPointer>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <qdrawutil.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "gui/mainwindow.h"
#include "gui/placement.h"
#include "platform/platform.h"
#include "platform/qt/qt_platform.h"
#include "platform/qt/qtext.h"
#include "forms/dialogs.h"
#include "forms/form.h"

#include "gui/formdialog_internal.h"

namespace gui {

namespace {

// A colour field's face: the colour over the whole button.
void paintswatch(QPushButton* b, int value) {
    QPixmap face(40, 14);
    face.fill(qcolour(value));
    b->setIcon(QIcon(face));
    b->setIconSize(face.size());
    b->setProperty("colour", value);
    b->setToolTip(QString::number(value));
}

// The item of a list that is the text, ignoring letter case; -1 when none is.
int itemof(const std::vector<std::string>& items, const std::string& text) {
    for (std::size_t k = 0; k < items.size(); ++k)
        if (samewords(items[k], text)) return static_cast<int>(k);
    return -1;
}

QStringList qitems(const std::vector<std::string>& items) {
    QStringList out;
    for (const std::string& s : items) out << qs(s);
    return out;
}

// A list's items, when they are not the ones it shows.
void setitems(QListWidget* list, const std::vector<std::string>& items) {
    const QStringList texts = qitems(items);
    bool same = list->count() == texts.size();
    for (int k = 0; same && k < texts.size(); ++k) same = list->item(k)->text() == texts[k];
    if (same) return;
    list->clear();
    list->addItems(texts);
}

// Radio items one under the other, as a radio group lists them; a few short ones (Up, Down)
// side by side, and many in rows of four.
int itemsperrow(const std::vector<std::string>& items) {
    if (items.size() > 6) return 4;
    for (const std::string& s : items)
        if (s.size() > 8) return 1;
    return static_cast<int>(qMax<std::size_t>(items.size(), 1));
}

// The scrolled area of a dialog's controls: its least size is the one the dialog gives it (the
// size of the controls, within the work area), not room for its scroll bars.
class ControlsArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize minimumSizeHint() const override { return QSize(0, 0); }
};

// A form without a close box has no frame of the window manager's, whose title bar might
// still hold buttons to close, minimise or maximise it (openbox draws them whatever a window
// asks for), but a border and a caption of its own, by which it is moved.
constexpr Qt::WindowFlags ownFrame = Qt::Dialog | Qt::FramelessWindowHint;
constexpr int ownBorder = 2;

}  // namespace

FormDialog::FormDialog(Form& form, bool modeless, QWidget* parent)
    : QDialog(parent, form.closeBoxShown ? platform::dialogFrame : ownFrame), form_(&form), modeless_(modeless) {
    setWindowTitle(qs(plaincaption(form.caption())));
    setObjectName(qs(form.caption()));
    if (form.background >= 0) {
        // The whole window in the form's colour: its controls take the dialog's palette.
        QPalette p = palette();
        p.setColor(QPalette::Window, qcolour(form.background));
        setPalette(p);
        setAutoFillBackground(true);
    }
    // The controls in a scrolled area (used only when they do not fit the work area), the
    // buttons below it.
    auto* dialogLayout = new QVBoxLayout(this);
    if (!form.closeBoxShown) {
        // Its caption across the top, inside its border.
        caption_ = new QLabel(windowTitle(), this);
        caption_->setObjectName("Caption");
        caption_->setAlignment(Qt::AlignCenter);
        QFont bold = caption_->font();
        bold.setBold(true);
        caption_->setFont(bold);
        caption_->setMargin(3);
        caption_->setAutoFillBackground(true);
        caption_->installEventFilter(this);
        dialogLayout->setMenuBar(caption_);
        setContentsMargins(ownBorder, ownBorder, ownBorder, ownBorder);
        paintCaption();
    }
    scroll_ = new ControlsArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    content_ = new QWidget;
    auto* outer = new QVBoxLayout(content_);
    outer->setContentsMargins(0, 0, 0, 0);
    for (std::size_t i = 0; i < form.fields().size(); ++i) makeField(i, content_);
    for (std::size_t i = 0; i < form.checks().size(); ++i) {
        auto* box = new QCheckBox(qs(form.checks()[i].caption), content_);
        box->setObjectName(qs(form.checks()[i].name));
        connect(box, &QCheckBox::clicked, this, [this, i](bool on) {
            if (!form_) return;
            Form::Check& c = form_->checks()[i];
            c.checked = on;
            run(c.onClick);
        });
        checks_.push_back(box);
    }
    for (std::size_t i = 0; i < form.radios().size(); ++i) makeRadio(i, content_);
    for (std::size_t i = 0; i < form.lists().size(); ++i) makeList(i, content_);
    for (std::size_t i = 0; i < form.buttons().size(); ++i) makeButton(i, this);

    Placer placer(*this);
    if (const Form::Layout* layout = form.windowLayout()) {
        QGridLayout* top = placer.column(layout->items, content_);
        outer->addLayout(top);
    }
    placer.rest(outer, content_);
    outer->addStretch();
    scroll_->setWidget(content_);
    dialogLayout->addWidget(scroll_, 1);

    // The buttons the layout did not place: in rows of at most four, right-aligned.
    auto* rows = new QGridLayout;
    rows->setColumnStretch(0, 1);
    const int perRow = 4;
    std::vector<QPushButton*> below;
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (!placer.buttonPlaced[i]) below.push_back(buttons_[i]);
    const int n = static_cast<int>(below.size());
    for (int k = 0; k < n; ++k) {
        // The last row holds the buttons left over, at its right end.
        const int lastRowStart = (n - 1) / perRow * perRow;
        const int column = k >= lastRowStart ? perRow - (n - lastRowStart) + (k - lastRowStart) : k % perRow;
        rows->addWidget(below[static_cast<std::size_t>(k)], k / perRow, 1 + column);
    }
    dialogLayout->addLayout(rows);
    if (form.anyInputCloses) {
        for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
        installEventFilter(this);
    }
    // A dialog kept above the others takes the keyboard back when another window of the
    // program is activated under it.
    if (!modeless && form.keptOnTop) qApp->installEventFilter(this);
    sync();
    fitWorkArea();
}

FormDialog::~FormDialog() = default;

void FormDialog::makeField(std::size_t i, QWidget* parent) {
    Form::Field& f = form_->fields()[i];
    QLabel* label = nullptr;
    QWidget* widget = nullptr;
    const QString name = qs(f.name);
    auto changed = [this, i](const std::string& text) {
        if (!form_ || syncing_) return;
        form_->setText(form_->fields()[i].name, text);
        afterHandler();
    };
    switch (f.kind) {
        case Kind::label: {
            auto* text = new QLabel(qs(f.text), parent);
            text->setWordWrap(f.text.size() > 60);
            if (f.colour >= 0) {
                QPalette p = text->palette();
                p.setColor(QPalette::WindowText, qcolour(f.colour));
                text->setPalette(p);
            }
            widget = text;
            break;
        }
        case Kind::colour: {
            auto* swatch = new QPushButton(parent);
            swatch->setAutoDefault(false);
            swatch->setMaximumWidth(72);
            connect(swatch, &QPushButton::clicked, this, [this, i] { chooseColour(i); });
            widget = swatch;
            break;
        }
        case Kind::dropDown: {
            auto* box = new QComboBox(parent);
            box->addItems(qitems(f.items));
            connect(box, &QComboBox::activated, this, [this, i, changed](int k) {
                if (!form_ || k < 0) return;
                const auto& items = form_->fields()[i].items;
                if (k < static_cast<int>(items.size())) changed(items[static_cast<std::size_t>(k)]);
            });
            widget = box;
            break;
        }
        case Kind::listBox: {
            auto* list = new QListWidget(parent);
            list->addItems(qitems(f.items));
            list->setSelectionMode(QAbstractItemView::SingleSelection);
            // Eight rows high; as wide as the characters asked for.
            const int rowHeight = list->count() ? list->sizeHintForRow(0) : list->fontMetrics().height() + 4;
            list->setFixedHeight(rowHeight * 8 + 2 * list->frameWidth() + 4);
            if (f.chars > 0) list->setMinimumWidth(list->fontMetrics().averageCharWidth() * f.chars);
            // (Queued: the handler may give the list new items, which it cannot take while it
            // tells of a new row.)
            connect(
                list, &QListWidget::currentRowChanged, this,
                [this, i, changed](int k) {
                    if (!form_ || k < 0) return;
                    const auto& items = form_->fields()[i].items;
                    if (k < static_cast<int>(items.size())) changed(items[static_cast<std::size_t>(k)]);
                },
                Qt::QueuedConnection);
            widget = list;
            break;
        }
        case Kind::memo: {
            if (!f.enabled) {
                // A memo that is only read: its text wrapped at a reading width.
                auto* text = new QLabel(qs(f.text), parent);
                text->setTextFormat(Qt::PlainText);
                text->setWordWrap(true);
                text->setTextInteractionFlags(Qt::TextSelectableByMouse);
                text->setFixedWidth(text->fontMetrics().averageCharWidth() * 72);
                widget = text;
                break;
            }
            auto* memo = new QPlainTextEdit(parent);
            memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
            memo->setLineWrapMode(QPlainTextEdit::NoWrap);
            memo->setTabChangesFocus(false);
            memo->setMinimumSize(420, 160);
            connect(memo, &QPlainTextEdit::textChanged, this, [memo, changed] { changed(memo->toPlainText().toStdString()); });
            widget = memo;
            break;
        }
        case Kind::edit: {
            auto* edit = new QLineEdit(qs(f.text), parent);
            const int chars = f.chars > 0 ? f.chars : 24;
            edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 12);
            if (f.chars > 0) edit->setMaximumWidth(edit->minimumWidth());
            connect(edit, &QLineEdit::textEdited, this, [changed](const QString& text) { changed(text.toStdString()); });
            widget = edit;
            break;
        }
    }
    widget->setObjectName(name);
    if (f.kind != Kind::label && !f.label.empty()) {
        label = new QLabel(qs(f.label), parent);
        label->setBuddy(widget);
    }
    fieldLabels_.push_back(label);
    fieldWidgets_.push_back(widget);
}

void FormDialog::makeRadio(std::size_t i, QWidget* parent) {
    Form::Radio& r = form_->radios()[i];
    std::vector<QRadioButton*> items;
    QLabel* label = nullptr;
    if (r.dropDown) {
        auto* box = new QComboBox(parent);
        box->setObjectName(qs(r.name));
        std::vector<std::string> items;
        for (const std::string& item : r.items) items.push_back(plaincaption(item));
        box->addItems(qitems(items));
        connect(box, &QComboBox::activated, this, [this, i](int k) {
            if (!form_ || syncing_) return;
            Form::Radio& radio = form_->radios()[i];
            radio.index = k;
            run(radio.onClick);
        });
        if (!r.caption.empty()) {
            label = new QLabel(qs(r.caption), parent);
            label->setBuddy(box);
        }
        radioWidgets_.push_back(box);
    } else {
        auto* group = new QGroupBox(qs(r.caption), parent);
        group->setObjectName(qs(r.name));
        auto* grid = new QGridLayout(group);
        const int perRow = itemsperrow(r.items);
        for (std::size_t k = 0; k < r.items.size(); ++k) {
            auto* item = new QRadioButton(qs(r.items[k]), group);
            item->setObjectName(qs(r.name + "_" + std::to_string(k)));
            connect(item, &QRadioButton::clicked, this, [this, i, k] {
                if (!form_) return;
                Form::Radio& radio = form_->radios()[i];
                radio.index = static_cast<int>(k);
                run(radio.onClick);
            });
            grid->addWidget(item, static_cast<int>(k) / perRow, static_cast<int>(k) % perRow);
            items.push_back(item);
        }
        radioWidgets_.push_back(group);
    }
    radioLabels_.push_back(label);
    radioItems_.push_back(items);
}

void FormDialog::makeList(std::size_t i, QWidget* parent) {
    Form::List& l = form_->lists()[i];
    auto* list = new QListWidget(parent);
    list->setObjectName(qs(l.name));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Items are lines laid out in columns by blanks: a fixed-width font, the list as wide as
    // its longest line.
    list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    int widest = 0;
    for (const std::string& item : l.items) widest = qMax(widest, list->fontMetrics().horizontalAdvance(qs(item)));
    list->setMinimumWidth(qMin(widest + list->verticalScrollBar()->sizeHint().width() + 4 * list->frameWidth() + 8,
                               dialogworkarea().width() - 80));
    list->setMinimumHeight(list->fontMetrics().height() * 6);
    connect(list, &QListWidget::currentRowChanged, this, [this, i](int k) {
        if (form_ && !syncing_) form_->lists()[i].index = k;
    });
    connect(list, &QListWidget::itemDoubleClicked, this, [this, i, list](QListWidgetItem* item) {
        if (!form_) return;
        Form::List& chosen = form_->lists()[i];
        chosen.index = list->row(item);
        run(chosen.onChoose);
    });
    lists_.push_back(list);
}

void FormDialog::makeButton(std::size_t i, QWidget* parent) {
    Form::Button& b = form_->buttons()[i];
    auto* button = new QPushButton(qs(b.caption), parent);
    button->setObjectName(qs(b.name));
    if (!b.icon.empty()) {
        const QIcon picture = QIcon::fromTheme(qs(b.icon));
        if (!picture.isNull()) button->setIcon(picture);
    }
    button->setAutoDefault(false);
    button->setDefault(b.isDefault);
    connect(button, &QPushButton::clicked, this, [this, i] {
        if (!form_) return;
        Form::Button& pressed = form_->buttons()[i];
        if (!pressed.enabled) return;
        Form* f = form_;
        // A copy: the handler may delete the form that holds it.
        const std::function<void()> click = pressed.onClick;
        run([f, click] {
            if (click) click();
            else f->close();
        });
    });
    buttons_.push_back(button);
}

void FormDialog::chooseColour(std::size_t i) {
    if (!form_ || i >= form_->fields().size()) return;
    const Form::Field& f = form_->fields()[i];
    if (!f.enabled) return;
    const std::string name = f.name;
    const int now = std::atoi(f.text.c_str());
    int chosen = now;
    // The colour the dialog shows when it closes is taken, confirmed or not.
    if (showcolordialog(now, chosen) < 0) return;
    if (!form_) return;
    Form* form = form_;
    run([form, name, chosen] { form->setText(name, std::to_string(chosen)); });
}

void FormDialog::fitWorkArea() {
    // As large as the controls want, within the work area (less the window's frame): what
    // does not fit scrolls.
    content_->adjustSize();
    const QSize want = content_->sizeHint();
    const QRect area = dialogworkarea();
    const QMargins m = layout()->contentsMargins();
    int buttonsHeight = 0;
    if (layout()->count() > 1)
        if (QLayoutItem* rows = layout()->itemAt(1)) buttonsHeight = rows->sizeHint().height() + layout()->spacing();
    // The frame a window manager adds: a title bar and borders (as much as a window's frame
    // seen so far, and no less than a usual one); none around a window with its own.
    const QMargins frame = framemargins(this);
    const int frameWidth = caption_ ? 0 : qMax(frame.left() + frame.right(), 16);
    const int frameHeight = caption_ ? 0 : qMax(frame.top() + frame.bottom(), 40);
    const int roomWidth = area.width() - frameWidth - m.left() - m.right();
    const int roomHeight = area.height() - frameHeight - m.top() - m.bottom() - buttonsHeight;
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    int w = want.width(), h = want.height();
    if (h > roomHeight) w += scrollBar;  // room for the vertical scroll bar
    if (w > roomWidth) h += scrollBar;
    scroll_->setMinimumSize(qMin(w, roomWidth), qMin(h, roomHeight));
    natural_ = QSize(want.width() + m.left() + m.right(), want.height() + m.top() + m.bottom() + buttonsHeight);
    if (caption_)
        natural_ += QSize(2 * ownBorder, 2 * ownBorder + caption_->sizeHint().height());
    // Wide enough for its caption in the title bar (beside the window's icon and buttons).
    setMinimumWidth(qMin(captionwidth(windowTitle(), font()), area.width() - frameWidth));
    // (Not adjustSize, which makes a window of growing controls at least 200 x 100.)
    layout()->invalidate();
    layout()->activate();
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(sizeHint().expandedTo(minimumSizeHint()).expandedTo(minimumSize()));
    setMaximumSize(area.width() - frameWidth, area.height() - frameHeight);
}

void FormDialog::focusFirstField() {
    for (QWidget* w : fieldWidgets_) {
        auto* edit = qobject_cast<QLineEdit*>(w);
        if (!edit || !edit->isVisibleTo(this) || !edit->isEnabled()) continue;
        edit->setFocus(Qt::ActiveWindowFocusReason);
        edit->selectAll();
        return;
    }
}

bool FormDialog::formClosed() const { return !form_ || !form_->isOpen(); }

void FormDialog::run(const std::function<void()>& handler) {
    const QPointer<FormDialog> self(this);
    if (handler) {
        // (A copy: the form that holds the handler may go while it runs.)
        const std::function<void()> act = handler;
        if (!modeless_ || !mainWindow || mainWindow->busy()) act();
        else mainWindow->runMenuAction(act);
    }
    if (self) self->afterHandler();
}

void FormDialog::afterHandler() {
    if (formClosed()) {
        if (!modeless_) accept();
        else if (form_ && host) host->drop(*form_);
        else hide();
        return;
    }
    sync();
}

void FormDialog::sync() {
    if (!form_) return;
    Form& form = *form_;
    syncing_ = true;
    for (std::size_t i = 0; i < fieldWidgets_.size() && i < form.fields().size(); ++i) {
        const Form::Field& f = form.fields()[i];
        QWidget* w = fieldWidgets_[i];
        const QString text = qs(f.text);
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            if (edit->text() != text) {
                const QSignalBlocker quiet(edit);
                edit->setText(text);
            }
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text() != text) label->setText(text);
        } else if (auto* swatch = qobject_cast<QPushButton*>(w)) {
            paintswatch(swatch, std::atoi(f.text.c_str()));
        } else if (auto* box = qobject_cast<QComboBox*>(w)) {
            const QSignalBlocker quiet(box);
            const QStringList items = qitems(f.items);
            bool same = box->count() == items.size();
            for (int k = 0; same && k < items.size(); ++k) same = box->itemText(k) == items[k];
            if (!same) {
                box->clear();
                box->addItems(items);
            }
            box->setCurrentIndex(itemof(f.items, f.text));
        } else if (auto* list = qobject_cast<QListWidget*>(w)) {
            const QSignalBlocker quiet(list);
            setitems(list, f.items);
            const int k = itemof(f.items, f.text);
            list->setCurrentRow(k);
            if (k < 0) list->clearSelection();
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
            if (memo->toPlainText() != text) {
                const QSignalBlocker quiet(memo);
                memo->setPlainText(text);
            }
            memo->setReadOnly(!f.enabled);
        }
        // A label is never greyed: it only says something (nor a memo that is only read).
        if (f.kind != Kind::label && !qobject_cast<QLabel*>(w)) w->setEnabled(f.enabled);
        w->setVisible(f.visible);
        if (fieldLabels_[i]) {
            fieldLabels_[i]->setVisible(f.visible && !fieldLabels_[i]->property("inGrid").toBool());
            fieldLabels_[i]->setText(qs(f.label));
            fieldLabels_[i]->setEnabled(f.enabled);
        }
    }
    for (const auto& [box, members] : groups_) {
        bool shown = false;
        for (std::size_t i : members) shown = shown || (i < form.fields().size() && form.fields()[i].visible);
        box->setVisible(shown);
    }
    for (std::size_t i = 0; i < checks_.size() && i < form.checks().size(); ++i) {
        const Form::Check& c = form.checks()[i];
        const QSignalBlocker quiet(checks_[i]);
        checks_[i]->setChecked(c.checked);
        checks_[i]->setEnabled(c.enabled);
    }
    for (std::size_t i = 0; i < radioWidgets_.size() && i < form.radios().size(); ++i) {
        const Form::Radio& r = form.radios()[i];
        radioWidgets_[i]->setEnabled(r.enabled);
        if (auto* box = qobject_cast<QComboBox*>(radioWidgets_[i])) {
            const QSignalBlocker quiet(box);
            box->setCurrentIndex(r.index >= 0 && r.index < box->count() ? r.index : -1);
            continue;
        }
        for (std::size_t k = 0; k < radioItems_[i].size(); ++k) {
            const QSignalBlocker quiet(radioItems_[i][k]);
            // An exclusive group cannot show no choice; -1 clears every mark.
            radioItems_[i][k]->setAutoExclusive(false);
            radioItems_[i][k]->setChecked(static_cast<int>(k) == r.index);
            radioItems_[i][k]->setAutoExclusive(true);
        }
    }
    for (std::size_t i = 0; i < lists_.size() && i < form.lists().size(); ++i) {
        const Form::List& l = form.lists()[i];
        QListWidget* list = lists_[i];
        const QSignalBlocker quiet(list);
        setitems(list, l.items);
        list->setCurrentRow(l.index);
        if (l.index < 0) list->clearSelection();
    }
    for (std::size_t i = 0; i < buttons_.size() && i < form.buttons().size(); ++i) {
        buttons_[i]->setEnabled(form.buttons()[i].enabled);
        buttons_[i]->setVisible(form.buttons()[i].inWindow);
    }
    syncing_ = false;
    std::vector<bool> shown;
    for (QWidget* w : fieldWidgets_) shown.push_back(!w->isHidden());
    for (const auto& group : groups_) shown.push_back(!group.first->isHidden());
    for (QPushButton* b : buttons_) shown.push_back(!b->isHidden());
    // (The first drawing is sized by the constructor.)
    const bool refit = !shown_.empty() && shown != shown_;
    shown_ = std::move(shown);
    if (refit) {
        // As large as the controls now showing need, within the work area.
        fitWorkArea();
        if (isVisible()) keepinside(this);
    }
}

bool FormDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == caption_ && moveByCaption(event)) return true;
    if (event->type() == QEvent::WindowActivate && !modeless_ && form_ && form_->keptOnTop && isVisible() &&
        takesKeyboardBack(watched)) {
        const QPointer<FormDialog> self(this);
        QTimer::singleShot(0, this, [self] {
            if (!self || !self->isVisible()) return;
            self->raise();
            self->activateWindow();
        });
        return false;
    }
    // A form that any key or click closes (a key pressed while it shows: not the release of
    // the key that opened it).
    if (form_ && form_->anyInputCloses && event->type() == QEvent::KeyPress) keyPressed_ = true;
    if (form_ && form_->anyInputCloses &&
        (event->type() == QEvent::MouseButtonPress || (event->type() == QEvent::KeyRelease && keyPressed_))) {
        Form* f = form_;
        run([f] { f->closeBox(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool FormDialog::takesKeyboardBack(QObject* activated) const {
    if (!activated->isWidgetType()) return false;
    const auto* w = static_cast<QWidget*>(activated);
    if (!w->isWindow() || w == this || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip) return false;
    // Not from a dialog it opened (a file dialog, the print dialog), which the program waits
    // for in its turn.
    const QWidget* modal = QApplication::activeModalWidget();
    return !modal || modal == this;
}

void FormDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (modeless_ || !form_ || !form_->keptOnTop) return;
    raise();
    activateWindow();
}

bool FormDialog::moveByCaption(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton) return false;
        // The window manager moves it as it moves a window by its title bar; without one that
        // does, the window follows the mouse.
        if (windowHandle() && windowHandle()->startSystemMove()) return true;
        dragging_ = true;
        dragFrom_ = e->globalPosition().toPoint() - pos();
        return true;
    }
    case QEvent::MouseMove:
        if (!dragging_) return false;
        move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - dragFrom_);
        return true;
    case QEvent::MouseButtonRelease:
        if (!dragging_) return false;
        dragging_ = false;
        return true;
    default:
        return false;
    }
}

void FormDialog::paintCaption() {
    if (!caption_) return;
    const QPalette::ColorGroup group = isActiveWindow() ? QPalette::Active : QPalette::Inactive;
    QPalette p = caption_->palette();
    p.setColor(QPalette::Window, palette().color(group, QPalette::Highlight));
    p.setColor(QPalette::WindowText, palette().color(group, QPalette::HighlightedText));
    caption_->setPalette(p);
}

void FormDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::PaletteChange) paintCaption();
}

void FormDialog::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    if (!caption_) return;
    // The border: raised, as a dialog's frame.
    QPainter painter(this);
    qDrawWinPanel(&painter, rect(), palette(), false);
}

void FormDialog::reject() {
    // Escape or the close box: the form's close box (its Cancel button, as the dialog takes
    // it); a form still open after it is closed (a window shown without waiting goes).
    if (Form* f = form_) run([f] { f->closeBox(); });
    if (form_ && form_->isOpen()) form_->close();
    if (!modeless_) QDialog::reject();
    else hide();
}

}  // namespace gui

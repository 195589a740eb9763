// The look window: a bank's stub file as a list.
#include "gui/gridwindows_internal.h"

namespace gui {

class LookList final : public QAbstractListModel {
public:
    explicit LookList(TLookForm2* m) : m_(m) {}
    void detach() {
        beginResetModel();
        m_ = nullptr;
        lines_.clear();
        endResetModel();
    }
    // The lines again from the model, when they changed.
    void reload() {
        if (!m_ || m_->lines == lines_) return;
        beginResetModel();
        lines_ = m_->lines;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(lines_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= static_cast<int>(lines_.size())) return {};
        if (role == Qt::DisplayRole) return qs(lines_[static_cast<std::size_t>(index.row())]);
        if (role == Qt::SizeHintRole) return QSize(0, 15);
        return {};
    }

private:
    TLookForm2* m_;
    std::vector<std::string> lines_;
};

LookFrame::LookFrame(TLookForm2& model, Host& host) : Frame(model, host), look_(&model) {
    list_ = new QListView(this);
    list_->setObjectName("LookWin");
    list_->setUniformItemSizes(true);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QFont font(QStringLiteral("Courier New"));
    if (!QFontDatabase::families().contains(font.family())) font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(12);
    list_->setFont(font);
    lines_ = new LookList(&model);
    lines_->setParent(this);
    list_->setModel(lines_);
    list_->installEventFilter(this);
    layout_->addWidget(list_);
    // A line chosen by a click or the keys is the line picked; a double click types it.
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& i) {
        if (!syncing_ && look_ && i.isValid()) look_->LookWinClick(i.row());
    });
    connect(list_, &QListView::doubleClicked, this, [this](const QModelIndex& i) {
        if (!i.isValid()) return;
        run([this, i] {
            look_->LookWinClick(i.row());
            look_->typeSelectedSeries();
        });
    });
    buildMenus();
}

void LookFrame::detach() {
    Frame::detach();
    look_ = nullptr;
    lines_->detach();
}

void LookFrame::refresh() {
    if (!look_) return;
    setWindowTitle(qs(look_->caption()));
    lines_->reload();
    syncing_ = true;
    if (look_->selected >= 0 && look_->selected < lines_->rowCount()) {
        const QModelIndex i = lines_->index(look_->selected);
        list_->setCurrentIndex(i);
        list_->scrollTo(i);
    } else {
        list_->clearSelection();
    }
    syncing_ = false;
    QPointer<QWidget> s = this;
    QTimer::singleShot(0, this, [s] {
        if (s && s->isVisible()) snapshot(s);
    });
}

QRect LookFrame::placement(const QRect&) const {
    // Where the window is made: at the top of the screen, right of the middle, scaled to the
    // screen's width.
    const float f = static_cast<float>(platform::screenWidth()) / 800.0f;
    return QRect(static_cast<int>(455 * f), 0, static_cast<int>(342 * f), static_cast<int>(251 * f));
}

bool LookFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            run([this] { look_->typeSelectedSeries(); });
            return true;
        }
    }
    return Frame::eventFilter(watched, event);
}

}  // namespace gui

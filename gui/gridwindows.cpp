#include "gui/gridwindows.h"

#include "gui/gridwindows_internal.h"

namespace gui {

namespace {

// A colour of the settings: red in the low byte, then green, then blue.
QColor settingscolor(int c) { return QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff); }


// ---- the grids ----

// What a grid shows, read from its model at every paint: the size with the fixed rows and
// columns counted, the cells' texts, the selection, and what the grid takes (edits, presses
// on fixed cells).
class GridSource {
public:
    virtual ~GridSource() = default;
    virtual int columns() const = 0;
    virtual int rows() const = 0;
    virtual int fixedColumns() const = 0;
    virtual int fixedRows() const = 0;
    virtual std::string cell(int column, int row) const = 0;
    virtual GridRect& selection() = 0;
    virtual Qt::Alignment fixedAlignment(int column, int row) const {
        (void)column;
        (void)row;
        return Qt::AlignHCenter;
    }
    virtual int rowHeight() const = 0;
    // Pixel widths of every column, for the grid's font.
    virtual std::vector<int> widths(const QFontMetrics& fm) = 0;
    virtual bool editable() const { return false; }
    virtual std::string editText(int, int) { return {}; }
    virtual void setText(int, int, const std::string&) {}
    // A press on a fixed cell; true when it was taken (the grid's own press then does nothing).
    virtual bool press(int, int, const QFontMetrics&) { return false; }
    virtual QString hint() const { return {}; }
    virtual QColor background() const { return QApplication::palette().color(QPalette::Base); }
    virtual QColor fixedBackground() const { return QApplication::palette().color(QPalette::Button); }
    virtual const WindowFont* font() const { return nullptr; }
};

// The widest trimmed text of a column, at most `rows` rows looked at (all when -1), plus the
// padding of a cell.
int fitwidth(const GridSource& s, const QFontMetrics& fm, int column, int rows) {
    int widest = 0;
    const int n = rows < 0 ? s.rows() : std::min(s.rows(), rows);
    for (int r = 0; r < n; ++r) widest = std::max(widest, fm.horizontalAdvance(qs(trimmedtext(s.cell(column, r)))));
    return widest;
}

class SeriesGridSource final : public GridSource {
public:
    explicit SeriesGridSource(TMattyFm& m) : m_(m) {}
    int columns() const override { return m_.colCount; }
    int rows() const override { return m_.rowCount; }
    int fixedColumns() const override { return 1; }
    int fixedRows() const override { return 1; }
    std::string cell(int c, int r) const override { return m_.cellText(c, r); }
    GridRect& selection() override { return m_.selection; }
    int rowHeight() const override { return 20; }
    std::vector<int> widths(const QFontMetrics& fm) override {
        // Every value of a column has its series' format: the first rows show its width.
        std::vector<int> out;
        for (int c = 0; c < columns(); ++c) out.push_back(std::max(48, fitwidth(*this, fm, c, 40) + 12));
        return out;
    }

private:
    TMattyFm& m_;
};

class VamGridSource final : public GridSource {
public:
    explicit VamGridSource(TShowFm& m) : m_(m) {}
    int columns() const override { return m_.colCount; }
    int rows() const override { return m_.rowCount; }
    int fixedColumns() const override { return TShowFm::fixedCols; }
    int fixedRows() const override { return m_.fixedRows; }
    std::string cell(int c, int r) const override { return m_.cellText(c, r, false); }
    GridRect& selection() override { return m_.selection; }
    Qt::Alignment fixedAlignment(int c, int r) const override {
        // Fixed rows centred, the fixed columns below them to the left.
        (void)c;
        return r < m_.fixedRows ? Qt::AlignHCenter : Qt::AlignLeft;
    }
    int rowHeight() const override { return std::max(m_.defaultRowHeight, 4); }
    std::vector<int> widths(const QFontMetrics& fm) override {
        // The titles widen their column to their text and 5 pixels, or to 400 pixels at most.
        std::vector<int>& w = m_.colWidths;
        w.resize(static_cast<std::size_t>(std::max(m_.colCount, 0)), m_.defaultColWidth);
        auto widen = [&](int c, int r) {
            const int want = fm.horizontalAdvance(qs(trimmedtext(cell(c, r)))) + 5;
            int& width = w[static_cast<std::size_t>(c)];
            if (want > width) width = std::min(want, 400);
        };
        for (int r = m_.fixedRows; r < m_.rowCount && m_.colCount > 1; ++r) widen(1, r);
        if (m_.ViewType == 'y')
            for (int c = 2; c < m_.colCount; ++c) widen(c, 1);
        return w;
    }
    bool editable() const override { return true; }
    std::string editText(int c, int r) override { return m_.ShowGrdGetEditText(c, r); }
    void setText(int c, int r, const std::string& text) override { m_.ShowGrdSetEditText(c, r, text); }
    bool press(int c, int r, const QFontMetrics& fm) override {
        m_.ShowGrdMouseDown(c, r);
        if (c == 0 && r == 0) {
            // Fitted to the texts as this window's font draws them.
            for (int k = 0; k < m_.colCount; ++k)
                m_.colWidths[static_cast<std::size_t>(k)] = fitwidth(*this, fm, k, -1) + 4 + 6;
            m_.defaultRowHeight = fm.boundingRect(QStringLiteral("Gg")).height() + 4;
        }
        return true;
    }
    QString hint() const override { return m_.showHint ? qs(m_.hint) : QString(); }
    QColor background() const override { return settingscolor(m_.color); }
    QColor fixedBackground() const override { return settingscolor(m_.fixedColor); }
    const WindowFont* font() const override { return m_.font.name.empty() ? nullptr : &m_.font; }

private:
    TShowFm& m_;
};

// The data cells as a table model (the fixed rows and columns are the headers).
class GridTable final : public QAbstractTableModel {
public:
    explicit GridTable(GridSource* s) : s_(s) {}
    void detach() {
        beginResetModel();
        s_ = nullptr;
        columns_ = rows_ = 0;
        endResetModel();
    }
    GridSource* source() const { return s_; }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : columns_; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!s_ || !index.isValid()) return {};
        const int c = index.column() + s_->fixedColumns(), r = index.row() + s_->fixedRows();
        switch (role) {
            case Qt::DisplayRole: return qs(trimmedtext(s_->cell(c, r)));
            case Qt::EditRole: return qs(s_->editText(c, r));
            case Qt::TextAlignmentRole: return static_cast<int>(Qt::AlignRight | Qt::AlignVCenter);
            default: return {};
        }
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (!s_ || !index.isValid() || role != Qt::EditRole || !s_->editable()) return false;
        s_->setText(index.column() + s_->fixedColumns(), index.row() + s_->fixedRows(), value.toString().toStdString());
        emit dataChanged(index, index);
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        if (s_ && s_->editable()) f |= Qt::ItemIsEditable;
        return f;
    }
    // The model's size again: true when it changed (the table was made anew).
    bool resize() {
        const int c = s_ ? std::max(0, s_->columns() - s_->fixedColumns()) : 0;
        const int r = s_ ? std::max(0, s_->rows() - s_->fixedRows()) : 0;
        if (c == columns_ && r == rows_) {
            if (r > 0 && c > 0) emit dataChanged(index(0, 0), index(r - 1, c - 1));
            return false;
        }
        beginResetModel();
        columns_ = c;
        rows_ = r;
        endResetModel();
        return true;
    }

private:
    GridSource* s_;
    int columns_ = 0, rows_ = 0;
};

class GridFrame;

// The data cells painted as the grid shows them: the trimmed text to the right, 2 pixels from
// the cell's right edge, centred up and down; a selected cell in the highlight colours. (The
// style's own item painting lays every text out anew, several times slower.) Editing is the
// styled delegate's.
class CellPainter final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        const bool selected = option.state & QStyle::State_Selected;
        if (selected) p->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
        p->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        p->setFont(option.font);
        p->drawText(option.rect.adjusted(2, 0, -2, 0), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                    index.data(Qt::DisplayRole).toString());
        if (option.state & QStyle::State_HasFocus) {
            p->setPen(QPen(option.palette.color(group, QPalette::Text), 1, Qt::DotLine));
            p->drawRect(option.rect.adjusted(0, 0, -1, -1));
        }
    }
};

// A fixed cell: its background, its lines at the right and at the bottom, its trimmed text.
void paintfixed(QPainter* p, const QRect& r, const QString& text, Qt::Alignment a, const QColor& back) {
    p->fillRect(r, back);
    p->setPen(QColor(128, 128, 128));
    p->drawLine(r.topRight(), r.bottomRight());
    p->drawLine(r.bottomLeft(), r.bottomRight());
    p->setPen(QApplication::palette().color(QPalette::ButtonText));
    p->drawText(r.adjusted(3, 0, -3, 0), static_cast<int>(a | Qt::AlignVCenter) | Qt::TextSingleLine, text);
}

// The table of a grid with the fixed rows and columns as its headers. The keys of the
// window's menu items are theirs (the table would take Ctrl+C for a copy of its own).
class GridView final : public QTableView {
public:
    using QTableView::QTableView;
    void relayout() { updateGeometries(); }

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ShortcutOverride && state() != EditingState) {
            const QKeySequence keys(static_cast<QKeyEvent*>(e)->keyCombination());
            for (QAction* a : parentWidget()->actions())
                if (a->shortcut() == keys) {
                    e->ignore();
                    return true;
                }
        }
        return QTableView::event(e);
    }
};

// A header that draws the fixed cells: above the data, the fixed rows of each column; to
// the left, the fixed columns of each row.
class FixedHeader final : public QHeaderView {
public:
    FixedHeader(Qt::Orientation o, GridFrame& frame) : QHeaderView(o), frame_(frame) {
        setSectionsClickable(true);
        setHighlightSections(false);
        setMinimumSectionSize(1);
    }
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    GridFrame& frame_;
};

class GridFrame final : public Frame {
public:
    GridFrame(ViewWindow& model, std::unique_ptr<GridSource> source, Host& host)
        : Frame(model, host), source_(std::move(source)) {
        table_ = new GridView(this);
        table_->setObjectName("Grid");
        table_->setWordWrap(false);
        table_->setSelectionMode(QAbstractItemView::ContiguousSelection);
        table_->setEditTriggers(source_->editable() ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                                          QAbstractItemView::AnyKeyPressed
                                                    : QAbstractItemView::NoEditTriggers);
        data_ = new GridTable(source_.get());
        data_->setParent(this);
        table_->setModel(data_);
        table_->setItemDelegate(new CellPainter(table_));
        table_->setHorizontalHeader(new FixedHeader(Qt::Horizontal, *this));
        table_->setVerticalHeader(new FixedHeader(Qt::Vertical, *this));
        table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        corner_ = table_->findChild<QAbstractButton*>();
        if (corner_) corner_->installEventFilter(this);
        layout_->addWidget(table_);
        connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { takeSelection(); });
        connect(table_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { takeSelection(); });
        buildMenus();
    }

    // Hidden first, while the frame is whole: hiding asks the headers their size, and they ask
    // the frame. Then the source goes before the table and its model.
    ~GridFrame() override {
        hide();
        data_->detach();
    }

    QAbstractItemView* view() const override { return table_; }
    GridSource* source() const { return data_->source(); }
    const std::vector<int>& widths() const { return widths_; }
    int rowHeight() const { return rowHeight_; }

    void detach() override {
        Frame::detach();
        data_->detach();
        widths_.clear();
    }

    void refresh() override {
        GridSource* s = source();
        if (!s || !model_) return;
        setWindowTitle(qs(model_->caption()));
        QFont font = QApplication::font();
        if (const WindowFont* f = s->font()) {
            font = QFont(qs(f->name));
            if (f->size > 0) font.setPointSize(f->size);
            font.setBold(f->bold);
            font.setItalic(f->italic);
        }
        table_->setFont(font);
        QPalette p = table_->palette();
        p.setColor(QPalette::Base, s->background());
        table_->setPalette(p);
        const bool anew = data_->resize();
        widths_ = s->widths(QFontMetrics(font));
        rowHeight_ = s->rowHeight();
        table_->verticalHeader()->setDefaultSectionSize(rowHeight_);
        for (int c = s->fixedColumns(); c < static_cast<int>(widths_.size()); ++c)
            table_->horizontalHeader()->resizeSection(c - s->fixedColumns(), widths_[static_cast<std::size_t>(c)]);
        table_->relayout();
        table_->horizontalHeader()->viewport()->update();
        table_->verticalHeader()->viewport()->update();
        if (corner_) corner_->update();
        giveSelection(anew);
        snapshotSoon();
    }

    QRect placement(const QRect& area) const override {
        // As large as the table wants, within nine tenths of the work area, centred on it.
        int w = table_->verticalHeader()->sizeHint().width() + 2 * table_->frameWidth() + 24;
        for (int c = source() ? source()->fixedColumns() : 0; c < static_cast<int>(widths_.size()); ++c)
            w += widths_[static_cast<std::size_t>(c)];
        const int rows = source() ? source()->rows() : 1;
        int h = rows * rowHeight_ + 2 * table_->frameWidth() + 80;
        w = std::min(w, area.width() * 9 / 10);
        h = std::min(h, area.height() * 9 / 10);
        w = std::max(w, 240);
        h = std::max(h, 160);
        QRect frame(0, 0, w, h);
        frame.moveCenter(area.center());
        return frame;
    }

    // A press on the fixed cell (column, row).
    void pressFixed(int column, int row, const QPoint& global) {
        GridSource* s = source();
        if (!s) return;
        const QFontMetrics fm(table_->font());
        bool taken = false;
        run([&] { taken = s->press(column, row, fm); });
        if (!taken || !source()) return;
        const QString hint = source()->hint();
        if (!hint.isEmpty()) QToolTip::showText(global, hint, table_);
    }
    QColor fixedBackground() const { return source() ? source()->fixedBackground() : QColor(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != corner_) return Frame::eventFilter(watched, event);
        GridSource* s = source();
        if (event->type() == QEvent::Paint && s) {
            // The fixed cells where the fixed rows and columns meet.
            QPainter painter(corner_);
            int x = 0;
            for (int c = 0; c < s->fixedColumns() && c < static_cast<int>(widths_.size()); ++c) {
                const int w = widths_[static_cast<std::size_t>(c)];
                for (int r = 0; r < s->fixedRows(); ++r)
                    paintfixed(&painter, QRect(x, r * rowHeight_, w, rowHeight_), qs(trimmedtext(s->cell(c, r))),
                               s->fixedAlignment(c, r), s->fixedBackground());
                x += w;
            }
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress && s && s->editable()) {
            // The grid of Vam data takes the press itself (the top-left cell fits the columns).
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            int c = 0, x = 0;
            while (c + 1 < s->fixedColumns() && at.x() >= x + widths_[static_cast<std::size_t>(c)])
                x += widths_[static_cast<std::size_t>(c++)];
            const int r = std::clamp(at.y() / std::max(rowHeight_, 1), 0, s->fixedRows() - 1);
            pressFixed(c, r, static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            return true;
        }
        return Frame::eventFilter(watched, event);
    }

private:
    // The table's selection into the model (in the grid's columns and rows, the fixed ones
    // counted), so that Copy, Paste and Delete work on it.
    void takeSelection() {
        GridSource* s = source();
        if (syncing_ || !s) return;
        const QItemSelection sel = table_->selectionModel()->selection();
        int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
        for (const QItemSelectionRange& range : sel) {
            left = std::min(left, range.left());
            top = std::min(top, range.top());
            right = std::max(right, range.right());
            bottom = std::max(bottom, range.bottom());
        }
        if (right < 0) {
            const QModelIndex current = table_->currentIndex();
            if (!current.isValid()) return;
            left = right = current.column();
            top = bottom = current.row();
        }
        s->selection() = GridRect{left + s->fixedColumns(), top + s->fixedRows(), right + s->fixedColumns(),
                                  bottom + s->fixedRows()};
    }
    // The model's selection into the table; a table made anew scrolls to it.
    void giveSelection(bool scroll) {
        GridSource* s = source();
        const GridRect g = s->selection();
        const int fc = s->fixedColumns(), fr = s->fixedRows();
        const int columns = data_->columnCount(), rows = data_->rowCount();
        if (columns == 0 || rows == 0) return;
        const int l = std::clamp(g.left - fc, 0, columns - 1), t = std::clamp(g.top - fr, 0, rows - 1);
        const int r = std::clamp(g.right - fc, l, columns - 1), b = std::clamp(g.bottom - fr, t, rows - 1);
        syncing_ = true;
        const QModelIndex first = data_->index(t, l);
        table_->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        table_->selectionModel()->select(QItemSelection(first, data_->index(b, r)), QItemSelectionModel::ClearAndSelect);
        syncing_ = false;
        if (scroll) {
            table_->scrollTo(first, QAbstractItemView::PositionAtTop);
            table_->horizontalScrollBar()->setValue(table_->horizontalScrollMode() == QAbstractItemView::ScrollPerItem
                                                        ? l
                                                        : table_->horizontalHeader()->sectionPosition(l));
        }
    }
    void snapshotSoon() {
        QPointer<QWidget> s = this;
        QTimer::singleShot(0, this, [s] {
            if (s && s->isVisible()) snapshot(s);
        });
    }

    std::unique_ptr<GridSource> source_;
    GridView* table_ = nullptr;
    GridTable* data_ = nullptr;
    QAbstractButton* corner_ = nullptr;
    std::vector<int> widths_;
    int rowHeight_ = 20;
    bool syncing_ = false;
};

QSize FixedHeader::sizeHint() const {
    GridSource* s = frame_.source();
    if (!s) return QHeaderView::sizeHint();
    if (orientation() == Qt::Horizontal) return QSize(length(), s->fixedRows() * frame_.rowHeight());
    int w = 0;
    for (int c = 0; c < s->fixedColumns() && c < static_cast<int>(frame_.widths().size()); ++c)
        w += frame_.widths()[static_cast<std::size_t>(c)];
    return QSize(w, length());
}

void FixedHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    GridSource* s = frame_.source();
    if (!s) return;
    const QColor back = s->fixedBackground();
    if (orientation() == Qt::Horizontal) {
        const int c = logicalIndex + s->fixedColumns(), h = frame_.rowHeight();
        for (int r = 0; r < s->fixedRows(); ++r)
            paintfixed(painter, QRect(rect.x(), rect.y() + r * h, rect.width(), h), qs(trimmedtext(s->cell(c, r))),
                       s->fixedAlignment(c, r), back);
        return;
    }
    const int r = logicalIndex + s->fixedRows();
    int x = rect.x();
    for (int c = 0; c < s->fixedColumns() && c < static_cast<int>(frame_.widths().size()); ++c) {
        const int w = frame_.widths()[static_cast<std::size_t>(c)];
        paintfixed(painter, QRect(x, rect.y(), w, rect.height()), qs(trimmedtext(s->cell(c, r))), s->fixedAlignment(c, r),
                   back);
        x += w;
    }
}

void FixedHeader::mousePressEvent(QMouseEvent* e) {
    GridSource* s = frame_.source();
    if (s && s->editable()) {
        const QPoint at = e->position().toPoint();
        const int section = logicalIndexAt(at);
        if (section >= 0) {
            int c = 0, r = 0;
            if (orientation() == Qt::Horizontal) {
                c = section + s->fixedColumns();
                r = std::clamp(at.y() / std::max(frame_.rowHeight(), 1), 0, s->fixedRows() - 1);
            } else {
                r = section + s->fixedRows();
                int x = 0;
                while (c + 1 < s->fixedColumns() && at.x() >= x + frame_.widths()[static_cast<std::size_t>(c)])
                    x += frame_.widths()[static_cast<std::size_t>(c++)];
            }
            frame_.pressFixed(c, r, e->globalPosition().toPoint());
        }
    }
    QHeaderView::mousePressEvent(e);
}

}  // namespace

Frame* makegridframe(ViewWindow& w, Host& host) {
    if (auto* series = dynamic_cast<TMattyFm*>(&w)) return new GridFrame(w, std::make_unique<SeriesGridSource>(*series), host);
    if (auto* vam = dynamic_cast<TShowFm*>(&w)) return new GridFrame(w, std::make_unique<VamGridSource>(*vam), host);
    return nullptr;
}

}  // namespace gui

// The layout of a form dialog: its controls placed as the form's layout says (pages, group
// boxes, columns, rows, grids), and those it does not name below them.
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
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QPointer>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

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

// A label wider than this stands above its control, wrapped.
constexpr int longLabel = 48;

}  // namespace

// Looks the name up among fields, then check boxes, radio groups, lists and buttons, and stops at
// the first kind with a control of that name, taking the first such control of that kind. A hit
// also marks the control as placed, which is how rest() knows to leave it out.
bool FormDialog::Placer::find(const std::string& name, QWidget*& widget, QWidget*& label) {
    // Both are cleared first, so a miss leaves them null, and a hit on a kind without labels
    // leaves the label null.
    widget = label = nullptr;
    // The controls of one kind: the model's, which are placed, their widgets and labels.
    auto look = [&](const auto& controls, std::vector<bool>& placed, const auto& widgets,
                    const std::vector<QLabel*>* labels) {
        for (std::size_t i = 0; i < controls.size(); ++i)
            if (controls[i].name == name) {
                placed[i] = true;
                widget = widgets[i];
                // Only fields and radio groups pass a label list; check boxes, lists and buttons
                // come back with no separate label.
                if (labels) label = (*labels)[i];
                return true;
            }
        return false;
    };
    // Short-circuit evaluation: once one kind finds the name, the later kinds are not searched or
    // marked.
    return look(form.fields(), fieldPlaced, d.fieldWidgets_, &d.fieldLabels_) ||
           look(form.checks(), checkPlaced, d.checks_, nullptr) ||
           look(form.radios(), radioPlaced, d.radioWidgets_, &d.radioLabels_) ||
           look(form.lists(), listPlaced, d.lists_, nullptr) ||
           look(form.buttons(), buttonPlaced, d.buttons_, nullptr);
}

QLabel* FormDialog::Placer::text(const std::string& t, QWidget* parent) {
    auto* label = new QLabel(qs(t), parent);
    // The length is counted in bytes of the string, so a 61-byte caption wraps and a 60-byte one
    // stays on one line.
    label->setWordWrap(t.size() > 60);
    return label;
}

QLabel* FormDialog::Placer::picture(const std::string& name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(qs(name));
    // Any name other than "graph" gets the program icon at 64 by 64.
    if (name != "graph") {
        label->setPixmap(programicon().pixmap(64, 64));
        return label;
    }
    // A 96 by 64 white pixmap with a frame from (8,4) to (92,56); each series has seven points at
    // x = 12, 24, up to 84, inside the frame.
    QPixmap graph(96, 64);
    graph.fill(Qt::white);
    QPainter p(&graph);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(8, 4, 84, 52);
    // Fixed y values; since y grows downwards, both lines climb from left to right, the red one
    // drawn first and the blue one over it.
    const int first[] = {44, 38, 40, 30, 26, 18, 14}, second[] = {50, 46, 36, 38, 30, 28, 22};
    for (const auto& [values, colour] : {std::pair{first, QColor(255, 0, 0)}, std::pair{second, QColor(0, 0, 255)}}) {
        p.setPen(QPen(colour, 2));
        // Six segments join the seven points of a series.
        for (int k = 0; k + 1 < 7; ++k) p.drawLine(12 + 12 * k, values[k], 12 + 12 * (k + 1), values[k + 1]);
    }
    label->setPixmap(graph);
    return label;
}

QWidget* FormDialog::Placer::adopt(QWidget* w, QWidget* parent) {
    // A null widget passes through, so a missing label can be adopted without a check.
    if (w && w->parentWidget() != parent) w->setParent(parent);
    return w;
}

// Column 1 stretches, so the controls take the spare width and the labels in column 0 keep their
// own width.
QGridLayout* FormDialog::Placer::column(const std::vector<Form::Layout>& items, QWidget* parent) {
    auto* grid = new QGridLayout;
    int row = 0;
    for (const Form::Layout& item : items) addtocolumn(grid, row, item, parent);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(row, 1);  // the controls at the top, any room left below them
    return grid;
}

// A named control goes into one of four shapes: label above control, label beside control, a
// left-aligned button, or a control across both columns.
void FormDialog::Placer::addtocolumn(QGridLayout* grid, int& row, const Form::Layout& item, QWidget* parent) {
    using L = Form::Layout::Kind;
    if (item.kind == L::control) {
        QWidget *w = nullptr, *label = nullptr;
        if (!find(item.name, w, label)) return;
        adopt(w, parent);
        adopt(label, parent);
        auto* l = qobject_cast<QLabel*>(label);
        // Measured per line of the label: "Name" stands beside its field, while a label with a
        // 49-character line (over longLabel) goes above it, wrapped.
        int longest = 0;
        if (l)
            for (const QString& line : l->text().split(QLatin1Char('\n'))) longest = qMax(longest, static_cast<int>(line.size()));
        // A memo always has its label above it, both spanning the two columns, and that uses two
        // grid rows.
        if (l && (longest > longLabel || qobject_cast<QPlainTextEdit*>(w))) {
            l->setWordWrap(true);
            grid->addWidget(l, row++, 0, 1, 2);
            grid->addWidget(w, row++, 0, 1, 2);
        } else if (label) {
            grid->addWidget(label, row, 0);
            grid->addWidget(w, row++, 1);
        } else if (qobject_cast<QPushButton*>(w)) {
            grid->addWidget(w, row++, 0, 1, 2, Qt::AlignLeft);  // a button at its own width
        } else {
            grid->addWidget(w, row++, 0, 1, 2);
        }
        return;
    }
    // A row that begins with a text: the text where the labels stand, the rest beside it.
    if (item.kind == L::row && item.items.size() >= 2 && item.items[0].kind == L::text) {
        grid->addWidget(text(item.items[0].caption, parent), row, 0);
        // this-> is needed because the local int row hides the member function.
        grid->addLayout(this->row({item.items.begin() + 1, item.items.end()}, parent), row++, 1);
        return;
    }
    // Nested columns, rows and grids span both columns; any other kind, or a name find() misses,
    // adds nothing and does not use up a row.
    if (QLayout* l = sub(item, parent)) {
        grid->addLayout(l, row++, 0, 1, 2);
        return;
    }
    if (QWidget* w = widget(item, parent)) grid->addWidget(w, row++, 0, 1, 2);
}

// Each control follows its label; line edits get stretch 1 so they take the spare width, and the
// final stretch pushes the rest to the left.
QHBoxLayout* FormDialog::Placer::row(const std::vector<Form::Layout>& items, QWidget* parent) {
    auto* line = new QHBoxLayout;
    for (const Form::Layout& item : items) {
        if (item.kind == Form::Layout::Kind::control) {
            QWidget *w = nullptr, *label = nullptr;
            if (!find(item.name, w, label)) continue;
            if (label) line->addWidget(adopt(label, parent));
            line->addWidget(adopt(w, parent), qobject_cast<QLineEdit*>(w) ? 1 : 0);
        } else if (QLayout* l = sub(item, parent)) {
            line->addLayout(l);
        } else if (QWidget* w = widget(item, parent)) {
            line->addWidget(w);
        }
    }
    line->addStretch();
    return line;
}

// Cell k goes to row k / columns, column k % columns: with 3 columns, cell 7 is at row 2, column
// 1. A column count below 1 counts as 1. A cell whose name is not found still uses its position,
// leaving a gap.
QGridLayout* FormDialog::Placer::grid(const Form::Layout& g, QWidget* parent) {
    auto* out = new QGridLayout;
    out->setHorizontalSpacing(6);
    out->setVerticalSpacing(3);
    const int columns = qMax(1, g.columns);
    for (std::size_t k = 0; k < g.items.size(); ++k) {
        const Form::Layout& cell = g.items[k];
        const int r = static_cast<int>(k) / columns, c = static_cast<int>(k) % columns;
        if (cell.kind == Form::Layout::Kind::control) {
            QWidget *w = nullptr, *label = nullptr;
            if (!find(cell.name, w, label)) continue;
            // The label is not adopted or placed; it is hidden and marked with the inGrid property
            // instead.
            if (label) {
                label->setProperty("inGrid", true);
                label->hide();
            }
            out->addWidget(adopt(w, parent), r, c);
        } else if (QLayout* l = sub(cell, parent)) {
            out->addLayout(l, r, c);
        } else if (QWidget* w = widget(cell, parent)) {
            out->addWidget(w, r, c);
        }
    }
    return out;
}

QLayout* FormDialog::Placer::sub(const Form::Layout& item, QWidget* parent) {
    using L = Form::Layout::Kind;
    switch (item.kind) {
        case L::column: return column(item.items, parent);
        case L::row: return row(item.items, parent);
        case L::grid: return grid(item, parent);
        default: return nullptr;
    }
}

QWidget* FormDialog::Placer::widget(const Form::Layout& item, QWidget* parent) {
    using L = Form::Layout::Kind;
    switch (item.kind) {
        case L::text: return text(item.caption, parent);
        case L::picture: return picture(item.name, parent);
        case L::group: {
            auto* box = new QGroupBox(qs(item.caption), parent);
            // The fields placed while this box's column is built are the box's members, nested
            // groups' fields included; label fields do not count, and a box with no members is not
            // recorded in groups_.
            std::vector<bool> before = fieldPlaced;
            box->setLayout(column(item.items, box));
            // A group of fields shows while one of them does (a panel that goes with them).
            std::vector<std::size_t> members;
            for (std::size_t i = 0; i < fieldPlaced.size(); ++i)
                if (fieldPlaced[i] && !before[i] && form.fields()[i].kind != Form::Field::Kind::label)
                    members.push_back(i);
            if (!members.empty()) d.groups_.emplace_back(box, std::move(members));
            return box;
        }
        // Each page becomes a sheet holding its column with a stretch below it; the widgets take
        // the layout's names as object names.
        case L::pages: {
            auto* tabs = new QTabWidget(parent);
            tabs->setObjectName(qs(item.name));
            tabs->setUsesScrollButtons(false);  // every tab shown
            for (const Form::Layout& page : item.items) {
                auto* sheet = new QWidget(tabs);
                sheet->setObjectName(qs(page.name));
                auto* layout = new QVBoxLayout(sheet);
                layout->addLayout(column(page.items, sheet));
                layout->addStretch();
                tabs->addTab(sheet, qs(page.caption));
            }
            return tabs;
        }
        default: return nullptr;
    }
}

void FormDialog::Placer::rest(QVBoxLayout* outer, QWidget* parent) {
    // (Only layouts that hold something: an empty one would add its spacing.)
    auto add = [outer](QLayout* l) {
        if (l->count()) outer->addLayout(l);
        else delete l;
    };
    auto* fields = new QGridLayout;
    fields->setColumnStretch(1, 1);
    int row = 0;
    // Each field left over goes through addtocolumn as a control of its own name, so it follows
    // the same label rules, and find() marks it placed.
    for (std::size_t i = 0; i < fieldPlaced.size(); ++i)
        if (!fieldPlaced[i]) addtocolumn(fields, row, Form::Layout::control(form.fields()[i].name), parent);
    add(fields);
    auto* checkGrid = new QGridLayout;
    int n = 0;
    // n counts only the check boxes left over, two to a row: the third one goes to row 1, column
    // 0.
    for (std::size_t i = 0; i < checkPlaced.size(); ++i)
        if (!checkPlaced[i]) {
            checkGrid->addWidget(d.checks_[i], n / 2, n % 2);
            ++n;
        }
    add(checkGrid);
    auto* radioGrid = new QGridLayout;
    n = 0;
    // Three to a row; these are marked placed here instead of through find(). A drop-down list
    // keeps its caption to its left, and the list takes the spare width.
    for (std::size_t i = 0; i < radioPlaced.size(); ++i)
        if (!radioPlaced[i]) {
            radioPlaced[i] = true;
            if (QLabel* label = d.radioLabels_[i]) {
                auto* pair = new QHBoxLayout;
                pair->addWidget(label);
                pair->addWidget(d.radioWidgets_[i], 1);
                radioGrid->addLayout(pair, n / 3, n % 3);
            } else {
                radioGrid->addWidget(d.radioWidgets_[i], n / 3, n % 3);
            }
            ++n;
        }
    add(radioGrid);
    // Each list left over stands on its own line below everything else; buttons are not placed
    // here.
    for (std::size_t i = 0; i < listPlaced.size(); ++i)
        if (!listPlaced[i]) outer->addWidget(d.lists_[i]);
}

}  // namespace gui

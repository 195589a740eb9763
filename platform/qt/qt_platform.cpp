#include "platform/qt/qt_platform.h"

#include "platform/qt/keyboardback.h"
#include "platform/qt/qtext.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace platform {

int captionwidth(const QString& caption, const QFont& font) {
    QFont title = font;
    title.setBold(true);
    return QFontMetrics(title).horizontalAdvance(caption) + 130;
}

namespace {

// A box no narrower than its caption: a message box sizes itself from its own layout, which
// is made at least that wide.
void widenforcaption(QMessageBox& box) {
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(captionwidth(box.windowTitle(), box.font()) - 2 * grid->contentsMargins().left(), 0,
                                      QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace

void QtPlatform::appendResultsLine(const std::string& line) {
    if (results_) results_->append(line);
}

void QtPlatform::clearResults() {
    const FloatingPointGuard keep;
    if (results_) results_->clear();
}

void QtPlatform::releaseResults() {
    if (holds_ > 0) --holds_;
}

void QtPlatform::flushResults() {
    const FloatingPointGuard keep;
    if (results_) results_->flush();
}

bool QtPlatform::takeQueued(std::string& answer) {
    if (answerQueue().empty()) return false;
    answer = answerQueue().front();
    answerQueue().pop_front();
    return true;
}

int QtPlatform::pickChoice(const std::string& w, const std::vector<std::string>& choices) {
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const std::string& c = choices[i];
        if (!w.empty() && c.size() >= w.size() && strncasecmp(c.c_str(), w.c_str(), w.size()) == 0)
            return static_cast<int>(i);
    }
    char* end = nullptr;
    const long n = std::strtol(w.c_str(), &end, 10);
    if (!w.empty() && end && *end == 0 && n >= 1 && n <= static_cast<long>(choices.size()))
        return static_cast<int>(n - 1);
    return -1;
}

Answer QtPlatform::messageBox(const std::string& text, const std::string& caption, Buttons buttons) {
    const FloatingPointGuard keep;
    // Everything printed before the box is on the screen when it shows.
    flushResults();
    countShowing();
    std::string word;
    if (takeQueued(word)) {
        Answer a;
        return parseAnswer(word, buttons, a) ? a : defaultAnswer(buttons);
    }
    if (!showDialogs_) return defaultAnswer(buttons);
    QMessageBox box(parent_);
    box.setWindowFlags(dialogFrame);
    box.setWindowTitle(qs(caption));
    box.setText(qs(text));
    box.setIcon(buttons == Buttons::Ok ? QMessageBox::Information : QMessageBox::Question);
    QMessageBox::StandardButtons set;
    QMessageBox::StandardButton def = QMessageBox::Ok, esc = QMessageBox::Ok;
    switch (buttons) {
        case Buttons::Ok: set = QMessageBox::Ok; break;
        case Buttons::OkCancel: set = QMessageBox::Ok | QMessageBox::Cancel; esc = QMessageBox::Cancel; break;
        case Buttons::YesNo: set = QMessageBox::Yes | QMessageBox::No; def = QMessageBox::Yes; esc = QMessageBox::No; break;
        case Buttons::YesNoCancel:
            set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
            def = QMessageBox::Yes;
            esc = QMessageBox::Cancel;
            break;
    }
    box.setStandardButtons(set);
    box.setDefaultButton(def);
    box.setEscapeButton(esc);
    widenforcaption(box);
    // The box belongs to the main window; the window that asked for it (a grid, an editor)
    // takes the keyboard and the front back when it closes.
    const KeyboardBack back(parent_);
    switch (box.exec()) {
        case QMessageBox::Ok: return Answer::Ok;
        case QMessageBox::Cancel: return Answer::Cancel;
        case QMessageBox::Yes: return Answer::Yes;
        case QMessageBox::No: return Answer::No;
        default: break;
    }
    // Closed by the window's own close button: what Escape gives.
    switch (esc) {
        case QMessageBox::Cancel: return Answer::Cancel;
        case QMessageBox::No: return Answer::No;
        default: return Answer::Ok;
    }
}

int QtPlatform::choose(const std::string& text, const std::string& caption, const std::vector<std::string>& choices,
                       int defaultChoice) {
    const FloatingPointGuard keep;
    flushResults();
    countShowing();
    std::string word;
    if (takeQueued(word)) {
        const int i = pickChoice(word, choices);
        return i >= 0 ? i : defaultChoice;
    }
    if (!showDialogs_) return defaultChoice;
    // A dialog of one button a choice; closing it takes the default.
    QDialog dialog(parent_, dialogFrame);
    dialog.setWindowTitle(qs(caption));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(qs(text), &dialog));
    auto* row = new QDialogButtonBox(&dialog);
    int chosen = defaultChoice;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        QPushButton* b = row->addButton(qs(choices[i]), QDialogButtonBox::ActionRole);
        if (static_cast<int>(i) == defaultChoice) b->setDefault(true);
        QObject::connect(b, &QPushButton::clicked, &dialog, [&dialog, &chosen, i] {
            chosen = static_cast<int>(i);
            dialog.accept();
        });
    }
    layout->addWidget(row);
    dialog.setMinimumWidth(captionwidth(dialog.windowTitle(), dialog.font()));
    const KeyboardBack back(parent_);
    dialog.exec();
    return chosen;
}

bool QtPlatform::askText(const std::string& prompt, const std::string& caption, std::string& answer) {
    const FloatingPointGuard keep;
    flushResults();
    countShowing();
    if (takeQueued(answer)) return answer != "cancel";
    if (!showDialogs_) return false;
    QInputDialog dialog(parent_);
    dialog.setWindowTitle(qs(caption));
    dialog.setLabelText(qs(prompt));
    dialog.setTextValue(qs(answer));
    dialog.setMinimumWidth(captionwidth(dialog.windowTitle(), dialog.font()));
    const KeyboardBack back(parent_);
    if (dialog.exec() != QDialog::Accepted) return false;
    answer = dialog.textValue().toStdString();
    return true;
}

bool QtPlatform::consoleFormDialog(const std::string& text, std::string& answer) {
    const FloatingPointGuard keep;
    // The form as the console shows it, with a line for the answer; Cancel (or closing the
    // dialog) gives no answer, so the form takes its default.
    QDialog dialog(parent_, dialogFrame);
    const std::size_t end = text.find('\n');
    std::string title = text.substr(0, end);
    if (title.size() >= 2 && title.front() == '[' && title.back() == ']') title = title.substr(1, title.size() - 2);
    dialog.setWindowTitle(qs(title));
    auto* layout = new QVBoxLayout(&dialog);
    auto* view = new QPlainTextEdit(qs(text), &dialog);
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view->setMinimumSize(560, 260);
    layout->addWidget(view);
    auto* edit = new QLineEdit(&dialog);
    edit->setObjectName("answer");
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    edit->setFocus();
    const KeyboardBack back(parent_);
    if (dialog.exec() != QDialog::Accepted) return false;
    answer = edit->text().toStdString();
    return true;
}

bool QtPlatform::formAnswer(const std::string& formText, std::string& answer) {
    return formPrompt(formText, formText, answer);
}

bool QtPlatform::formPrompt(const std::string& full, const std::string&, std::string& answer) {
    flushResults();
    countShowing();
    if (takeQueued(answer)) return true;
    if (!showDialogs_) return false;
    return consoleFormDialog(full, answer);
}

bool QtPlatform::keyPrompt(const std::string& full, const std::string& shown, std::string& answer) {
    return formPrompt(full, shown, answer);
}

void QtPlatform::notice(const std::string& text) {
    countShowing();
    if (onNotice) {
        onNotice(text);
        return;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace platform

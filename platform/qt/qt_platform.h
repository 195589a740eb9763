// The windowed implementation of the platform: the results window is a widget of the main
// window, message boxes are message boxes, choices and text questions are dialogs, and a
// form's console text (a form with a component of its own) is a dialog with the text and a
// line for the answer. Queued answers (JEX_ANSWERS) are taken first, exactly as the console
// takes them, so a scripted run never waits. Where no person can answer (the offscreen
// platform of a batch run) a box with no queued answer takes its default, as the console
// does without a terminal.
#pragma once

#include <QtCore/qnamespace.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

#include <cfenv>

class QWidget;
class QString;
class QFont;

namespace platform {

// A dialog box's frame: its caption and its close box (no buttons to minimise or maximise it).
constexpr Qt::WindowFlags dialogFrame =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// The width a window needs to show its caption whole in its title bar (the caption in the
// title bar's bold font, beside the window's icon and buttons).
int captionwidth(const QString& caption, const QFont& font);

// The processor's floating-point flags are part of a command's result (an operation that
// overflowed or divided by zero says so after the command). The window system's own code
// (painting, layout, fonts) may raise them too: whatever runs the window inside a command
// keeps the flags as the command left them.
class FloatingPointGuard {
public:
    FloatingPointGuard() { std::fegetenv(&env_); }
    ~FloatingPointGuard() { std::fesetenv(&env_); }
    FloatingPointGuard(const FloatingPointGuard&) = delete;
    FloatingPointGuard& operator=(const FloatingPointGuard&) = delete;

private:
    std::fenv_t env_;
};

class QtPlatform final : public Platform {
public:
    // Where the results lines go: appended in blocks, shown when flushed.
    class Results {
    public:
        virtual ~Results() = default;
        virtual void append(const std::string& line) = 0;
        virtual void clear() = 0;
        virtual void flush() = 0;
    };

    explicit QtPlatform(Results* results = nullptr) : results_(results) {}
    void setResults(Results* results) { results_ = results; }

    // The window that boxes and dialogs belong to.
    void setDialogParent(QWidget* parent) { parent_ = parent; }
    QWidget* dialogParent() const { return parent_; }
    // False where nobody can answer (offscreen): boxes and dialogs take their defaults.
    void setShowDialogs(bool show) { showDialogs_ = show; }
    bool showDialogs() const { return showDialogs_; }
    // What a notice does (the "::" listings, the print spool's lines); by default standard
    // error, as the console shows them.
    std::function<void(const std::string&)> onNotice;

    void appendResultsLine(const std::string& line) override;
    void clearResults() override;
    void holdResults() override { ++holds_; }
    void releaseResults() override;
    Answer messageBox(const std::string& text, const std::string& caption, Buttons buttons) override;
    int choose(const std::string& text, const std::string& caption, const std::vector<std::string>& choices,
               int defaultChoice) override;
    bool askText(const std::string& prompt, const std::string& caption, std::string& answer) override;
    bool formAnswer(const std::string& formText, std::string& answer) override;
    bool formPrompt(const std::string& full, const std::string& shown, std::string& answer) override;
    bool keyPrompt(const std::string& full, const std::string& shown, std::string& answer) override;
    void notice(const std::string& text) override;
    bool interactive() override { return showDialogs_; }

    // The choice that a typed or queued word names: a prefix of a choice's caption (any letter
    // case) or its number from 1; -1 when it names none.
    static int pickChoice(const std::string& word, const std::vector<std::string>& choices);

private:
    bool takeQueued(std::string& answer);
    bool consoleFormDialog(const std::string& text, std::string& answer);
    void flushResults();

    Results* results_;
    QWidget* parent_ = nullptr;
    bool showDialogs_ = true;
    int holds_ = 0;
};

}  // namespace platform

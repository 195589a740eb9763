// The platform layer: what the windowed program got from the window system, replaced by a
// small interface with a console implementation (the terminal) and a scripted one (tests).
// The core never talks to the terminal, the window system or the OS clock directly.
#pragma once

#include <cfenv>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace platform {

// Buttons of a message box.
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };

// Answers of a message box or dialog.
enum class Answer { Ok, Cancel, Yes, No };

class Platform {
public:
    virtual ~Platform() = default;

    // The results window: one completed line (line breaks inside it show as further lines).
    virtual void appendResultsLine(const std::string& line) = 0;
    // Empty the results window.
    virtual void clearResults() = 0;
    // While a hold is on, the lines appended may reach the screen or file together when the
    // last hold ends (one write instead of one a line). Nothing is reordered or dropped, and
    // a box or dialog still shows everything appended before it first.
    virtual void holdResults() {}
    virtual void releaseResults() {}

    // A modal message box. The default answer is what a batch run takes.
    virtual Answer messageBox(const std::string& text, const std::string& caption,
                              Buttons buttons) = 0;

    // A dialog with named choices (the step dialog, for instance). Returns the index of the
    // chosen entry; `defaultChoice` is what a batch run takes.
    virtual int choose(const std::string& text, const std::string& caption,
                       const std::vector<std::string>& choices, int defaultChoice) = 0;

    // A line of text asked of the user (an input box); false when cancelled.
    virtual bool askText(const std::string& prompt, const std::string& caption,
                         std::string& answer) = 0;

    // A form shown for an answer: its console text is shown (never in the results), then
    // the next answer is taken (queued answers first, then the user's). False when there is
    // none: the form takes its default.
    virtual bool formAnswer(const std::string& formText, std::string& answer);
    // A form's prompt through a FormPrompt: `shown` is what the console prints (the whole
    // form, or only what changed since the form's last prompt, and a note); `full` is the
    // whole form. By default the answer is taken as formAnswer takes it for the whole form.
    virtual bool formPrompt(const std::string& full, const std::string& shown, std::string& answer) {
        (void)shown;
        return formAnswer(full, answer);
    }
    // An answer of a window that acts on keys (the editor): as formPrompt, but at a terminal
    // a function key or a Ctrl key is taken at once as the key's name ("F9", "Ctrl+S").
    virtual bool keyPrompt(const std::string& full, const std::string& shown, std::string& answer) {
        return formPrompt(full, shown, answer);
    }
    // A notice that is no part of the results (the print spool's "[Print: ...]" lines).
    virtual void notice(const std::string& text);
    // True when an answer is queued for the next box, dialog or form.
    virtual bool answerQueued();
    // True when a person is there to answer (standard input is a terminal).
    virtual bool interactive();
};

// The active implementation (the console one until another is installed).
Platform& current();
void install(Platform* p);  // null puts the console implementation back

// Holds the results window of the active implementation for the lifetime of the object:
// for a command whose lines are all printed within moments of each other.
class ResultsHold {
public:
    ResultsHold() : held_(current()) { held_.holdResults(); }
    ~ResultsHold() { held_.releaseResults(); }
    ResultsHold(const ResultsHold&) = delete;
    ResultsHold& operator=(const ResultsHold&) = delete;

private:
    Platform& held_;
};

// Sends out the lines held so far when no more than one hold is open (a progress line of a
// long command that holds the rest); an outer hold keeps them.
void sendHeldResults();

// The prompts of one showing of a form. The first prompt shows the whole form; a later one
// shows only the caption line and the lines that changed (nothing when none did), unless
// anything else was shown on the console since the form's last prompt (a box, another form, a
// notice) or the form lost lines: then the whole form again. A note (a refusal, say) follows
// what is shown.
class FormPrompt {
public:
    bool ask(const std::string& formText, std::string& answer, const std::string& note = "");
    // The same for a window that acts on keys (Platform::keyPrompt).
    bool askKeys(const std::string& formText, std::string& answer, const std::string& note = "");
    // What the next prompt shows of this text (without a note).
    std::string changes(const std::string& formText) const;

private:
    bool prompt(const std::string& formText, std::string& answer, const std::string& note, bool keys);
    std::string last_;
    std::uint64_t mark_ = 0;
    bool shown_ = false;
};

// Showings on the console's standard error: every box, dialog, form prompt and notice counts
// one (FormPrompt reprints a whole form after anything else was shown).
std::uint64_t showings();
void countShowing();

// The name of a key a terminal sends: a function key's escape sequence ("\x1b[20~" is
// "F9"; xterm, VT220 and Linux console forms, with or without modifiers) or a control
// character of a Ctrl key ("\x13" is "Ctrl+S"); empty when the bytes are none of these.
std::string keyname(const std::string& bytes);

// The Escape key: set asynchronously (Ctrl-C on the console), read and cleared by the poll.
bool escapePressed();
void pressEscape();
void clearEscape();
// A windowed front end lets its window breathe while a command runs: the poll, when set, is
// called by escapePressed before the flag is read (it may repaint and take the Escape key).
// Null (the console's case) calls nothing.
void setEscapePoll(void (*poll)());
// Whether a poll is set (escapePressed then runs code of the front end's).
bool escapePolled();

// Floating-point status flags of the processor (never traps).
void maskFloatingPointExceptions();
// The flags standing (the FE_ bits), as std::fetestexcept(FE_ALL_EXCEPT) gives them: on x86-64
// the x87 status word and MXCSR read in line, without the call into the C library (a search
// that tests the flags at every one of its evaluations spends a tenth of its time in it).
inline int floatingPointStatus() {
#if defined(__x86_64__)
    unsigned short x87;
    unsigned int sse;
    // (The memory clobber keeps the stores of the computation before it on their side.)
    __asm__ volatile("fnstsw %0" : "=a"(x87) : : "memory");
    __asm__ volatile("stmxcsr %0" : "=m"(sse) : : "memory");
    return static_cast<int>((x87 | sse) & FE_ALL_EXCEPT);
#else
    return std::fetestexcept(FE_ALL_EXCEPT);
#endif
}
// Divide by zero, overflow or invalid since the last clear.
inline bool floatingPointFault() { return (floatingPointStatus() & (FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID)) != 0; }
void clearFloatingPointStatus();
// The flags of the vector unit's status register alone (MXCSR, on x86-64 about half the cost
// of floatingPointStatus), for code that computes in float and double only: only an x87
// instruction (long double) changes the other one. Elsewhere floatingPointStatus.
inline int vectorFloatingPointStatus() {
#if defined(__x86_64__)
    unsigned int status;
    __asm__ volatile("stmxcsr %0" : "=m"(status) : : "memory");
    return static_cast<int>(status & FE_ALL_EXCEPT);
#else
    return floatingPointStatus();
#endif
}
// floatingPointFault for the same code, from that register alone.
inline bool vectorFloatingPointFault() {
    return (vectorFloatingPointStatus() & (FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID)) != 0;
}

// Clock.
double secondsNow();           // wall-clock seconds since the epoch, with fractions
double coarseSecondsNow();     // the same to the system's tick (a few milliseconds), cheaper
std::int64_t unixTimeNow();    // whole seconds since the epoch

// Answers queued for message boxes and dialogs, taken before asking anybody. Filled from
// JEX_ANSWERS (comma-separated: ok, cancel, yes, no, or a choice's name/number).
std::deque<std::string>& answerQueue();
void loadAnswerQueueFromEnvironment();

// Map an answer word to the answer of a box with these buttons; false if it does not fit.
// Any line closes a box that has only OK; an empty line is the default answer.
bool parseAnswer(const std::string& word, Buttons buttons, Answer& out);
Answer defaultAnswer(Buttons buttons);
// The prompt of a box at the terminal: its answers and what Enter gives
// ("[OK/cancel] (Enter = OK) ").
std::string boxPrompt(Buttons buttons);
// The prompt of a dialog with named choices ("1) Go on  2) Stop (Enter = 1): ").
std::string choicePrompt(const std::vector<std::string>& choices, int defaultChoice);
// What the terminal shows for a line that fits no answer, before the prompt again.
std::string refusal(const std::string& line);

}  // namespace platform

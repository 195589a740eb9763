/*
 * Implements the Form model's builders, lookups, console form and its hand-off to windowed front
 * ends. Builders append controls to deques, so the references they return stay valid as more are
 * added, and lookups scan by name. showModal first offers the form to formRenderer; failing that
 * it loops, printing consoleText and howToAnswer and passing each reply to answer, until open_ is
 * cleared. Every way of closing ends in close, which clears open_, tells formWindowHost and runs
 * onClose. filedialog follows the same pattern: its renderer first, then a console form of its
 * own.
 */
#include "forms/form.h"

#include <cstdlib>
#include <strings.h>

#include <vector>

#include "platform/platform.h"

// A lone '&' is dropped and "&&" becomes one '&': "Save &As" gives "Save As", and "R&&D" gives
// "R&D" because the second '&' is skipped by the ++i below. A trailing '&' is kept.
std::string plaincaption(const std::string& caption) {
    std::string out;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size() && caption[i + 1] != '&') continue;
        out += caption[i];
        if (caption[i] == '&') ++i;
    }
    return out;
}

// Comparing sizes first lets strncasecmp cover both whole strings: "Leave" matches "leave" but not
// "Leaves".
bool samewords(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

namespace {

// A button's caption on the console.
const std::string& consolecaption(const Form::Button& b) {
    // An empty consoleCaption means the console uses the window's caption.
    return b.consoleCaption.empty() ? b.caption : b.consoleCaption;
}

// An item of a list as the console shows it: its number from 1, two blanks, the item.
std::string listcaption(const Form::List& l, std::size_t i) { return std::to_string(i + 1) + "  " + l.items[i]; }

}  // namespace

// Names are not checked for duplicates; a later field of the same name can never be found, because
// lookups return the first match.
Form::Field& Form::field(const std::string& name, const std::string& label, const std::string& text) {
    Field f;
    f.name = name;
    f.label = label;
    f.text = text;
    fields_.push_back(std::move(f));
    return fields_.back();
}

// Disabled, so answer refuses "name=text" for it and howToAnswer does not count it as an
// answerable field.
Form::Field& Form::label(const std::string& name, const std::string& text) {
    Field& f = field(name, "", text);
    f.kind = Field::Kind::label;
    f.enabled = false;
    return f;
}

Form::Check& Form::check(const std::string& name, const std::string& caption, bool checked) {
    Check c;
    c.name = name;
    c.caption = caption;
    c.checked = checked;
    checks_.push_back(std::move(c));
    return checks_.back();
}

Form::Radio& Form::radio(const std::string& name, const std::string& caption,
                         std::vector<std::string> items) {
    Radio r;
    r.name = name;
    r.caption = caption;
    r.items = std::move(items);
    radios_.push_back(std::move(r));
    return radios_.back();
}

Form::Button& Form::button(const std::string& name, const std::string& caption) {
    Button b;
    b.name = name;
    b.caption = caption;
    buttons_.push_back(std::move(b));
    return buttons_.back();
}

Form::List& Form::list(const std::string& name, std::vector<std::string> items) {
    List l;
    l.name = name;
    l.items = std::move(items);
    lists_.push_back(std::move(l));
    return lists_.back();
}

// Shared by the factories below; each passes only the parts its kind uses, and only grid sets
// columns.
Form::Layout Form::Layout::make(Kind kind, std::string name, std::string caption, int columns,
                                std::vector<Layout> items) {
    Layout l;
    l.kind = kind;
    l.name = std::move(name);
    l.caption = std::move(caption);
    l.columns = columns;
    l.items = std::move(items);
    return l;
}

Form::Layout Form::Layout::control(std::string name) { return make(Kind::control, std::move(name), "", 0, {}); }
Form::Layout Form::Layout::text(std::string text) { return make(Kind::text, "", std::move(text), 0, {}); }
Form::Layout Form::Layout::picture(std::string name) { return make(Kind::picture, std::move(name), "", 0, {}); }
Form::Layout Form::Layout::column(std::vector<Layout> items) { return make(Kind::column, "", "", 0, std::move(items)); }
Form::Layout Form::Layout::row(std::vector<Layout> items) { return make(Kind::row, "", "", 0, std::move(items)); }
Form::Layout Form::Layout::grid(int columns, std::vector<Layout> cells) {
    return make(Kind::grid, "", "", columns, std::move(cells));
}
Form::Layout Form::Layout::group(std::string caption, std::vector<Layout> items) {
    return make(Kind::group, "", std::move(caption), 0, std::move(items));
}
Form::Layout Form::Layout::pages(std::string name, std::vector<Layout> pages) {
    return make(Kind::pages, std::move(name), "", 0, std::move(pages));
}
Form::Layout Form::Layout::page(std::string name, std::string caption, std::vector<Layout> items) {
    return make(Kind::page, std::move(name), std::move(caption), 0, std::move(items));
}

namespace {

// The control of that name among those of one kind; null when there is none.
template <class Control>
Control* named(std::deque<Control>& controls, const std::string& name) {
    // A linear scan returning the first control of that name.
    for (Control& c : controls)
        if (c.name == name) return &c;
    return nullptr;
}

}  // namespace

Form::Radio* Form::findRadio(const std::string& name) { return named(radios_, name); }
Form::Field* Form::findField(const std::string& name) { return named(fields_, name); }
Form::Button* Form::findButton(const std::string& name) { return named(buttons_, name); }
Form::Check* Form::findCheck(const std::string& name) { return named(checks_, name); }

// An unknown name is ignored. onChange runs even when the text is unchanged, and console answers
// also pass through here, so they fire the same handler.
void Form::setText(const std::string& name, const std::string& text) {
    Field* f = findField(name);
    if (!f) return;
    f->text = text;
    if (f->onChange) f->onChange();
}

// A missing field reads as an empty string, which cannot be told apart from an empty text.
std::string Form::text(const std::string& name) {
    Field* f = findField(name);
    return f ? f->text : std::string();
}

// One flag per kind of answer the console takes. Lists count as buttons because their items are
// chosen the same way. For a form with one field and an OK default button the result is "  Answer:
// name=text for a field; the caption of a button; Enter = OK\n".
std::string Form::howToAnswer(bool modeless) const {
    bool fields = false, boxes = false, items = false, buttons = false;
    for (const Field& f : fields_) fields = fields || (f.visible && f.enabled && f.inConsole);
    for (const Check& c : checks_) boxes = boxes || c.enabled;
    for (const Radio& r : radios_) items = items || !r.items.empty();
    const Button* enter = nullptr;
    for (const List& l : lists_) buttons = buttons || !l.items.empty();
    for (const Button& b : buttons_) {
        if (!b.inConsole) continue;
        buttons = buttons || b.enabled;
        // The loop keeps overwriting, so Enter is described by the last enabled console default
        // button; window-only buttons are skipped.
        if (b.enabled && b.isDefault) enter = &b;
    }
    if (!enter)
        for (const Button& b : buttons_)
            if (b.inConsole && b.enabled && b.isCancel) enter = &b;
    std::vector<std::string> parts;
    if (fields) parts.push_back("name=text for a field");
    std::vector<std::string> kinds;
    if (buttons) kinds.push_back("button");
    if (boxes) kinds.push_back("box");
    if (items) {
        // The example group name comes from the first radio group.
        const Radio& r = radios_.front();
        const std::string group = r.caption.empty() ? r.name : plaincaption(r.caption);
        kinds.push_back("item (or " + group + "=number from 0)");
    }
    if (!kinds.empty()) {
        std::string which = kinds[0];
        // Joins with commas and puts "or" before the last: {button, box, item} gives "button, box
        // or item (...)".
        for (std::size_t i = 1; i < kinds.size(); ++i) which += (i + 1 == kinds.size() ? " or " : ", ") + kinds[i];
        parts.push_back("the caption of a " + which);
    }
    if (enter) parts.push_back("Enter = " + plaincaption(consolecaption(*enter)));
    if (modeless) parts.push_back(enter ? "Leave keeps it open" : "Enter or Leave keeps it open");
    // With nothing to say the form ends without a how-to line.
    if (parts.empty()) return "";
    std::string out = "  Answer: " + parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i) out += "; " + parts[i];
    return out + "\n";
}

// Order: caption, visible console fields, check boxes (disabled ones marked), radio groups, then
// one line of list items and enabled console buttons. Disabled buttons are left out altogether.
std::string Form::consoleText() const {
    std::string out = "[" + caption_ + "]\n";
    for (const Field& f : fields_)
        if (!f.visible || !f.inConsole) continue;
        else if (f.kind == Field::Kind::label) out += "  " + f.text + "\n";
        else out += "  " + f.name + " = " + f.text + (f.enabled ? "" : "  (disabled)") + "\n";
    for (const Check& c : checks_)
        out += std::string("  [") + (c.checked ? "x" : " ") + "] " + plaincaption(c.caption) +
               (c.enabled ? "" : "  (disabled)") + "\n";
    for (const Radio& r : radios_) {
        out += "  " + plaincaption(r.caption) + ":";
        for (std::size_t i = 0; i < r.items.size(); ++i)
            out += std::string(" (") + (static_cast<int>(i) == r.index ? "*" : " ") + ") " + plaincaption(r.items[i]);
        out += "\n";
    }
    std::string buttons;
    for (const List& l : lists_)
        for (std::size_t i = 0; i < l.items.size(); ++i) buttons += " <" + listcaption(l, i) + ">";
    for (const Button& b : buttons_)
        if (b.enabled && b.inConsole) buttons += " <" + plaincaption(consolecaption(b)) + ">";
    // Each entry already begins with " <", so the line starts with two blanks, like the other
    // lines.
    if (!buttons.empty()) out += " " + buttons + "\n";
    return out;
}

namespace {

// "name=text", also written as the form shows it ("name = text"): the name without the
// blanks before '=', the text without the one blank after it.
bool splitanswer(const std::string& word, std::string& name, std::string& value) {
    // Splits at the first '='. "file name = a.txt" gives "file name" and "a.txt". "x= y" gives "x"
    // and " y": the blank after '=' is dropped only when blanks came before it.
    const std::size_t eq = word.find('=');
    if (eq == std::string::npos) return false;
    name = word.substr(0, eq);
    value = word.substr(eq + 1);
    const bool spaced = !name.empty() && name.back() == ' ';
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (spaced && !value.empty() && value[0] == ' ') value.erase(0, 1);
    return true;
}

}  // namespace

// The first enabled default button wins. A button without onClick closes the form.
bool Form::pressdefault() {
    for (Button& b : buttons_)
        if (b.enabled && b.isDefault) {
            if (b.onClick) b.onClick();
            else close();
            return true;
        }
    return false;
}

bool Form::presscancel() {
    for (Button& b : buttons_)
        if (b.enabled && b.isCancel) {
            if (b.onClick) b.onClick();
            else close();
            return true;
        }
    return false;
}

// The order of the checks decides clashes. A field name beats a radio group of the same name, and
// a word containing '=' never reaches lists, buttons or check boxes.
bool Form::answer(const std::string& word) {
    // Enter presses the default button.
    if (word.empty()) return pressdefault();
    std::string name, value;
    if (splitanswer(word, name, value)) {
        if (Field* f = findField(name)) {
            // A named but disabled or window-only field refuses the answer instead of falling
            // through to radio groups.
            if (!f->enabled || !f->inConsole) return false;
            setText(name, value);
            return true;
        }
        for (Radio& r : radios_)
            if (r.name == name || (!r.caption.empty() && samewords(name, plaincaption(r.caption)))) {
                if (!r.enabled) return false;
                char* end = nullptr;
                // Base 10 with the whole value consumed: "2" is taken, but "2x" and "" fall
                // through to the caption match. -1 is allowed and clears the choice.
                long i = std::strtol(value.c_str(), &end, 10);
                if (!value.empty() && !*end && i >= -1 && i < static_cast<long>(r.items.size())) {
                    r.index = static_cast<int>(i);
                    if (r.onClick) r.onClick();
                    return true;
                }
                // An item named by its caption.
                for (std::size_t k = 0; k < r.items.size(); ++k)
                    if (samewords(value, plaincaption(r.items[k]))) {
                        r.index = static_cast<int>(k);
                        if (r.onClick) r.onClick();
                        return true;
                    }
                return false;
            }
        return false;
    }
    for (List& l : lists_)
        for (std::size_t i = 0; i < l.items.size(); ++i)
            if (word == std::to_string(i + 1) || samewords(word, listcaption(l, i))) {
                l.index = static_cast<int>(i);
                if (l.onChoose) l.onChoose();
                return true;
            }
    // Matched by console caption, window caption or component name. Buttons with inConsole false
    // cannot be pressed from the console.
    for (Button& b : buttons_)
        if (b.enabled && b.inConsole &&
            (samewords(word, plaincaption(consolecaption(b))) || samewords(word, plaincaption(b.caption)) ||
             word == b.name)) {
            if (b.onClick) b.onClick();
            else close();
            return true;
        }
    // Each matching answer toggles the box, so repeating it undoes it.
    for (Check& c : checks_)
        if (c.enabled && (samewords(word, plaincaption(c.caption)) || word == c.name)) {
            c.checked = !c.checked;
            if (c.onClick) c.onClick();
            return true;
        }
    // A bare item caption picks from the first enabled group that has it; the r.enabled test skips
    // disabled groups.
    for (Radio& r : radios_)
        for (std::size_t i = 0; i < r.items.size() && r.enabled; ++i)
            if (samewords(word, plaincaption(r.items[i]))) {
                r.index = static_cast<int>(i);
                if (r.onClick) r.onClick();
                return true;
            }
    return false;
}

std::string Form::refusalnote(const std::string& word, bool modeless) const {
    // substr(1) drops one of the how-to line's two leading blanks, so it follows the sentence with
    // a single blank.
    return "  Not an answer of this form: \"" + word + "\"." + howToAnswer(modeless).substr(1);
}

FormWindowHost* formWindowHost = nullptr;

// Lets the host cut its window off before the form's memory goes away.
Form::~Form() {
    if (formWindowHost) formWindowHost->gone(*this);
}

// open_ is cleared before onClose runs, so the handler sees the form as closed.
void Form::close() {
    open_ = false;
    if (formWindowHost) formWindowHost->closed(*this);
    if (onClose) onClose();
}

// A Cancel handler may leave the form open, and a form may have no Cancel button; in either case
// it is closed here.
void Form::closeBox() {
    presscancel();
    if (open_) close();
}

void Form::abandon() {
    presscancel();
    if (open_) close();
}

bool Form::windowShown() const { return formWindowHost && formWindowHost->shown(*this); }

void Form::bringForward() {
    if (formWindowHost) formWindowHost->raise(*this);
}

// Needs the host as well as the renderer, because the window outlives this call. On failure open_
// is restored, but activate has already run.
bool Form::showWindow() {
    if (!formRenderer || !formWindowHost) return false;
    const bool wasOpen = open_;
    open_ = true;
    activate();
    if (formRenderer(*this, true)) return true;
    open_ = wasOpen;
    return false;
}

// No host is needed: the renderer shows the dialog until it closes.
bool Form::showDialogWindow() {
    if (!formRenderer) return false;
    const bool wasOpen = open_;
    open_ = true;
    activate();
    if (formRenderer(*this, false)) return true;
    open_ = wasOpen;
    return false;
}

bool (*formRenderer)(Form& form, bool modeless) = nullptr;
int (*fileDialogRenderer)(const std::string& title, const std::string& defaultName, std::string& name, bool save,
                          const std::vector<FileFilter>& filters) = nullptr;
bool (*formHelpRenderer)(Form& form, const std::string& caption, const std::string& text) = nullptr;

// A renderer that declines falls back to a platform notice, never the results.
void Form::showHelp(const std::string& text) {
    const std::string caption = "Help: " + plaincaption(caption_);
    if (formHelpRenderer && formHelpRenderer(*this, caption, text)) return;
    // On the console each line of the text indented as a form's lines are, and broken at
    // blanks to fit 78 columns (a window's box wraps its lines itself).
    constexpr std::size_t width = 78 - 2;
    std::string shown = "[" + caption + "]";
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // An all-blank line counts as having no indent.
        const std::size_t indent = line.find_first_not_of(' ') == std::string::npos ? 0 : line.find_first_not_of(' ');
        while (line.size() > width) {
            const std::size_t blank = line.rfind(' ', width);
            const std::size_t next = blank == std::string::npos ? blank : line.find_first_not_of(' ', blank);
            // Stops breaking when the last blank within the width lies inside the indent, or when
            // only blanks follow it; the rest is shown as one long line.
            if (blank <= indent || next == std::string::npos) break;
            shown += "\n  " + line.substr(0, blank);
            // Continuation lines keep the original line's indent.
            line = std::string(indent, ' ') + line.substr(next);
        }
        shown += "\n  " + line;
        // A trailing '\n' ends the loop without adding an empty line.
        start = end + 1;
    }
    platform::current().notice(shown);
}

// unanswered_ is reset for each showing, so unanswered reports only this run.
void Form::showModal(bool modeless) {
    open_ = true;
    unanswered_ = false;
    activate();
    if (formRenderer && formRenderer(*this, modeless)) return;
    platform::FormPrompt prompt;
    std::string note;
    while (open_) {
        std::string word;
        // When the prompt gets no answer, the last enabled default button is pressed, else the
        // last enabled Cancel button.
        if (!prompt.ask(consoleText() + howToAnswer(modeless), word, note)) {
            unanswered_ = true;
            if (modeless) return;  // Leave: the window stays open
            Button* chosen = nullptr;
            for (Button& b : buttons_)
                if (b.enabled && b.isDefault) chosen = &b;
            if (!chosen)
                for (Button& b : buttons_)
                    if (b.enabled && b.isCancel) chosen = &b;
            // Only onClick runs here; a button without one is handled by the close below.
            if (chosen && chosen->onClick) chosen->onClick();
            // A default that leaves the form open (or none at all) closes it as Cancel would.
            if (open_) close();
            return;
        }
        // Cleared so a refusal note shows only with the prompt right after the refused answer.
        note.clear();
        // Checked before answer, so on a modeless form the word "Leave" always leaves and never
        // reaches a control captioned Leave.
        if (modeless && samewords(word, "Leave")) return;
        if (answer(word)) continue;
        // answer fails on an empty word only when no enabled default button exists.
        if (word.empty()) {
            // Enter without a default button: a window stays open (Leave), a dialog takes
            // its Cancel button.
            if (modeless) return;
            if (presscancel()) continue;
        }
        // Shown with the next prompt, together with the form again.
        note = refusalnote(word, modeless);
    }
}

// Open kind, no filters.
bool filedialog(const std::string& title, const std::string& defaultName, std::string& name) {
    return filedialog(title, defaultName, name, FileDialogKind::open);
}

// No filters: the renderer lists every file.
bool filedialog(const std::string& title, const std::string& defaultName, std::string& name, FileDialogKind kind) {
    return filedialog(title, defaultName, name, kind, {});
}

// A renderer result of 1 means a name was chosen and 0 means cancelled; -1 falls through to the
// console form below. The console text is built once and always shows defaultName.
bool filedialog(const std::string& title, const std::string& defaultName, std::string& name, FileDialogKind kind,
                const std::vector<FileFilter>& filters) {
    if (fileDialogRenderer) {
        const int chosen = fileDialogRenderer(title, defaultName, name, kind == FileDialogKind::save, filters);
        if (chosen >= 0) return chosen == 1;
    }
    const std::string button = kind == FileDialogKind::save ? "Save" : "Open";
    const std::string text = "[" + title + "]\n  file name = " + defaultName + "\n  <" + button +
                             "> <Cancel>\n  Answer: file name=text, or the name alone; " + button +
                             " or Cancel; Enter = " + button + "\n";
    platform::FormPrompt prompt;
    std::string note;
    for (;;) {
        std::string answer;
        // No answer means cancelled.
        if (!prompt.ask(text, answer, note)) return false;
        std::string key, value;
        // Bare words Cancel, OK, Open or the button's caption are taken as those answers and never
        // as a file name; such a name must be given as "file name=...".
        if (samewords(answer, "Cancel")) return false;
        // OK, and Open in a save dialog (as answers written for it before it read Save), take
        // the name shown too.
        if (answer.empty() || samewords(answer, button) || samewords(answer, "OK") || samewords(answer, "Open")) {
            name = defaultName;
            return true;
        }
        if (splitanswer(answer, key, value)) {
            if (samewords(key, "file name") || samewords(key, "name")) {
                name = value;
                return true;
            }
            // A key other than "file name" or "name" is refused and asked again.
            note = "  Not an answer of this dialog: \"" + answer + "\". Answer: file name=text, or the name alone.";
            continue;
        }
        name = answer;
        return true;
    }
}

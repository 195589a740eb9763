// A dialog as a model: its caption, edit fields (also colour fields, drop-down lists, list
// boxes, memos), check boxes, radio groups, lists of items to choose and buttons, what each
// does, and where a window puts them (tab pages, group boxes, rows and grids). Shown modally, it prints its console form through the platform (never into
// the results), ending in a line that says how to answer it, and takes answers until a
// button closes it: a button's caption without '&' or its component name (a check box
// toggles the same way, a radio item is chosen by its caption), or "name=text" for an edit
// field or a radio group (by its caption or name, with an item number from 0). Enter presses
// the default button. After an answer only what changed is shown again; an answer that names
// nothing of the form is refused with the line that says how. With no answer the default
// button is pressed, else Cancel; a modeless window takes "Leave".
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

class Form {
public:
    struct Field {
        // The control a window draws for it. The console shows and takes every kind as
        // "name = text".
        enum class Kind {
            edit,
            label,     // its text alone is shown, and it takes no answer
            colour,    // the text a colour value (red + 256 green + 65536 blue); a click runs the colour dialog
            dropDown,  // a drop-down list of `items`, the text the item chosen
            listBox,   // a list box of `items` (one chosen, it scrolls), the text the item chosen
            memo,      // lines of text, with scroll bars
        };
        std::string name, label, text;
        bool visible = true;
        bool enabled = true;  // a disabled field shows its text and takes no answer
        std::function<void()> onChange;
        Kind kind = Kind::edit;
        std::vector<std::string> items;  // a drop-down list's or list box's items
        bool inConsole = true;           // false: only the window shows it
        int chars = 0;                   // a window's box about this many characters wide (0: the usual)
        int colour = -1;                 // a label's text colour (red + 256 green + 65536 blue; -1: the usual);
                                         // the console ignores it
    };
    struct Check {
        std::string name, caption;
        bool checked = false;
        bool enabled = true;  // a disabled check box shows its mark and takes no answer
        std::function<void()> onClick;
    };
    struct Radio {
        std::string name, caption;
        std::vector<std::string> items;
        int index = -1;
        std::function<void()> onClick;
        // A window draws the items as radio buttons in a group box, or as a drop-down list
        // (the console shows both alike).
        bool dropDown = false;
        bool enabled = true;
    };
    struct Button {
        std::string name, caption;
        bool enabled = true;
        bool isDefault = false;
        bool isCancel = false;
        std::function<void()> onClick;
        bool inConsole = true;       // false: only the window shows it
        bool inWindow = true;        // false: only the console shows it
        std::string consoleCaption;  // the console's caption when it is another
        std::string icon;            // a window's picture beside the caption (the desktop theme's name)
    };
    // A list whose items are chosen: a window's list box (one selected, it scrolls; a double
    // click chooses), on the console the items numbered from 1 before the buttons, chosen by
    // the number or the whole caption as a button is.
    struct List {
        std::string name;
        std::vector<std::string> items;
        int index = -1;                 // the selected item
        std::function<void()> onChoose; // an item chosen (index set)
    };
    // Where a window puts the controls: columns, rows, grids, group boxes, tab pages and
    // texts of its own. The console ignores it. Controls the layout does not name stand where
    // they would without one; buttons it does not name stand in the row at the bottom.
    struct Layout {
        enum class Kind { control, text, picture, column, row, grid, group, pages, page };
        Kind kind = Kind::column;
        std::string name;     // a control's name, a picture's, or the pages'
        std::string caption;  // a text, a group box's caption, a page's tab
        int columns = 0;      // a grid: cells in a row (its controls drawn without their labels)
        std::vector<Layout> items;

        static Layout control(std::string name);
        static Layout text(std::string text);
        static Layout picture(std::string name);
        static Layout column(std::vector<Layout> items);
        static Layout row(std::vector<Layout> items);
        static Layout grid(int columns, std::vector<Layout> cells);
        static Layout group(std::string caption, std::vector<Layout> items);
        static Layout pages(std::string name, std::vector<Layout> pages);
        static Layout page(std::string name, std::string caption, std::vector<Layout> items);

    private:
        static Layout make(Kind kind, std::string name, std::string caption, int columns, std::vector<Layout> items);
    };

    explicit Form(std::string caption) : caption_(std::move(caption)) {}
    // A form whose window a windowed front end still shows closes that window first.
    virtual ~Form();

    Field& field(const std::string& name, const std::string& label, const std::string& text);
    // A label of the form: a line of text that takes no answer.
    Field& label(const std::string& name, const std::string& text);
    Check& check(const std::string& name, const std::string& caption, bool checked);
    Radio& radio(const std::string& name, const std::string& caption, std::vector<std::string> items);
    Button& button(const std::string& name, const std::string& caption);
    List& list(const std::string& name, std::vector<std::string> items);
    void layout(Layout layout) { layout_ = std::move(layout); }

    Field* findField(const std::string& name);
    Button* findButton(const std::string& name);
    Check* findCheck(const std::string& name);
    Radio* findRadio(const std::string& name);
    // Sets a field's text, running its change handler.
    void setText(const std::string& name, const std::string& text);
    std::string text(const std::string& name);

    // Shows the form until a button closes it (or, with `modeless`, until "Leave").
    void showModal(bool modeless = false);
    // True when the last showModal found no answer to take (a run nobody answers: its
    // default button was pressed for it), so that a caller that shows the form again in a
    // loop stops.
    bool unanswered() const { return unanswered_; }
    // Closes the form (and the window a windowed front end shows it in).
    void close();
    bool isOpen() const { return open_; }
    // Whether a windowed front end shows the form as a window now (never on the console),
    // and that window brought forward.
    bool windowShown() const;
    void bringForward();
    // Shows the form without waiting as a window of a windowed front end; false, with the
    // form as it was, when there is none to show it (the console, answers queued).
    bool showWindow();
    // Shows the form until it closes as a dialog of a windowed front end; false, with the form
    // as it was, when there is none to show it (the console, answers queued), for a caller
    // that asks its own way there.
    bool showDialogWindow();
    // The window's close box (or Escape): the Cancel button, as the window takes it; a form
    // still open after it is closed.
    virtual void closeBox();
    // The form's help text (its Help button), shown over the form: a windowed front end shows
    // it in a box over the form's window, modal to that window; elsewhere it is a notice
    // ("[Help: <caption>]" and the text's lines), never part of the results.
    void showHelp(const std::string& text);
    // The program is ending while the form waits for an answer: it closes as its Cancel button
    // closes it, so that the command waiting for it stops (the Step dialog, whose close box
    // repeats the last choice, cancels the script).
    virtual void abandon();

    // What the form's window does beyond its controls: it stays above the other windows;
    // closing it gives the main window's command box the focus; any key or click closes it;
    // where it stands.
    bool keptOnTop = false;
    bool commandBoxAfterClose = false;
    bool anyInputCloses = false;
    // False: the window's frame has no close box (a button must close it).
    bool closeBoxShown = true;
    // The window's background colour (red + 256 green + 65536 blue); -1: the usual.
    int background = -1;
    // Where the window stands: over the window that showed it, in the middle of the screen,
    // or with the corner of its outer frame at left, top of the screen (kept on the screen;
    // where it was left is kept there when it closes).
    enum class Place { overOwner, screenCentre, corner };
    Place place = Place::overOwner;
    int left = 0, top = 0;
    // Runs whenever the form closes (a button, the close box, Escape, the program).
    std::function<void()> onClose;
    // A form whose console text is its own (consoleText overridden) is still drawn from its
    // controls by a windowed front end.
    bool windowFromModel = false;
    // The console form: caption, fields, check boxes, radio items, enabled buttons. A form
    // with a component of its own (a text editor) adds it here and in answer.
    virtual std::string consoleText() const;
    // The line that ends the console form: how to answer it, with the names it shows
    // ("name=text" for a field, a caption, what Enter does, Leave for a modeless window).
    virtual std::string howToAnswer(bool modeless) const;
    // Applies one answer; false when it names nothing of the form. An empty answer (Enter)
    // presses the default button. A field or radio group is answered "name=text" (also
    // written "name = text"); a radio group also by its caption, with an item's number from
    // 0 or its caption.
    virtual bool answer(const std::string& word);

    const std::string& caption() const { return caption_; }

    // The model's controls, for a renderer that draws the form as a window.
    std::deque<Field>& fields() { return fields_; }
    std::deque<Check>& checks() { return checks_; }
    std::deque<Radio>& radios() { return radios_; }
    std::deque<Button>& buttons() { return buttons_; }
    std::deque<List>& lists() { return lists_; }
    const Layout* windowLayout() const { return layout_.items.empty() ? nullptr : &layout_; }

protected:
    // Runs each time the form is shown, before the first answer.
    virtual void activate() {}
    // Presses the enabled default (Cancel) button; false when there is none.
    bool pressdefault();
    bool presscancel();
    // What the form shows after an answer that names nothing of it.
    std::string refusalnote(const std::string& word, bool modeless) const;

private:
    std::string caption_;
    std::deque<Field> fields_;
    std::deque<Check> checks_;
    std::deque<Radio> radios_;
    std::deque<Button> buttons_;
    std::deque<List> lists_;
    Layout layout_;
    bool open_ = false;
    bool unanswered_ = false;
};

// A windowed front end keeps the windows of forms shown without waiting (they stay open
// after showModal returned): it sets this host when it starts; null (the console) leaves
// every form to its console form.
class FormWindowHost {
public:
    virtual ~FormWindowHost() = default;
    // The form's window is on the screen.
    virtual bool shown(const Form& form) const = 0;
    // Brings its window forward.
    virtual void raise(Form& form) = 0;
    // The form was closed: its window goes.
    virtual void closed(Form& form) = 0;
    // The form is being deleted: nothing more may reach it from its window.
    virtual void gone(Form& form) = 0;
};
extern FormWindowHost* formWindowHost;

// A windowed front end draws forms as windows: when set, showModal hands the form (open,
// activated) to the renderer, which shows it until it closes and returns true; false leaves
// it to the console form (a form with a component of its own, or one answered from the
// queue of answers).
extern bool (*formRenderer)(Form& form, bool modeless);
// What a file dialog lists: a description and the patterns of the names it shows
// ({"Annotations (ann)", {"*.ann"}}). A window's file dialog offers the filters in order, the
// first chosen; the console form names no filter.
struct FileFilter {
    std::string description;
    std::vector<std::string> patterns;
};
// The same for the file dialog: the renderer sets `name` and says whether a name was chosen,
// or returns -1 to leave the dialog to its console form. No filters: every file is listed.
extern int (*fileDialogRenderer)(const std::string& title, const std::string& defaultName, std::string& name,
                                 bool save, const std::vector<FileFilter>& filters);
// A form's help text in a box over the form's window, modal to it: true when the front end
// showed it, false to leave it to the notice (no window of the form, answers queued, nobody
// to answer).
extern bool (*formHelpRenderer)(Form& form, const std::string& caption, const std::string& text);

// A caption without its '&' accelerator marks.
std::string plaincaption(const std::string& caption);
// True when the words are equal, ignoring letter case.
bool samewords(const std::string& a, const std::string& b);
// A file dialog: the name answered, false when cancelled (the batch default). It shows one
// field, "file name", and takes "file name=text" or the name alone; its button (Open, or Save
// for a save dialog), OK or Enter takes the name it shows.
enum class FileDialogKind { open, save };
bool filedialog(const std::string& title, const std::string& defaultName, std::string& name);
bool filedialog(const std::string& title, const std::string& defaultName, std::string& name, FileDialogKind kind);
bool filedialog(const std::string& title, const std::string& defaultName, std::string& name, FileDialogKind kind,
                const std::vector<FileFilter>& filters);

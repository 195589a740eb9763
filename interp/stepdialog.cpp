/*
 * Holds the state and button actions of two dialogs that steer a running script. Each dialog is
 * shown as a form window, or through the platform's choice and text boxes where no window can be
 * shown. The Step dialog's clicks set a result code that is kept between showings. Its View Buffer
 * and Save actions read the unread rest of the reader's command line, and write an edited line
 * back into commandBuffer, resetting readPointer and the pushed-back character. The
 * continue-add-file dialog maps each of its nine buttons to an optional installed action and a
 * modal result, where 0 keeps it open. Each form is a function-local static, built on first use
 * and reused afterwards.
 */
#include "interp/stepdialog.h"

#include <cstring>

#include "interp/reader.h"
#include "interp/state.h"
#include "forms/form.h"
#include "platform/platform.h"

// The model that runstepdialog drives; its result survives from one command to the next.
TJex7ScriptControl Jex7ScriptControl;
// The graph and main windows install this model's actions and its position callback.
TContAddFileDB ContAddFileDB;

// ---------------------------------------------------------------- Step dialog

void TJex7ScriptControl::setCommandName(const char* text) { commandName = text ? text : ""; }

// Every closing button and every way out of showModal calls this, so the next showing starts with
// Buffer and Save hidden.
void TJex7ScriptControl::hideEdit() {
    saveVisible = false;
    bufferVisible = false;
}

void TJex7ScriptControl::stepClick() {
    result = resultStep;
    hideEdit();
}

void TJex7ScriptControl::continueClick() {
    result = resultContinue;
    hideEdit();
}

void TJex7ScriptControl::cancelClick() {
    result = resultCancel;
    hideEdit();
}

// A null readPointer gives an empty buffer. Save stays hidden until the user edits the text, and
// the changed flag is cleared so an unedited view counts as no change.
void TJex7ScriptControl::viewBufferClick() {
    bufferVisible = true;
    bufferText = readPointer ? readPointer : "";
    bufferChangedByUser = false;
    saveVisible = false;
}

// Any edit, even one back to the original text, shows and enables Save.
void TJex7ScriptControl::bufferChange(const std::string& text) {
    bufferText = text;
    bufferChangedByUser = true;
    saveVisible = true;
    saveEnabled = true;
}

void TJex7ScriptControl::saveClick() {
    std::string text = bufferText;
    // The text replaces the whole line; it ends with a line end so that its last token
    // is not joined to the next line.
    if (text.size() > static_cast<std::size_t>(commandBufferSize - 2))
        text.resize(commandBufferSize - 2);
    // Truncating to commandBufferSize - 2 leaves room for this line end and the null: with a
    // 100-byte buffer at most 98 characters are kept, then '\n' and the null make 100 bytes.
    if (text.empty() || text.back() != '\n') text += '\n';
    std::memcpy(commandBuffer, text.c_str(), text.size() + 1);
    // Reading restarts at the first character of the saved line. Clearing ungotChar stops a
    // character pushed back from the old line from being read first, and lastChar becomes the new
    // line's first character.
    readPointer = commandBuffer;
    ungotChar = 0;
    lastChar = static_cast<unsigned char>(commandBuffer[0]);
    // Stays disabled until the next edit.
    saveEnabled = false;
}

namespace {

// The Step dialog as a window: the command's name, the input buffer with its Save button when
// asked for, and the buttons.
class StepForm final : public Form {
public:
    explicit StepForm(TJex7ScriptControl& model) : Form(model.caption), model_(model) {
        keptOnTop = true;
        label("Label1", "Jex7 Command:");
        label("CommandName", "");
        Field& buffer = field("Buffer", "", "");
        buffer.chars = 60;
        // Each change goes to the model, and the controls are redrawn from it, which shows and
        // enables Save.
        buffer.onChange = [this] {
            model_.bufferChange(text("Buffer"));
            fromModel();
        };
        Button& step = button("StepButton", "&Step");
        step.isDefault = true;
        // Step is the default button, so Enter steps.
        step.onClick = [this] { closeWith(&TJex7ScriptControl::stepClick); };
        button("ContinueButton", "&Continue").onClick = [this] { closeWith(&TJex7ScriptControl::continueClick); };
        button("CancelButton", "Ca&ncel").onClick = [this] { closeWith(&TJex7ScriptControl::cancelClick); };
        button("ViewBufferButton", "&View Buffer").onClick = [this] {
            model_.viewBufferClick();
            // (One line: without its line end.)
            std::string line = model_.bufferText;
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            // Only the field gets the trimmed line; the model's bufferText keeps its line end.
            findField("Buffer")->text = line;
            fromModel();
        };
        button("SaveButton", "Save").onClick = [this] {
            model_.saveClick();
            fromModel();
        };
        using L = Layout;
        layout(L::column({L::row({L::control("Label1"), L::control("CommandName")}), L::control("Buffer")}));
    }
    // The controls as the model stands.
    void fromModel() {
        findField("CommandName")->text = model_.commandName;
        findField("Buffer")->visible = model_.bufferVisible;
        Button* save = findButton("SaveButton");
        save->inWindow = model_.saveVisible;
        save->enabled = model_.saveEnabled;
    }
    // The close box leaves the result as it was.
    void closeBox() override { close(); }
    // The program ending while it waits cancels the script.
    void abandon() override { closeWith(&TJex7ScriptControl::cancelClick); }

private:
    // Runs one of the three closing clicks through a pointer to member, so the result is set
    // before the window closes.
    void closeWith(void (TJex7ScriptControl::*click)()) {
        (model_.*click)();
        close();
    }
    TJex7ScriptControl& model_;
};

}  // namespace

bool TJex7ScriptControl::showWindow() {
    // Built on the first call and reused; it stays tied to the object of that first call.
    static StepForm form(*this);
    form.fromModel();
    if (!form.showDialogWindow()) return false;
    // The clicks already hide the edit; this also covers the close box, which runs no click.
    hideEdit();
    return true;
}

int TJex7ScriptControl::showModal() {
    if (showWindow()) return result;
    // Indices 0 to 3 of these choices are the cases of the switch below.
    const std::vector<std::string> choices = {"Step", "Continue", "Cancel", "View Buffer"};
    for (;;) {
        int choice = platform::current().choose("Jex7 Command: " + commandName, caption, choices, -1);
        switch (choice) {
        case 0:
            stepClick();
            return result;
        case 1:
            continueClick();
            return result;
        case 2:
            cancelClick();
            return result;
        case 3: {
            viewBufferClick();
            std::string edited = bufferText;
            // Nothing is saved when the text box is cancelled or returns the text unchanged;
            // either way the loop asks again.
            if (platform::current().askText("Input buffer:", caption, edited) && edited != bufferText) {
                bufferChange(edited);
                saveClick();
            }
            break;
        }
        default:
            // Closed without a button: the previous choice stands.
            hideEdit();
            return result;
        }
    }
}

int runstepdialog(const char* word) {
    Jex7ScriptControl.setCommandName(word);
    return Jex7ScriptControl.showModal();
}

// ---------------------------------------------------------------- continue-add-file dialog

const char* TContAddFileDB::buttonCaption(Button b) {
    // Indexed by the Button value, so the captions follow the enum's order; the letter after each
    // ampersand is the access key.
    static const char* const captions[buttonCount] = {"&Cont.",   "S&top",   "&Max",
                                                      "&Normal",  "&Save",   "Shift&1",
                                                      "Shift&2",  "&Print",  "&Zip"};
    return captions[b];
}

void TContAddFileDB::create(int screenWidth) {
    // Positions scale from an 800-pixel-wide layout: a 1600-pixel screen gives top 380 and left
    // 820.
    top = static_cast<int>(190.0 * screenWidth / 800.0);
    left = static_cast<int>(410.0 * screenWidth / 800.0);
}

int TContAddFileDB::click(Button b) {
    // An action never installed is an empty std::function and is skipped, but its button still
    // returns its result.
    auto run = [](const std::function<void()>& action) {
        if (action) action();
    };
    switch (b) {
    case OKBtn: return 1;
    case CancelBtn: return 2;
    case MaxBtn: run(maximizeGraph); return 5;
    case NormalBtn: run(normalGraph); return 5;
    case SaveBtn: run(saveGraph); return 1;
    case Shift1Btn: run(shiftToWindow1); return 4;
    case Shift2Btn: run(shiftToWindow2); return 4;
    // Print is the only button that returns 0, so the dialog stays open.
    case PrintBtn: run(printGraph); return 0;
    case ZipBtn1: {
        // The zip command must read no argument from the script.
        ReaderFileOnly noInput;
        // noInput lives to the end of this block, so it covers the whole zip call.
        run(zip);
        return 1;
    }
    }
    // Reached only for a value outside the enum; 0 keeps the dialog open.
    return 0;
}

namespace {

// The pause box as a window: the nine buttons three to a row, each with its picture; a button
// runs its action and closes the box with its result, but Print leaves it open.
class PauseForm final : public Form {
public:
    explicit PauseForm(TContAddFileDB& model) : Form(model.caption), model_(model) {
        keptOnTop = true;
        closeBoxShown = false;
        place = Place::corner;
        // names and icons run parallel to the Button enum, index for index.
        static const char* const names[TContAddFileDB::buttonCount] = {
            "OKBtn", "CancelBtn", "MaxBtn", "NormalBtn", "SaveBtn", "Shift1Btn", "Shift2Btn", "PrintBtn", "ZipBtn1"};
        static const char* const icons[TContAddFileDB::buttonCount] = {
            "media-playback-start", "process-stop", "view-fullscreen", "view-restore",      "document-save",
            "go-next",              "go-last",      "document-print",  "media-skip-forward"};
        std::vector<Layout> cells;
        for (int i = 0; i < TContAddFileDB::buttonCount; ++i) {
            const auto which = static_cast<TContAddFileDB::Button>(i);
            Button& b = button(names[i], TContAddFileDB::buttonCaption(which));
            b.icon = icons[i];
            b.onClick = [this, which] {
                const int r = model_.click(which);
                if (r == 0) return;
                modalResult = r;
                close();
            };
            cells.push_back(Layout::control(names[i]));
        }
        // Buttons were added in enum order, so an enum value indexes buttons() directly.
        buttons()[TContAddFileDB::OKBtn].isDefault = true;
        buttons()[TContAddFileDB::CancelBtn].isCancel = true;
        layout(Layout::column({Layout::grid(3, std::move(cells))}));
    }
    int modalResult = 0;

private:
    TContAddFileDB& model_;
};

}  // namespace

int TContAddFileDB::showModal() {
    static PauseForm form(*this);
    form.left = left;
    form.top = top;
    // Cleared so a result from the previous showing is not returned again.
    form.modalResult = 0;
    if (form.showDialogWindow()) {
        // The user may have moved the box; the new position is kept for the next showing.
        left = form.left;
        top = form.top;
        if (rememberPosition) rememberPosition(left, top);
        // (Closed without a button: Stop.)
        return form.modalResult > 0 ? form.modalResult : 2;
    }
    std::vector<std::string> choices;
    for (int i = 0; i < buttonCount; ++i) {
        std::string c;
        for (const char* p = buttonCaption(static_cast<Button>(i)); *p; ++p)
            if (*p != '&') c += *p;
        choices.push_back(c);
    }
    int modal = 0;
    // Print returns 0, so the question is asked again until another button is chosen.
    while (modal == 0) {
        int choice = platform::current().choose("Continue Add File?", caption, choices, OKBtn);
        // Any answer outside the nine buttons, such as a closed box, counts as Cont.
        if (choice < 0 || choice >= buttonCount) choice = OKBtn;
        modal = click(static_cast<Button>(choice));
    }
    // The console never moves the box, so the stored position is passed on unchanged.
    if (rememberPosition) rememberPosition(left, top);
    return modal;
}

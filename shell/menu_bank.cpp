// The Bank menu and the look command.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "banks/bank_dialogs.h"
#include "banks/databank.h"
#include "banks/slots.h"
#include "core/printout.h"
#include "interp/command.h"
#include "interp/reader.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "forms/form.h"
#include "shell/menu_handlers.h"
#include "shell/shell_commands.h"
#include "views/look_window.h"

namespace {

// A bank command built by a menu item, run from the working directory.
int runbankcommand(const std::string& line) {
    platform::changeDirectory(workingDirectory);
    return runcommandline(line);
}

// The bank list of Look at a Bank while it shows.
Form* shownBankList = nullptr;

class BankListShowing {
public:
    explicit BankListShowing(Form& form) : before_(shownBankList) { shownBankList = &form; }
    ~BankListShowing() { shownBankList = before_; }
    BankListShowing(const BankListShowing&) = delete;
    BankListShowing& operator=(const BankListShowing&) = delete;

private:
    Form* before_;
};

// The command loop ends a typed line it ran well with statusTyped (statusDone at the end of
// the buffer); a failed command leaves its stop code.
bool ranwell(int status) { return status == statusDone || status == statusTyped; }

const char* const noBankToExamine = " No bank found to examine.  Assign a bank first!\n";

// Records the bank of slot s (a..z, or the workspace) as the one the look operations chose.
void chooselook(int s, char letter) {
    defaultBankPath = bankSlots[s] ? bankSlots[s]->dataPath() : "";
    lookBankLetter = letter;
}

// A button that closes the form and records `value` in `pressed`.
Form::Button& closer(Form& form, const std::string& name, const std::string& caption, int& pressed, int value) {
    Form::Button& b = form.button(name, caption);
    b.onClick = [&form, &pressed, value] {
        pressed = value;
        form.close();
    };
    return b;
}

// Buttons of the bank list besides its lines (which press their index).
constexpr int pressedCancel = -1, pressedAssign = -2, pressedCloseAll = -3, pressedOK = -4;

}  // namespace

void Assign1Click() {
    TAssignBank2& d = assignBank2;
    d.FormActivate();
    Form form(TAssignBank2::caption);
    for (const TBankOpenItems& row : d.rows) {
        form.field(std::string(1, row.slot), row.caption, row.fileName).chars = 22;
        // The row's Vam mode box, shown for a Vam file; "cmode=Simple" answers it.
        Form::Field& mode = form.field(std::string(1, row.slot) + "mode", "Vam mode", row.vamModeItem);
        mode.visible = row.vamBoxEnabled;
        mode.kind = Form::Field::Kind::dropDown;
        mode.items = {"Simple", "Advanced"};
    }
    Form::Radio& find = form.radio("FindModeRG", "Find mode", {"Manual", "Advanced"});
    find.index = d.findModeItem;
    const int vamSlot = TAssignBank2::itemslot(d.vamSelection);
    Form::Field& vamList =
        form.field("vam", "Default Vam bank", vamSlot < 0 ? "none" : std::string(1, static_cast<char>('a' + vamSlot)));
    vamList.kind = Form::Field::Kind::listBox;
    vamList.items = TAssignBank2::vamItems();
    // The window's row of a slot: its button runs the open dialog for the row's file.
    for (TBankOpenItems& row : d.rows) {
        Form::Button& letter = form.button("BankLetter" + std::string(1, row.slot), row.caption);
        letter.inConsole = false;
        letter.onClick = [&form, &row] {
            std::string file;
            if (!filedialog("Open Assigned Bank", row.fileName, file)) return;
            row.BankLetterClick(file);
            form.setText(std::string(1, row.slot), row.fileName);
            form.findField(std::string(1, row.slot) + "mode")->visible = row.vamBoxEnabled;
        };
    }
    form.label("PWD", d.pwd).inConsole = false;
    // The rows in two columns (a to m, n to z), beside them the find mode and the default Vam.
    using L = Form::Layout;
    const std::size_t half = (d.rows.size() + 1) / 2;
    std::vector<L> cells;
    for (std::size_t r = 0; r < half; ++r)
        for (std::size_t k : {r, r + half}) {
            if (k >= d.rows.size()) {
                cells.resize(cells.size() + 3, L::text(""));
                continue;
            }
            const std::string slot(1, d.rows[k].slot);
            cells.insert(cells.end(), {L::control("BankLetter" + slot), L::control(slot), L::control(slot + "mode")});
        }
    form.layout(L::column({L::row({L::text("Present Working Directory:"), L::control("PWD")}),
                           L::row({L::grid(6, std::move(cells)),
                                   L::column({L::control("FindModeRG"),
                                              L::group("Default Vam", {L::grid(1, {L::control("vam")})})})})}));
    int pressed = 0;
    closer(form, "OKButton1", "&OK", pressed, 1).isDefault = true;
    closer(form, "CancelButton", "&Cancel", pressed, 0).isCancel = true;
    form.showModal();
    if (pressed != 1) {
        d.CancelButtonClick();
        return;
    }
    d.OKButton1Click();
    for (TBankOpenItems& row : d.rows) {
        const std::string name = form.text(std::string(1, row.slot));
        if (name != row.fileName) row.BankFileNameChange(name);
        const std::string mode = form.text(std::string(1, row.slot) + "mode");
        if (row.vamBoxEnabled && (mode == "Simple" || mode == "Advanced")) row.vamModeItem = mode;
    }
    d.findModeItem = find.index == 1 ? 1 : 0;
    const std::string vam = form.text("vam");
    d.vamSelection = 0;
    const char letter = vam.size() == 1 ? static_cast<char>(std::tolower(static_cast<unsigned char>(vam[0]))) : 0;
    if (letter >= 'a' && letter <= 'z') d.vamSelection = std::max(0, TAssignBank2::slotitem(letter - 'a'));
    d.applyOK(runbankcommand);
}

void Workspace1Click() {
    std::string path;
    if (!filedialog("OpenWSBank", "ws.bnk", path) || path.empty()) return;
    const std::size_t point = extensionpoint(path);
    if (point == std::string::npos) {
        platform::current().messageBox("Error:  Bank name must include extension.", "Error", platform::Buttons::Ok);
        return;
    }
    runcommandline("wsb " + path.substr(0, point));
}

void Zap1Click() {
    if (ranwell(runcommandline("zap"))) printout("zap:  Workspace cleared.\n");
}

void CloseAllBanks1Click() {
    if (ranwell(runcommandline("close all"))) printout("close all:  All databanks closed.\n");
}

CommandStatus lookcmd(std::FILE* in) {
    char token[80];
    const int cls = gettoken(token, in, 0, tokenSize);
    bool found = false;
    if (endclass(cls)) {
        for (int s = 0; s < bankSlotCount; ++s) {
            if (!bankSlots[s]) continue;
            chooselook(s, static_cast<char>('a' + s));
            found = true;
        }
    } else {
        if (cls != wordToken || std::strlen(token) != 1 || token[0] < 'a' || token[0] > 'z') {
            printout("Use one letter to represent the bank.\n");
            return statusError;
        }
        const char letter = token[0];
        if (letter == 'w') {
            chooselook(workspaceSlot, 'w');
            printout("The workspace bank currently cannot be viewed with the look command.\n");
            return statusError;
        }
        if (!bankSlots[letter - 'a']) {
            printout("No bank is assigned at position %c\n", letter);
        } else {
            chooselook(letter - 'a', letter);
            found = true;
        }
    }
    if (!found) {
        printout("%s", noBankToExamine);
        return statusError;
    }
    if (LookForm2.setBankIndex(lookBankLetter - 'a') < 0) {
        printout("%s", noBankToExamine);
        return statusError;
    }
    chooselook(lookBankLetter - 'a', lookBankLetter);
    LookForm2.showForLook();
    return statusDone;
}

void Look1Click() {
    TBankListForm& list = bankListForm;
    list.FormShow();
    Form form(TBankListForm::caption);
    int chosen = pressedCancel;
    // The list of banks: a line double-clicked (on the console, its number) is chosen; OK
    // takes the line selected.
    Form::List& lines = form.list("BankList", list.lines);
    lines.onChoose = [&] {
        chosen = lines.index;
        form.close();
    };
    Form::Button& ok = closer(form, "OKBtn", "&OK", chosen, pressedOK);
    ok.inConsole = false;
    ok.onClick = [&] {
        chosen = lines.index >= 0 ? lines.index : pressedOK;
        form.close();
    };
    closer(form, "AssignBanksBtn", "&Assign Data Banks", chosen, pressedAssign).consoleCaption = "Assign";
    closer(form, "CloseAllBtn", "Close All Banks", chosen, pressedCloseAll).consoleCaption = "Close All";
    closer(form, "CancelBtn", "&Cancel", chosen, pressedCancel).isCancel = true;
    using L = Form::Layout;
    form.layout(L::column({L::control("BankList"), L::row({L::control("AssignBanksBtn"), L::control("CloseAllBtn")})}));
    {
        const BankListShowing showing(form);
        form.showModal();
    }
    if (chosen == pressedAssign) {
        Assign1Click();
        return;
    }
    if (chosen == pressedCloseAll) {
        CloseAllBanks1Click();
        return;
    }
    if (chosen == pressedCancel) {
        list.CancelBtnClick();
        return;
    }
    list.OKBtnClick(chosen);  // OK with no line selected: nothing chosen
    if (list.code != 1 || !list.letter) return;
    const int k = list.letter - 'a';
    if (k < 0 || k >= bankSlotCount) {
        printout("\nError:  In Look command, there is no bank in position %d.\n", k);
        platform::current().messageBox("Error!", "Error!", platform::Buttons::Ok);
        return;
    }
    if (!bankSlots[k]) {
        platform::current().messageBox(std::string("No bank open on position ") + list.letter + ".", "Error!",
                                       platform::Buttons::Ok);
        return;
    }
    LookForm2.setBankIndex(k);
    chooselook(k, list.letter);
    LookForm2.showForLook();
}

Form* bankListShown() { return shownBankList; }

void List1Click() {
    TBankListForm& list = bankListForm;
    list.FormShow();
    if (list.lines.empty()) {
        printout("No databanks loaded.\n");
        return;
    }
    printout("%d databanks loaded:\n", static_cast<int>(list.lines.size()));
    // A line is printed whole, however long its bank path.
    for (const std::string& line : list.lines) printoutlong("%s\n", line.c_str());
}

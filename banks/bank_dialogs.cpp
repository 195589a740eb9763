// The bank dialogs and their console forms.
#include "banks/bank_dialogs.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "banks/databank.h"
#include "banks/listing_commands.h"
#include "banks/openbank.h"
#include "banks/other_commands.h"
#include "banks/slots.h"
#include "core/numfuncs.h"
#include "core/printout.h"
#include "interp/commandloop.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "interp/tokens.h"
#include "platform/platform.h"

// The single dialog and list-form instances that the console commands at the end of this file
// drive.
TAssignBank2 assignBank2;
TBankListForm bankListForm;

namespace {

// Lower-cases through unsigned char, so bytes above 127 never reach tolower as negative values.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Kind of a file name by its extension ("" for none of the bank extensions).
char kindofname(const std::string& name) {
    // The extension is searched anywhere in the name, not only at its end, in the order shown:
    // "a.vam.bnk" gives 'v'. A .bnk file gives 'w'.
    const std::string l = lower(name);
    if (l.find(".vam") != std::string::npos) return 'v';
    if (l.find(".bnk") != std::string::npos) return 'w';
    if (l.find(".cbk") != std::string::npos) return 'c';
    if (l.find(".hbk") != std::string::npos) return 'h';
    if (l.find(".dfr") != std::string::npos) return 'd';
    return 0;
}

// Any mode other than 's' shows as "Advanced".
const char* vamitem() { return vamMode == 's' ? "Simple" : "Advanced"; }

}  // namespace

// Runs one command line through the interpreter as if typed in the command box. Passing a null
// file means commandloop has no add file to read. The interpreter's status is returned.
int runcommandline(const std::string& line) {
    settypedline(line);
    std::FILE* none = nullptr;
    return commandloop(&none);
}

// Position of the first dot after the last slash or backslash, or npos when there is none. For
// "d.x/data.v1.bnk" this is the dot of ".v1.bnk", so the whole tail counts as the extension.
std::size_t extensionpoint(const std::string& name) {
    const std::size_t slash = name.find_last_of("/\\");
    return name.find('.', slash == std::string::npos ? 0 : slash + 1);
}

void TBankOpenItems::BankLetterClick(const std::string& file) {
    if (file.empty()) return;
    BankFileNameChange(file);
}

// The Vam box follows the name: enabled, with its mode caption refreshed, only when ".vam" appears
// in it. Otherwise the caption is left as it was.
void TBankOpenItems::BankFileNameChange(const std::string& text) {
    fileName = text;
    if (lower(text).find(".vam") != std::string::npos) {
        vamBoxEnabled = true;
        vamModeItem = vamitem();
    } else {
        vamBoxEnabled = false;
    }
}

// Index 0 is "None", followed by the letters A to Z without W, 26 items in all, built once.
const std::vector<std::string>& TAssignBank2::vamItems() {
    static const std::vector<std::string> items = [] {
        std::vector<std::string> v = {"None"};
        for (char c = 'A'; c <= 'Z'; ++c)
            if (c != 'W') v.emplace_back(1, c);
        return v;
    }();
    return items;
}

// Item 0 ("None") and items past rowCount give -1. Others go through rowslot of the row index item
// - 1.
int TAssignBank2::itemslot(int item) {
    if (item <= 0 || item > rowCount) return -1;
    return rowslot(item - 1);
}

// Inverse of the list above, skipping slot 22 (letter w), which has no item. Slot 0 gives 1 ("A"),
// slot 21 gives 22 ("V"), and slot 23 gives 23 ("X").
int TAssignBank2::slotitem(int slot) {
    if (slot < 0 || slot >= bankSlotCount || slot == 22) return -1;
    return (slot < 22 ? slot : slot - 1) + 1;
}

// Refreshes the dialog from the global bank tables. The rows are built only on the first
// activation; later ones keep each row's typed name. Each row whose slot holds a bank shows its
// path and remembers it in shownBank/shownName, so applyOK can tell a row left unchanged. Row r is
// placed at top 85 + 25r: row 2 at 135.
void TAssignBank2::FormActivate() {
    std::error_code ec;
    pwd = std::filesystem::current_path(ec).string();
    resultFlag = 1;
    // Any findMode other than 'm' shows as item 1.
    findModeItem = findMode != 'm' ? 1 : 0;
    vamSelection = slotitem(defaultVamBank);
    if (vamSelection >= 0) vamTopItem = vamSelection;
    if (rows.empty()) {
        rows.resize(rowCount);
        for (int r = 0; r < rowCount; ++r) {
            TBankOpenItems& row = rows[r];
            row.slot = static_cast<char>('a' + rowslot(r));
            row.caption = std::string("Bank ") + static_cast<char>('A' + rowslot(r));
            row.name = "BankOpenItemsList" + std::to_string(r);
            row.left = 8;
            row.top = 85 + 25 * r;
            row.visible = true;
            row.vamModeItem = vamitem();
            row.fileName.clear();
        }
    }
    for (TBankOpenItems& row : rows) {
        const int s = row.slot - 'a';
        char kind = bankTypes[s];
        // An empty slot takes its kind from the name typed in the row, so a typed .vam name shows
        // the Vam box.
        if (kind == ' ') kind = kindofname(row.fileName);
        row.vamBoxVisible = kind == 'v';
        row.vamBoxEnabled = kind == 'v';
        if (kind == 'v') row.vamModeItem = vamitem();
        row.shownBank = nullptr;
        row.shownName.clear();
        if (bankSlots[s] && bankTypes[s] != ' ') {
            row.fileName = row.shownName = bankSlots[s]->dataPath();
            row.shownBank = bankSlots[s];
        } else if (!kindofname(row.fileName)) {
            row.fileName.clear();
        }
    }
}

// Empties every row, used after "close all" so the dialog no longer shows closed banks.
void TAssignBank2::clearRows() {
    for (TBankOpenItems& row : rows) {
        row.vamBoxVisible = false;
        row.vamModeItem = vamitem();
        row.fileName.clear();
        row.shownBank = nullptr;
        row.shownName.clear();
    }
}

int TAssignBank2::applyOK(const CommandRunner& run) {
    findMode = findModeItem == 1 ? 'a' : 'm';
    // The rows in order. A row left as it was shown keeps its bank: the files it was opened
    // on, whatever the working directory is now (its name, run again as a bank command,
    // would name another bank after a cd). Every other row releases the bank in its slot
    // first (an empty row too), then assigns its file. A name without an extension is
    // refused with a box and skipped; a file that is not a bank stops the dialog there, the
    // rows before it staying assigned and the default Vam bank left as it was.
    for (const TBankOpenItems& row : rows) {
        const int s = row.slot - 'a';
        // Unchanged means the same bank object is still in the slot and the name was not edited.
        // Reopening by name is avoided because after a cd the name would refer to another file.
        if (row.shownBank && bankSlots[s] == row.shownBank && row.fileName == row.shownName) {
            storemodified(bankSlots[s]);
            if (bankTypes[s] == 'v') vamMode = row.vamModeItem == "Advanced" ? 'a' : 's';
            continue;
        }
        // An empty row only releases its slot.
        if (!closebankslot(s) || row.fileName.empty()) continue;  // (a bank that cannot go stays)
        const std::size_t point = extensionpoint(row.fileName);
        if (point == std::string::npos) {
            platform::current().messageBox("Error:  Bank name must include extension.", "Error",
                                           platform::Buttons::Ok);
            continue;
        }
        const std::string ext = lower(row.fileName.substr(point));
        if (ext != ".bnk" && ext != ".cbk" && ext != ".hbk" && ext != ".vam" && ext != ".dfr") {
            printout("That file was not a bank.\n");
            return -1;
        }
        const std::string stem = row.fileName.substr(0, point);
        // The command word is "bank" for .bnk and the extension without its dot otherwise. Row c
        // with "data.cbk" runs "cbk data c".
        std::string word = ext == ".bnk" ? "bank" : ext.substr(1);
        if (ext == ".vam") vamMode = row.vamModeItem == "Advanced" ? 'a' : 's';
        run(word + " " + stem + " " + row.slot);
    }
    // Item 0 ("None") clears the default Vam bank.
    const int slot = itemslot(vamSelection);
    if (slot < 0) {
        defaultVamBank = -1;
    } else if (bankTypes[slot] == 'v' && bankSlots[slot]) {
        defaultVamBank = static_cast<signed char>(slot);
    } else {
        printout("Warning:  Bank %c has not been assigned to a Vam file.\nCannot assign default Vam file.\n",
                 'a' + slot);
    }
    return 0;
}

// One line per assigned slot, path padded to 45 and type to 4 characters. The slot letter always
// sits at index 5 ("Bank c: ..."), which the clicks below read back.
void TBankListForm::FormShow() {
    lines.clear();
    for (int s = 0; s < bankSlotCount; ++s) {
        if (!bankSlots[s] || bankTypes[s] == ' ') continue;
        // "Bank %c: %-45s  Type: %-4s", whole however long the path.
        std::string path = bankSlots[s]->dataPath();
        if (path.size() < 45) path.resize(45, ' ');
        std::string type = banktypeword(bankTypes[s]);
        if (type.size() < 4) type.resize(4, ' ');
        lines.push_back(std::string("Bank ") + static_cast<char>('a' + s) + ": " + path + "  Type: " + type);
    }
}

// An index outside the list sets code 2 with no letter. A valid one sets code 1 and the slot
// letter of that line.
void TBankListForm::OKBtnClick(int selected) {
    if (selected < 0 || selected >= static_cast<int>(lines.size())) {
        code = 2;
        letter = 0;
        return;
    }
    letter = lines[selected][5];
    code = 1;
}

void TBankListForm::BankListDblClick(int index) {
    if (index < 0 || index >= static_cast<int>(lines.size())) return;
    letter = lines[index][5];
    code = 1;
}

// The list is rebuilt after the assign dialog, because it may have changed the slots.
void TBankListForm::Assign1Click(const std::function<void()>& openAssign) {
    if (openAssign) openAssign();
    FormShow();
}

// Runs "close all", then empties both this list and the assign dialog's rows before showing the
// list again.
void TBankListForm::CloseAllBtnClick(TAssignBank2& assign, const CommandRunner& run) {
    run("close all");
    lines.clear();
    assign.clearRows();
    FormShow();
}

// ---------------------------------------------------------------------------------------
// Console forms

namespace {

void showassign(const TAssignBank2& d) {
    printout("Present Working Directory: %s\n", d.pwd.c_str());
    printout("Find Mode: %s\n", d.findModeItem == 1 ? "Advanced" : "Manual");
    printout("Default Vam: %s\n", d.vamSelection >= 0 ? TAssignBank2::vamItems()[d.vamSelection].c_str() : "");
    for (const TBankOpenItems& row : d.rows)
        if (!row.fileName.empty())
            printout("%s: %s%s%s\n", row.caption.c_str(), row.fileName.c_str(),
                     row.vamBoxEnabled ? "  Vam mode: " : "", row.vamBoxEnabled ? row.vamModeItem.c_str() : "");
}

}  // namespace

// assigndialog, then lines of: <letter> <file> | <letter> - (empty the row) | find m|a |
// dvam <letter|none> | vammode <letter> s|a | ok | cancel.
int assigndialogcmd(std::FILE* in) {
    // Returns 27 on end of input or abort, 0 after cancel or a successful ok, and -1 when applyOK
    // stops at a file that is not a bank. Lines are read until one of these occurs.
    TAssignBank2& d = assignBank2;
    d.FormActivate();
    skipline(in);
    showassign(d);
    char token[80];
    for (;;) {
        int cls = gettoken(token, in, 0, tokenSize);
        if (cls == inputEnd || cls == abortToken) {
            d.CancelButtonClick();
            return 27;
        }
        if (cls == lineEnd) continue;
        const std::string word = token;
        if (word == "ok") {
            skipline(in);
            d.OKButton1Click();
            return d.applyOK() == 0 ? 0 : -1;
        }
        if (word == "cancel") {
            skipline(in);
            d.CancelButtonClick();
            return 0;
        }
        if (word == "find") {
            cls = gettoken(token, in, 0, tokenSize);
            d.findModeItem = (cls == wordToken && token[0] == 'a') ? 1 : 0;
        } else if (word == "dvam") {
            cls = gettoken(token, in, 0, tokenSize);
            int item = -1;
            // A letter maps through slotitem. "none", w or any other word gives item 0, "None".
            if (cls == wordToken && std::strlen(token) == 1) item = TAssignBank2::slotitem(token[0] - 'a');
            d.vamSelection = item < 0 ? 0 : item;
        } else if (word == "vammode") {
            cls = gettoken(token, in, 0, tokenSize);
            // Only rows whose Vam box is enabled take the mode. "vammode c s" sets row c to
            // "Simple"; any other second word gives "Advanced".
            const int slot = token[0] - 'a';
            cls = gettoken(token, in, 0, tokenSize);
            for (TBankOpenItems& row : d.rows)
                if (row.slot - 'a' == slot && row.vamBoxEnabled) row.vamModeItem = token[0] == 's' ? "Simple" : "Advanced";
        } else if (cls == wordToken && word.size() == 1 && word[0] >= 'a' && word[0] <= 'z' && word[0] != 'w') {
            // The rest of the line is the file name.
            std::string name;
            // The file name is the rest of the line, taken raw and then trimmed. "c   data.cbk "
            // gives "data.cbk", and "c -" empties row c.
            for (int c = chop(in); c != '\n' && c != -1; c = chop(in)) name.push_back(static_cast<char>(c));
            while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
            std::size_t b = 0;
            while (b < name.size() && std::isspace(static_cast<unsigned char>(name[b]))) ++b;
            name = name.substr(b);
            if (name == "-") name.clear();
            for (TBankOpenItems& row : d.rows)
                if (row.slot == word[0]) row.BankFileNameChange(name);
            // The line end has already been read with the name, so no skipline follows.
            continue;
        } else {
            printout("Rows: <letter> <file>, find <m|a>, dvam <letter|none>, vammode <letter> <s|a>, ok, cancel\n");
        }
        skipline(in);
    }
}

// banklist [<line number> | closeall | cancel]
int banklistcmd(std::FILE* in) {
    // Lists the assigned banks numbered from 1. "banklist 2" chooses the second line through
    // OKBtnClick(1); closeall, cancel or anything else set the form's code. 27 is returned only
    // when the code is -1.
    TBankListForm& f = bankListForm;
    f.FormShow();
    for (std::size_t i = 0; i < f.lines.size(); ++i) printout("%zu  %s\n", i + 1, f.lines[i].c_str());
    char token[80];
    const int cls = gettoken(token, in, 0, tokenSize);
    if (cls == numberToken) {
        f.OKBtnClick(tokenint(token) - 1);
    } else if (cls == wordToken && std::strcmp(token, "closeall") == 0) {
        f.CloseAllBtnClick(assignBank2);
        f.code = 2;
    } else if (cls == wordToken && std::strcmp(token, "cancel") == 0) {
        f.CancelBtnClick();
    } else {
        f.OKBtnClick(-1);
    }
    // The rest of the line is skipped unless the token read already ended it.
    if (cls != lineEnd && cls != inputEnd && cls != abortToken) skipline(in);
    if (f.code == 1) printout("Bank %c chosen.\n", f.letter);
    return f.code == -1 ? 27 : 0;
}

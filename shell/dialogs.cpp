#include "shell/dialogs.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/date.h"
#include "core/printout.h"
#include "graphs/line_styles.h"
#include "platform/files.h"
#include "platform/home.h"
#include "platform/screen.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "regress/regress_state.h"
#include "regress/regset_dialog.h"
#include "regress/settings_commands.h"
#include "series/series_state.h"
#include "shell/menu.h"
#include "forms/paths.h"
#include "shell/shell_commands.h"

TJex7OptionFm::TJex7OptionFm() : Form("Jex7 Options") {
    button("OutputFontBtn", "Change Output Window Font").onClick = [] { fontdialog(mainFont, "Font"); };
    button("BackgroundColorBtn", "Change Background Color").onClick = [] { colordialog(mainColor); };
    check("AutoFontSizeBtn", "Automatic Font Size", mainAutoFontSize).onClick = [] {
        mainAutoFontSize = !mainAutoFontSize;
    };
    check("AutoCompleteBox", "Automatic Completion", autoComplete).onClick = [] { autoComplete = !autoComplete; };
    button("GraphFontBtn", "Configure Graph Window Font").onClick = [] { fontdialog(Main.graphFont, "Font"); };
    button("ConfigureGraphBtn", "Configure Graphs").onClick = [] { graphs::showgraphsettings(false); };
    button("ConfigurePrinterBtn", "Configure Printer").onClick = [] { printersetupdialog(); };
    button("ConfigureRegressionBtn", "Set Regression Options").onClick = [] { regsetdialog(); };
    check("ZipBox", "Zip", mainRegZipChecked).onClick = [] { setregzip(!mainRegZipChecked); };
    Form::Radio& r = radio("OryRunType", "Orrery Model Interface", {"Tiny Model Style", "Norvane Style"});
    r.index = Main.modelInterface == 0 || Main.modelInterface == 1 ? Main.modelInterface : -1;
    r.onClick = [&r] {
        if (r.index == 0 || r.index == 1) Main.modelInterface = r.index;
    };
    button("DoneBtn", "Done").onClick = [this] { close(); };
    // Four tab pages over the Done button.
    using L = Layout;
    layout(L::column({L::pages(
        "Jex7OptionsPages",
        {L::page("OutputWindowOptions", "Output Window Options",
                 {L::control("OutputFontBtn"), L::control("BackgroundColorBtn"), L::control("AutoFontSizeBtn"),
                  L::control("AutoCompleteBox")}),
         L::page("GraphWindowOptions", "Graph Window Options",
                 {L::control("GraphFontBtn"), L::control("ConfigureGraphBtn"), L::control("ConfigurePrinterBtn")}),
         L::page("RegressionOptionsPage", "RegressionOptionsPage",
                 {L::control("ConfigureRegressionBtn"), L::control("ZipBox")}),
         L::page("OrreryOptionsPage", "Orrery Options", {L::control("OryRunType")})})}));
}

void TJex7OptionFm::FormResize() { pagesWidth = width <= 50 ? 50 : width - 15; }

void TJex7OptionFm::activate() { FormResize(); }

void showoptions() {
    // A fresh model each time, so that its controls show the present state.
    TJex7OptionFm dialog;
    dialog.showModal();
}

namespace {

// The folders in a folder, by name, after ".." (none when it cannot be read).
std::vector<std::string> subfolders(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code kind;
        if (entry.is_directory(kind)) out.push_back(entry.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    out.insert(out.begin(), "..");
    return out;
}

}  // namespace

TChDirForm::TChDirForm() : Form("Folder Selection") {
    place = Place::corner;
    top = static_cast<int>(static_cast<float>(platform::screenWidth()) / 800.0f * 200.0f);
    left = 0;
    // The folder list under "Look in": choosing a folder makes it the edit box's folder, and
    // the list shows the folders in it (the edit box alone on the console).
    Form::Field& folders = field("ChDirListBox", "Look in", "");
    folders.kind = Form::Field::Kind::listBox;
    folders.inConsole = false;
    folders.chars = 40;
    folders.onChange = [this] {
        Form::Field* list = findField("ChDirListBox");
        if (list->text.empty()) return;
        std::filesystem::path chosen = std::filesystem::path(text("ChDirEditBox")) / list->text;
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::weakly_canonical(chosen, error);
        setText("ChDirEditBox", (error ? chosen : folder).string());
    };
    field("ChDirEditBox", "Folder", "").onChange = [this] {
        Form::Field* list = findField("ChDirListBox");
        list->items = subfolders(text("ChDirEditBox"));
        list->text.clear();
    };
    using L = Layout;
    layout(L::column({L::text("Look in"), L::grid(1, {L::control("ChDirListBox")}), L::control("ChDirEditBox")}));
    Form::Button& ok = button("ChDirOKBtn", "&OK");
    ok.isDefault = true;
    ok.onClick = [this] { ChDirOKBtnClick(); };
    Form::Button& cancel = button("ChDirCancelBtn", "&Cancel");
    cancel.isCancel = true;
    cancel.onClick = [this] { close(); };
}

void TChDirForm::activate() { setText("ChDirEditBox", platform::currentDirectory()); }

void TChDirForm::ChDirOKBtnClick() {
    const std::string dir = text("ChDirEditBox");
    if (!dir.empty()) platform::changeDirectory(nativepath(dir));
    close();
}

void ChangeDirClick() {
    TChDirForm form;
    form.showModal();
    recordworkingdirectory();
    pwdcmd();
}

const char* const aboutText =
    "Jex7 is a tool for economic research. It handles:\n"
    "  data banks of time series;\n"
    "  regression, with statistics such as mexvals;\n"
    "  soft imposition of polynomial-lag and other constraints;\n"
    "  constraints across equations, SUR and common-coefficient regression;\n"
    "  graphs;\n"
    "  building and using simultaneous-equation models;\n"
    "  building multisectoral models that combine input-output and regression analysis.\n"
    "This is version 7.41 for Windows\n";

const char* aboutEditionLine =
    "This edition runs at a terminal and is kept as a project of its own: its README says how "
    "to build, test and use it.";

std::string abouttext() { return std::string(aboutText) + aboutEditionLine + "\n"; }

TAboutBox::TAboutBox() : Form("About Jex7") {
    // The memo is read-only; the OK button is there but hidden. Two pictures side by side
    // above the memo; a key or a click anywhere closes the box.
    Form::Field& memo = field("Memo1", "", abouttext());
    memo.enabled = false;
    memo.kind = Form::Field::Kind::memo;
    Form::Button& ok = button("Button1", "&OK");
    ok.enabled = false;
    ok.inWindow = false;
    ok.onClick = [this] { close(); };
    anyInputCloses = true;
    windowFromModel = true;
    background = 0xFFFFFF;  // white
    using L = Layout;
    layout(L::column({L::row({L::picture("program"), L::picture("graph")}), L::control("Memo1")}));
}

std::string TAboutBox::consoleText() const {
    std::string out = "[" + caption() + "]\n";
    std::string line;
    for (char c : abouttext()) {
        if (c != '\n') {
            line += c;
            continue;
        }
        out += "  " + line + "\n";
        line.clear();
    }
    return out;
}

std::string TAboutBox::howToAnswer(bool) const { return "  Any answer (or Enter) closes it.\n"; }

// A key or a click anywhere closes the box.
bool TAboutBox::answer(const std::string&) {
    close();
    return true;
}

TWren1::TWren1() : Form("Wren's Box") {
    field("Edit1", "Name of Programmer", "");
    button("OKButton", "OK").onClick = [] {};
    radio("RadioButton", "", {"RadioButton1", "RadioButton2", "RadioButton3"});
}

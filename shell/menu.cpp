#include "shell/menu.h"

#include <strings.h>

#include "core/printout.h"
#include "interp/state.h"
#include "models/fixforms.h"
#include "models/modelmenu.h"
#include "models/orybuild.h"
#include "models/oryrun.h"
#include "models/oryrunrev.h"
#include "models/runctrl.h"
#include "models/tables.h"
#include "platform/files.h"
#include "platform/home.h"
#include "platform/platform.h"
#include "regress/regress_state.h"
#include "regress/regset_dialog.h"
#include "regress/settings_commands.h"
#include "shell/dialogs.h"
#include "forms/form.h"
#include "forms/mainform.h"
#include "shell/menu_annot.h"
#include "shell/menu_handlers.h"
#include "forms/recentfiles.h"
#include "shell/shell_commands.h"
#include "shell/start.h"
#include "views/window_menu.h"
#include "views/view_window.h"

namespace {

std::vector<MenuItem> tree;
bool built = false;

MenuItem item(const std::string& caption, std::function<void()> click = nullptr) {
    MenuItem m;
    m.caption = caption;
    m.onClick = std::move(click);
    return m;
}

// An item whose handler belongs to a part of the system that this version lacks.
MenuItem other(const std::string& caption) {
    MenuItem m;
    m.caption = caption;
    const std::string name = plaincaption(caption);
    m.onClick = [name] { notavailable(name); };
    return m;
}

MenuItem separator() {
    MenuItem m;
    m.separator = true;
    return m;
}

// An item with its shortcut key.
MenuItem withkey(MenuItem m, const char* key) {
    m.shortcut = key;
    return m;
}

MenuItem hidden(MenuItem m) {
    m.visible = [] { return false; };
    return m;
}

MenuItem disabled(MenuItem m) {
    m.enabled = [] { return false; };
    return m;
}

// Enabled while a graph window is shown.
MenuItem whilegraphshown(MenuItem m) {
    m.enabled = graphitemsenabled;
    return m;
}

// The execute box: runs the add file it names (choosing one first when it is empty).
void ExecuteButtonClick() {
    std::string name = Main.executeBoxText;
    if (name.empty()) {
        if (!filedialog("Open", "", name) || name.empty()) return;
        if (!platform::fileExists(name)) {
            printout("\nWarning:  File \"%s\"not found.\n", name.c_str());
            return;
        }
        Main.executeBoxText = name;
    }
    if (!platform::fileExists(name)) {
        printout("\nWarning:  File \"%s\"not found.\n", name.c_str());
        return;
    }
    runaddline(name);
}

// The Load button: chooses the file for the execute box.
void SpeedButton7Click() {
    std::string name;
    filedialog("Open", "", name);
    if (name.empty()) return;
    if (!platform::fileExists(name)) {
        printout("\nWarning:  File \"%s\"not found.\n", name.c_str());
        return;
    }
    Main.executeBoxText = name;
}

std::vector<MenuItem> recentitems() {
    std::vector<MenuItem> out;
    if (!recentFiles) return out;
    const std::vector<std::string> captions = recentFiles->captions();
    for (std::size_t i = 0; i < captions.size(); ++i) {
        out.push_back(item(captions[i], [i] { recentFiles->itemClick(static_cast<int>(i)); }));
        // A window's menu is narrow: a long path shows shortened there.
        out.back().windowCaption = "&" + std::to_string(i + 1) + " " + shortenedpath(recentFiles->entries[i], 60);
    }
    if (!out.empty()) out.push_back(separator());
    return out;
}

// A fixed row of the Window menu: shown while its registered window is visible; it brings the
// window forward, or, when the window has a menu, that menu hangs under it.
MenuItem toolwindowrow(const std::string& caption) {
    MenuItem m = item(caption, [caption] {
        if (const ToolWindow* w = toolwindow(caption); w && w->show) w->show();
    });
    m.visible = [caption] {
        const ToolWindow* w = toolwindow(caption);
        return w && w->visible && w->visible();
    };
    if (const ToolWindow* w = toolwindow(caption); w && w->menu) m.items = w->menu();
    // A row with the window's own menu under it opens that menu; a row without one is an item.
    if (!m.items.empty()) m.onClick = nullptr;
    m.onOpen = [caption] {
        if (const ToolWindow* w = toolwindow(caption); w && w->activate) w->activate();
    };
    return m;
}

// The rows of the dialogs shown without waiting: a row is shown while a windowed front end
// shows the dialog's window (never on the console), and brings that window forward.
void registerformwindows() {
    struct Row {
        const char* caption;
        Form& (*form)();
    };
    const Row rows[] = {
        {"Run ", []() -> Form& { return RunForm(); }},
        {"Tables", []() -> Form& { return TablesFm(); }},
        {"Regression Setting", regsetform},
        {"OryBuild", []() -> Form& { return OryBldForm(); }},
        {"Mac Mender", []() -> Form& { return MacFixFm(); }},
        {"Vec Mender", []() -> Form& { return VecFixFm(); }},
    };
    for (const auto& [caption, form] : rows) {
        ToolWindow tool;
        // (Asked first whether any window is shown, so the console makes no dialog to answer.)
        tool.visible = [form = form] { return formWindowHost && form().windowShown(); };
        tool.show = [form = form] { form().bringForward(); };
        tool.close = [form = form] { form().close(); };
        registertoolwindow(caption, std::move(tool));
    }
    // Run Orb: the full run dialog when its window shows, else the revised one.
    ToolWindow orb;
    orb.visible = [] {
        return formWindowHost && (ORYRunFm().windowShown() || ORYRunRevForm().windowShown());
    };
    orb.show = [] {
        if (ORYRunFm().windowShown()) ORYRunFm().bringForward();
        else ORYRunRevForm().bringForward();
    };
    orb.close = [] {
        for (Form* f : {static_cast<Form*>(&ORYRunFm()), static_cast<Form*>(&ORYRunRevForm())})
            if (f->windowShown()) f->close();
    };
    registertoolwindow("Run Orb", std::move(orb));
    // Bank Listing: the bank list of Look at a Bank while a windowed front end shows it.
    ToolWindow banks;
    banks.visible = [] { return formWindowHost && bankListShown(); };
    banks.show = [] {
        if (Form* f = bankListShown()) f->bringForward();
    };
    banks.close = [] {
        if (Form* f = bankListShown()) f->close();
    };
    registertoolwindow("Bank Listing", std::move(banks));
}

// The Window menu: Close All Editors, Close All Other, a separator, a row per registered
// editor (by its number), then the fixed rows, each shown while its window is visible.
std::vector<MenuItem> windowrows() {
    MenuItem closeEditors = item("Close All Editors", [] { Main.CloseAllEditors1Click(); });
    closeEditors.enabled = [] { return Main.editorCount != 0; };
    MenuItem closeOther = item("Close All Other", [] { Main.CloseAllOther1Click(); });
    closeOther.enabled = [] { return anytoolwindowvisible(); };
    std::vector<MenuItem> out = {closeEditors, closeOther, separator()};
    for (MenuItem& m : editorwindowitems()) out.push_back(std::move(m));
    for (const char* row : windowRowCaptions) out.push_back(toolwindowrow(row));
    return out;
}

}  // namespace

void buildmainmenu() {
    registergraphwindows();
    registerviewwindows();
    registerannotationwindow();
    registerformwindows();
    MenuItem autoSize = item("&Auto Font Size", AutoFontSizeClick);
    autoSize.checked = [] { return mainAutoFontSize; };
    MenuItem autoCompleteItem = item("Autocomplete", [] { autoComplete = !autoComplete; });
    autoCompleteItem.checked = [] { return autoComplete; };
    MenuItem file = submenu("&File", {
        item("Open Editor", [] { Main.Editor1Click(); }),
        item("Execute Script", ExecuteButtonClick),
        hidden(withkey(item("Execute File", ExecuteButtonClick), "F9")),
        item("Change Directory", ChangeDirClick),
        item("Open WordPad", WordPad1Click),
        item("Clear Results Window", [] { Main.Clearresults1Click(); }),
        item("Change Font", FontDlgClick),
        autoSize,
        item("Set Background Color", BackgroundColor1Click),
        autoCompleteItem,
        submenu("Command Cache", {item("Display Previous Commands", [] { Main.DisplayPreviousCommands1Click(); }),
                               item("Clear Cache", [] { Main.ClearCache1Click(); }),
                               item("Replay Cached Commands", [] { Main.ReplayCachedCommands1Click(); })}),
        separator(),
    });
    for (MenuItem& m : recentitems()) file.items.push_back(m);
    file.items.push_back(item("Open DOS Window", DOS1Click));
    // Opened, it lists the recent files as they are now (the editors add to the list).
    file.onOpen = [] {
        for (MenuItem& m : tree) {
            if (m.caption != "&File") continue;
            std::vector<MenuItem>& items = m.items;
            std::size_t first = 0, end = 0;
            while (first < items.size() && !items[first].separator) ++first;
            while (end < items.size() && items[end].caption != "Open DOS Window") ++end;
            if (first >= end) return;
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(first + 1), items.begin() + static_cast<std::ptrdiff_t>(end));
            const std::vector<MenuItem> recent = recentitems();
            items.insert(items.begin() + static_cast<std::ptrdiff_t>(first + 1), recent.begin(), recent.end());
        }
    };
    file.items.push_back(item("Exit", [] {
        // the main window closes, unless an editor kept its text open
        if (shutdown() == 0) quitRequested = true;
    }));

    MenuItem windowmenu = submenu("&Window", windowrows());
    // Opened, it lists the editors open now.
    windowmenu.onOpen = [] {
        Main.MainWindowClick();
        for (MenuItem& m : tree)
            if (m.caption == "&Window") m.items = windowrows();
    };
    MenuItem zip = item("&Zip", MainRegZipClick);
    zip.checked = [] { return mainRegZipChecked; };
    MenuItem cmdBtn = item("CmdBtn", [] { Main.panelTop = !Main.panelTop; });
    cmdBtn.checked = [] { return Main.panelTop; };
    tree = {
        file,
        submenu("&Edit", {withkey(item("Cut", [] { Main.Cut1Click(); }), "Ctrl+X"),
                       withkey(item("Copy", [] { Main.Copy1Click(); }), "Ctrl+C"),
                       withkey(item("Paste", [] { Main.Paste1Click(); }), "Ctrl+V"), item("&Options", showoptions)}),
        submenu("&Bank", {item("Assign Data Banks", Assign1Click), item("Close All Banks", CloseAllBanks1Click),
                       item("Assign Workspace Bank", Workspace1Click), item("Look at a Bank", Look1Click),
                       item("List Loaded Banks", List1Click), item("Zap:  Clear Workspace Memory", Zap1Click)}),
        submenu("&Graph", {whilegraphshown(item("Save", GraphSaveAsClick)), item("Settings", GraphSettingsClick),
                        item("Font", GraphFontClick), whilegraphshown(item("Shift1", S1Click)),
                        whilegraphshown(item("Shift2", Shift21Click)), item("Printer setup", printersetupdialog),
                        whilegraphshown(item("Print", Print1Click)), other("Annotations"),
                        item("Graph Browser", GraphBrowser1Click)}),
        submenu("&Regression", {item("Settings", RegresSettingsClick), zip}),
        item("&Editor", [] { Main.Editor1Click(); }),
        submenu("&Model", {item("Edit Master File", ModelMasterClick), item("Build Macro Model", ModelBuildClick), withkey(item("Run Macro Model", [] { RunForm().showModal(true); }), "F7"),
                        item("Run &OryBuild and compile model", [] { OryBldForm().showModal(true); }), hidden(item("Run VecMender", [] {
                            vecFixRunBatch = true;
                            VecFixFm().showModal(true);
                        })),
                        hidden(item("Run MacMender", [] {
                            macFixRunBatch = true;
                            MacFixFm().showModal(true);
                        })), withkey(item("Run &Orb Model", RunOrb1Click), "F8"),
                        item("Tables - Configure and Run", Tables1Click), item("Express Tables - Run Tabrun.bat", ExpressTables1Click)}),
        windowmenu,
        submenu("&Help", {item("Contents", [] { openhelppage(helpContentsPage); }),
                       item("Tutorial", [] { openhelppage(helpTutorialPage); }),
                       withkey(item("Reference", [] { openhelppage(helpReferencePage); }), "F1"),
                       item("About",
                            [] {
                                TAboutBox box;
                                box.showModal();
                            }),
                       item("Online Help", [] { openwebaddress(onlineHelpAddress, "Online Help"); }),
                       item("Check For Updates", [] { openwebaddress(updatesAddress, "Check For Updates"); }),
                       item("Norvane Web Site", [] { openwebaddress(makerSiteAddress, "Norvane Web Site"); })}),
        submenu("Toolbar", {item("FileOpenBtn", [] { Main.Editor1Click(); }), item("SpeedButton3", ChangeDirClick), item("SpeedButton4", FontDlgClick),
                         item("SpeedButton5", Look1Click), item("SpeedButton6", GraphSettingsClick), cmdBtn,
                         item("SpeedButton1", [] { openhelppage(helpReferencePage); }),
                         item("SpeedButton2", ExecuteButtonClick), item("Load", SpeedButton7Click),
                         item("ExecuteBox",
                              [] {
                                  std::string name;
                                  if (platform::current().askText("ExecuteBox", "Toolbar", name))
                                      Main.executeBoxText = name;
                              }),
                         hidden(disabled(item("Execute", ExecuteButtonClick)))}),
    };
    installannotationmenus(tree);
    built = true;
}

std::vector<MenuItem>& mainmenu() {
    if (!built) buildmainmenu();
    return tree;
}

void runmenupath(const std::string& path) {
    buildmainmenu();  // the recent-files items follow the list
    if (path.empty()) {
        std::string list = listmenu(tree, 0, true);
        if (!list.empty()) list.pop_back();
        platform::current().notice(list);
        return;
    }
    runmenuitems(tree, path);
}


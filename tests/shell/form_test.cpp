// The console forms: the line that says how to answer a form, the answers it takes by the
// names it shows, what is shown again after an answer, and the file dialogs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scripted_platform.h"
#include "forms/form.h"

namespace form_test {

// A dialog with a field, a check box, a radio group with a caption, OK (default) and Cancel.
struct Sample : Form {
    bool ok = false, cancelled = false;
    Sample() : Form("Sample") {
        field("Edit1", "Value", "x");
        check("Box", "&Keep", false);
        radio("RG", "Kind of run", {"Plain", "Fancy"}).index = 0;
        Button& okButton = button("OKBtn", "&OK");
        okButton.isDefault = true;
        okButton.onClick = [this] {
            ok = true;
            close();
        };
        Button& cancel = button("CancelBtn", "Cancel");
        cancel.isCancel = true;
        cancel.onClick = [this] {
            cancelled = true;
            close();
        };
    }
};

TEST(Forms, TheLastLineSaysHowToAnswerWithTheNamesShown) {
    platform::ScopedScriptedPlatform screen;
    Sample form;
    form.showModal();
    ASSERT_EQ(screen.platform.forms.size(), 1u);
    const std::string& text = screen.platform.forms[0];
    // Every name the line mentions stands in the form above it.
    const std::string how = "  Answer: name=text for a field; the caption of a button, box or item (or Kind of run=number "
                            "from 0); Enter = OK\n";
    ASSERT_GE(text.size(), how.size());
    EXPECT_EQ(text.substr(text.size() - how.size()), how) << text;
    for (const char* shown : {"  Edit1 = x\n", "[ ] Keep", "Kind of run: (*) Plain ( ) Fancy", "<OK> <Cancel>"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown;
    EXPECT_TRUE(form.ok);  // no answer: the default button
    // A window shown without waiting says that Leave keeps it open.
    Form window("Window");
    window.button("Go", "Go");
    EXPECT_EQ(window.howToAnswer(true), "  Answer: the caption of a button; Enter or Leave keeps it open\n");
}

TEST(Forms, AnswersByTheNamesShownAndEnter) {
    struct Case {
        std::vector<std::string> answers;
        std::string edit;
        bool box;
        int kind;
        bool ok, cancelled;
    } cases[] = {
        {{"Edit1=fig", "OK"}, "fig", false, 0, true, false},
        {{"Edit1 = fig", "OK"}, "fig", false, 0, true, false},   // as the form shows it
        {{"Edit1 =  two blanks", ""}, " two blanks", false, 0, true, false},  // Enter is OK
        {{"Keep", "Kind of run=1", "ok"}, "x", true, 1, true, false},
        {{"kind of run=Fancy", "OK"}, "x", false, 1, true, false},
        {{"RG=1", "Plain", "OK"}, "x", false, 0, true, false},
        {{"Kind of run=2", "Cancel"}, "x", false, 0, false, true},  // no item 2: refused
        {{"Edit1=y", "Cancel"}, "y", false, 0, false, true},
    };
    for (const Case& c : cases) {
        platform::ScopedScriptedPlatform screen;
        screen.platform.answers.assign(c.answers.begin(), c.answers.end());
        Sample form;
        form.showModal();
        EXPECT_EQ(form.text("Edit1"), c.edit) << c.answers[0];
        EXPECT_EQ(form.findCheck("Box")->checked, c.box) << c.answers[0];
        EXPECT_EQ(form.ok, c.ok) << c.answers[0];
        EXPECT_EQ(form.cancelled, c.cancelled) << c.answers[0];
    }
}

TEST(Forms, AnAnswerShowsOnlyWhatChangedAndARefusalSaysHow) {
    platform::ScopedScriptedPlatform screen;
    screen.platform.answers = {"Edit1=fig", "nonsense", "OK"};
    Sample form;
    form.showModal();
    ASSERT_EQ(screen.platform.shown.size(), 3u);
    EXPECT_EQ(screen.platform.shown[0], screen.platform.forms[0]);  // the whole form first
    EXPECT_EQ(screen.platform.shown[1], "[Sample]\n  Edit1 = fig\n");
    EXPECT_EQ(screen.platform.shown[2],
              "  Not an answer of this form: \"nonsense\". Answer: name=text for a field; the caption of a button, box "
              "or item (or Kind of run=number from 0); Enter = OK\n");
    EXPECT_TRUE(form.ok);
}

TEST(Forms, ListItemsAreChosenAsButtonsAndWindowOnlyControlsAreNotShown) {
    // A list of items shows them numbered before the buttons, chosen by the number or the
    // caption; a button of the window alone is neither shown nor taken; a button's console
    // caption is the one shown and taken; onClose runs however the form closes.
    struct Picker : Form {
        int chosen = -1, closes = 0;
        Picker() : Form("Picker") {
            List& l = list("Lines", {"Bank a: us.bnk", "Bank c: hist.vam"});
            l.onChoose = [this, &l] {
                chosen = l.index;
                close();
            };
            Field& pwd = label("PWD", "/somewhere");
            pwd.inConsole = false;
            button("OKBtn", "&OK").inConsole = false;
            button("AssignBanksBtn", "&Assign Data Banks").consoleCaption = "Assign";
            button("CancelBtn", "&Cancel").isCancel = true;
            onClose = [this] { ++closes; };
        }
    };
    struct Case {
        std::string answer;
        int chosen;
        bool open;
    } cases[] = {{"2", 1, false}, {"1  bank a: us.bnk", 0, false}, {"OK", -1, true}, {"OKBtn", -1, true},
                 {"Assign", -1, false}, {"Assign Data Banks", -1, false}, {"PWD=x", -1, true}};
    {
        Picker form;
        EXPECT_EQ(form.consoleText(), "[Picker]\n  <1  Bank a: us.bnk> <2  Bank c: hist.vam> <Assign> <Cancel>\n");
        EXPECT_EQ(form.howToAnswer(false), "  Answer: the caption of a button; Enter = Cancel\n");
        platform::ScopedScriptedPlatform screen;
        form.showModal();  // no answer: Cancel
        EXPECT_EQ(form.closes, 1);
        EXPECT_EQ(form.chosen, -1);
    }
    for (const Case& c : cases) {
        Picker form;
        const bool taken = form.answer(c.answer);
        EXPECT_EQ(taken, !c.open) << c.answer;
        EXPECT_EQ(form.chosen, c.chosen) << c.answer;
        EXPECT_EQ(form.closes, c.open ? 0 : 1) << c.answer;
    }
}

TEST(FileDialogs, TakeNameEqualsTextOrTheNameAloneAndASaveDialogReadsSave) {
    struct Case {
        FileDialogKind kind;
        std::string answer;
        bool chosen;
        std::string name;
    } cases[] = {
        {FileDialogKind::save, "file name=styles.add", true, "styles.add"},
        {FileDialogKind::save, "File Name = my file.add", true, "my file.add"},
        {FileDialogKind::open, "name=other.add", true, "other.add"},
        {FileDialogKind::open, "plain.add", true, "plain.add"},
        {FileDialogKind::save, "Save", true, "preset.cfg"},
        {FileDialogKind::save, "", true, "preset.cfg"},
        {FileDialogKind::open, "Open", true, "preset.cfg"},
        {FileDialogKind::open, "Cancel", false, ""},
    };
    for (const Case& c : cases) {
        platform::ScopedScriptedPlatform screen;
        screen.platform.answers = {c.answer};
        std::string name;
        EXPECT_EQ(filedialog("Title", "preset.cfg", name, c.kind), c.chosen) << c.answer;
        EXPECT_EQ(name, c.name) << c.answer;
        ASSERT_EQ(screen.platform.forms.size(), 1u);
        const std::string button = c.kind == FileDialogKind::save ? "<Save> <Cancel>" : "<Open> <Cancel>";
        EXPECT_NE(screen.platform.forms[0].find("  file name = preset.cfg\n  " + button + "\n"), std::string::npos)
            << screen.platform.forms[0];
    }
    // A key the dialog does not have is refused, and the dialog asks again.
    platform::ScopedScriptedPlatform screen;
    screen.platform.answers = {"folder=x", "kept.add"};
    std::string name;
    EXPECT_TRUE(filedialog("Title", "", name, FileDialogKind::save));
    EXPECT_EQ(name, "kept.add");
    ASSERT_EQ(screen.platform.shown.size(), 2u);
    EXPECT_NE(screen.platform.shown[1].find("Not an answer of this dialog: \"folder=x\""), std::string::npos);
}

}  // namespace form_test

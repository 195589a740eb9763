// What the console shows at its prompts: the keys a terminal sends, the hints of boxes, and a
// form's later prompts, which show only what changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/scripted_platform.h"

namespace prompts_test {

// The escape sequences of the function keys in xterm's numbering (SS3 P..S for F1..F4, CSI
// n ~ with 11..15, 17..21, 23, 24 for F1..F12, a modifier parameter 1 + Shift 1, Alt 2,
// Ctrl 4), the Linux console's ESC [ [ A..E, and the control characters of Ctrl+letter.
TEST(KeyNames, TheBytesATerminalSendsNameTheirKey) {
    struct Case {
        std::string bytes, name;
    } cases[] = {
        {"\x1bOP", "F1"},        {"\x1bOS", "F4"},         {"\x1b[11~", "F1"},        {"\x1b[14~", "F4"},
        {"\x1b[15~", "F5"},      {"\x1b[17~", "F6"},       {"\x1b[19~", "F8"},        {"\x1b[20~", "F9"},
        {"\x1b[21~", "F10"},     {"\x1b[23~", "F11"},      {"\x1b[24~", "F12"},       {"\x1b[[A", "F1"},
        {"\x1b[[E", "F5"},       {"\x1b[1;2R", "Shift+F3"}, {"\x1b[15;5~", "Ctrl+F5"}, {"\x1b[21;3~", "Alt+F10"},
        {"\x1bOR", "F3"},        {"\x13", "Ctrl+S"},       {"\x0e", "Ctrl+N"},        {"\x03", "Ctrl+C"},
        {"\x1a", "Ctrl+Z"},      {"\x01", "Ctrl+A"},       {"\x1b", "Escape"},
        // Not keys the windows know: Tab, Enter, Backspace, letters, the key names typed as
        // words, arrows, numbers of no function key, broken sequences.
        {"\t", ""},              {"\r", ""},               {"\n", ""},                {"\x08", ""},
        {"a", ""},               {"F9", ""},               {"Ctrl+S", ""},            {"\x1b[A", ""},
        {"\x1b[16~", ""},        {"\x1b[22~", ""},         {"\x1b[25~", ""},          {"\x1b[20", ""},
        {"\x1b[;5~", ""},        {"\x1b[1;2;3P", ""},      {"\x1bOT", ""},            {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::keyname(c.bytes), c.name) << testing::PrintToString(c.bytes);
}

TEST(BoxAnswers, AnOkBoxTakesAnyLineAndTheOthersOnlyTheirAnswers) {
    using platform::Answer;
    using platform::Buttons;
    struct Case {
        Buttons buttons;
        std::string line;
        bool fits;
        Answer answer;
    } cases[] = {
        {Buttons::Ok, "anything", true, Answer::Ok},       {Buttons::Ok, "cancel", true, Answer::Ok},
        {Buttons::Ok, "", true, Answer::Ok},               {Buttons::OkCancel, "maybe", false, Answer::Ok},
        {Buttons::OkCancel, "", true, Answer::Ok},         {Buttons::OkCancel, "C", true, Answer::Cancel},
        {Buttons::OkCancel, "yes", false, Answer::Ok},     {Buttons::YesNo, "ok", false, Answer::Ok},
        {Buttons::YesNo, "", true, Answer::Yes},           {Buttons::YesNoCancel, "cancel", true, Answer::Cancel},
    };
    for (const Case& c : cases) {
        Answer a = Answer::Ok;
        EXPECT_EQ(platform::parseAnswer(c.line, c.buttons, a), c.fits) << c.line;
        if (c.fits) {
            EXPECT_EQ(a, c.answer) << c.line;
        }
    }
    // Each prompt says what Enter gives, and that is the default answer.
    EXPECT_EQ(platform::boxPrompt(Buttons::OkCancel), "[OK/cancel] (Enter = OK) ");
    EXPECT_EQ(platform::boxPrompt(Buttons::YesNoCancel), "[Yes/no/cancel] (Enter = Yes) ");
    EXPECT_EQ(platform::defaultAnswer(Buttons::YesNoCancel), Answer::Yes);
    EXPECT_EQ(platform::choicePrompt({"Go on", "Stop"}, 1), "1) Go on  2) Stop (Enter = 2): ");
}

TEST(FormPrompts, OnlyWhatChangedIsShownAgainUnlessSomethingElseWasShown) {
    platform::ScopedScriptedPlatform screen;
    screen.platform.answers = {"a", "b", "c", "d", "e", "f"};
    platform::FormPrompt prompt;
    const std::string first = "[Form]\n  Edit1 = x\n  Edit2 = y\n  <OK>\n  Answer: name=text\n";
    const std::string second = "[Form]\n  Edit1 = x\n  Edit2 = z\n  <OK>\n  Answer: name=text\n";
    const std::string third = "[Form]\n  Edit1 = x\n  Edit2 = z\n  Edit3 = new\n  <OK>\n  Answer: name=text\n";
    std::string answer;
    ASSERT_TRUE(prompt.ask(first, answer));
    ASSERT_TRUE(prompt.ask(second, answer));
    ASSERT_TRUE(prompt.ask(second, answer, "  Not an answer of this form: \"q\"."));
    ASSERT_TRUE(prompt.ask(third, answer));
    platform::countShowing();  // a box, say, came in between
    ASSERT_TRUE(prompt.ask(third, answer));
    const std::vector<std::string> expected = {
        first,
        "[Form]\n  Edit2 = z\n",
        "  Not an answer of this form: \"q\".\n",
        "[Form]\n  Edit3 = new\n",
        third,
    };
    EXPECT_EQ(screen.platform.shown, expected);
    // The platform still gets the whole form each time.
    EXPECT_EQ(screen.platform.forms.back(), third);
    // A form that lost a line is shown whole.
    ASSERT_TRUE(prompt.ask(second, answer));
    EXPECT_EQ(screen.platform.shown.back(), second);
    // A new showing shows the whole form again.
    platform::FormPrompt again;
    screen.platform.answers = {"g"};
    ASSERT_TRUE(again.ask(third, answer));
    EXPECT_EQ(screen.platform.shown.back(), third);
}

}  // namespace prompts_test

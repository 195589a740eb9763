// The command chains: which entry a word resolves to (abbreviations by the order of the
// chains), the gateway of the default-Vam-bank commands, the not-a-command path, the
// commands that are not part of this version, and the inline commands.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "banks/databank.h"
#include "banks/slots.h"
#include "interp/dispatch_table.h"
#include "shell/inline_commands.h"
#include "vam/vam_commands.h"
#include "interp/switches.h"
#include "interp/userfunc.h"
#include "platform/platform.h"
#include "forms/mainform.h"
#include "tests/shell/command_fixture.h"

namespace dispatch_test {

namespace {

// One expected lookup: the word typed, the name of the entry it must reach (null when it must
// reach none), and the chain number, 1 to 4, that resolve must report through its out parameter.
struct Resolution {
    const char* word;
    const char* entry;  // name of the entry it resolves to; null: no command
    int chain;
};

// Each word goes through dispatch::resolve. A prefix lands on the entry the chain order reaches
// first, so "lis" gets listnames while "list" gets listgroups, both in chain 2. Prefixes shorter
// than an entry's own minimum, such as "edi", "gridt", "sa" and "ve", reach nothing. The table
// also expects "gridtyXYZ", a word longer than the name, to reach gridtype.
TEST(DispatchTable, AbbreviationsResolveByTheOrderOfTheChains) {
    const Resolution cases[] = {
        {"list", "listgroups", 2}, {"lis", "listnames", 2}, {"st", "stype", 4},
        {"sta", "stack", 4},       {"fd", "fdup", 2},       {"fda", "fdates", 1},
        {"ed", "edd", 2},          {"edi", nullptr, 0},     {"in", "index", 3},
        {"r", "regress", 1},       {"w", "width", 2},       {"wi", "width", 2},
        {"q", "quit", 1},          {"ti", "title", 4},      {"tit", "title", 4},
        {"titp", "titpch", 4},     {"gridtyXYZ", "gridtype", 3}, {"gridt", nullptr, 0},
        {"ver", "version", 4},     {"vers", "version", 4},  {"ve", nullptr, 0},
        {"XL", "XL", 1},           {"F", nullptr, 0},       {"str", "string", 1},
        {"st", "stype", 4},        {"sav", "save", 4},      {"sa", nullptr, 0},
        {"addt", "addtype", 1},    {"autoc", nullptr, 0},   {"autocom", "autocomplete", 1},
        {"autop", "autoprint", 2}, {"cat", "catch", 2},     {"ca", "catch", 2},
        {"mainfontcolo", "mainfontcolor", 1}, {"mainfontcol", nullptr, 0},
        {"versionx", nullptr, 0},  {"fdatesx", nullptr, 0}, {"rhos", "rhosave", 4},
        {"ann", nullptr, 0},       {"anns", "annsave", 2},  {":", ":", 4},
        {"exi", nullptr, 0},       {"exit", "exit", 1},     {"pa", "pause", 3},
    };
    for (const Resolution& c : cases) {
        int which = 0;
        const dispatch::Entry* entry = dispatch::resolve(c.word, &which);
        // A null expected entry means resolve must return null. The failure message prints the
        // name of whatever entry took the word instead, so a wrong capture is easy to trace.
        if (!c.entry) {
            EXPECT_EQ(entry, nullptr) << c.word << " resolved to " << (entry ? entry->name : "");
            continue;
        }
        // ASSERT returns from the test here, so entry->name below is never read through a null
        // pointer.
        ASSERT_NE(entry, nullptr) << c.word;
        EXPECT_STREQ(entry->name, c.entry) << c.word;
        EXPECT_EQ(which, c.chain) << c.word;
    }
}

// Most letters are entries of their own. The test expects q, r and w to reach the longer quit,
// regress and width rows instead.
TEST(DispatchTable, SingleLettersNameTheirCommands) {
    const Resolution cases[] = {
        {"a", "a", 1}, {"b", "b", 2}, {"c", "c", 2}, {"d", "d", 2}, {"e", "e", 2},
        {"f", "f", 1}, {"g", "g", 3}, {"h", "h", 2}, {"l", "l", 2}, {"p", "p", 3},
        {"q", "quit", 1}, {"r", "regress", 1}, {"s", "s", 3}, {"t", "t", 3},
        {"v", "v", 4}, {"w", "width", 2},
    };
    for (const Resolution& c : cases) {
        int which = 0;
        const dispatch::Entry* entry = dispatch::resolve(c.word, &which);
        ASSERT_NE(entry, nullptr) << c.word;
        EXPECT_STREQ(entry->name, c.entry) << c.word;
        EXPECT_EQ(which, c.chain) << c.word;
    }
}

// A name written out in full reaches its own entry; the one exception is w, which the
// width row before it takes (the same command).
TEST(DispatchTable, EveryFullNameReachesItsOwnCommand) {
    // Chains are numbered 1 to 4 in every test here. Each entry's own full name is resolved with
    // the one-argument form of resolve, which reports no chain.
    for (int which = 1; which <= 4; ++which) {
        for (const dispatch::Entry& entry : dispatch::chain(which)) {
            const dispatch::Entry* found = dispatch::resolve(entry.name);
            ASSERT_NE(found, nullptr) << entry.name;
            if (std::strcmp(entry.name, "w") == 0) EXPECT_STREQ(found->name, "width");
            else EXPECT_STREQ(found->name, entry.name);
        }
    }
}

// The list atop shell/dispatch_table.cpp names every command word by the file of its handler:
// it holds each name of the chains once, and no other word.
TEST(DispatchTable, TheWordListAtopTheTableNamesEveryCommandOnce) {
    // JEX_SOURCE_DIR must expand to a string literal, so that it joins with the relative path by
    // literal concatenation.
    std::ifstream source(JEX_SOURCE_DIR "/shell/dispatch_table.cpp");
    ASSERT_TRUE(source) << "cannot read shell/dispatch_table.cpp";
    // A multiset, so a word listed twice is counted 2 and fails the check that each name appears
    // exactly once.
    std::multiset<std::string> listed;
    bool inList = false;
    for (std::string line; std::getline(source, line);) {
        // The list begins on the line after this header. The header line itself holds no words.
        if (line.find("// Where the handlers are") == 0) {
            inList = true;
            continue;
        }
        // Lines before the header are skipped, and so are lines starting "// handler (" inside the
        // list.
        if (!inList || line.find("// handler (") == 0) continue;
        // The list ends at the first line that does not begin with "//" and three blanks. Parsing
        // stops there, so words further down the file are never counted.
        if (line.rfind("//   ", 0) != 0) break;
        std::istringstream words(line.substr(5));
        // substr(5) drops the five-character prefix. If character 5 is not a blank, the line opens
        // with a handler path, which is read and thrown away. For example, "//   x.cpp store lint"
        // lists store and lint, while a deeper-indented "//     commands" lists commands.
        std::string word;
        // A line either starts with the handler's file (a path) or goes on with words.
        if (line[5] != ' ') words >> word;
        while (words >> word) listed.insert(word);
    }
    // The set holds every entry name across the four chains. A name that sits in two chains is
    // collected once.
    std::set<std::string> names;
    for (int which = 1; which <= 4; ++which)
        for (const dispatch::Entry& entry : dispatch::chain(which)) names.insert(entry.name);
    // The check runs both ways: every chain name must be listed exactly once, and every listed
    // word must be a chain name.
    for (const std::string& name : names) EXPECT_EQ(listed.count(name), 1u) << name;
    for (const std::string& word : listed) EXPECT_TRUE(names.count(word)) << word << " is no command";
}

// matches takes the entry, the word and the word's length. pre(2) accepts a prefix of at least two
// letters, eq() accepts only the whole name, and six() needs at least six letters. Trace: "ad" has
// length 2, which is at least 2, and is a prefix of add, so it is true. "a" has length 1, which is
// below 2, so it is false.
TEST(DispatchTable, MatchRulesCompareTheLongerOfWordAndMinimum) {
    // An Entry is built here from a name, a match rule and a handler. NotAvailable only fills the
    // handler slot, since only matching is tested.
    dispatch::Entry add{"add", dispatch::pre(2), dispatch::NotAvailable{}};
    EXPECT_TRUE(dispatch::matches(add, "ad", 2));
    EXPECT_TRUE(dispatch::matches(add, "add", 3));
    EXPECT_FALSE(dispatch::matches(add, "a", 1));      // shorter than the minimum
    EXPECT_FALSE(dispatch::matches(add, "addx", 4));   // longer than the name
    EXPECT_FALSE(dispatch::matches(add, "ADD", 3));    // case counts
    dispatch::Entry store{"store", dispatch::eq(), dispatch::NotAvailable{}};
    EXPECT_FALSE(dispatch::matches(store, "stor", 4));
    dispatch::Entry grid{"gridtype", dispatch::six(), dispatch::NotAvailable{}};
    EXPECT_TRUE(dispatch::matches(grid, "gridty", 6));
    EXPECT_FALSE(dispatch::matches(grid, "gridt", 5));
}

// Every gateway entry of a chain names a row of the gateway table.
TEST(DispatchTable, GatewayNamesAreKnownToTheGateway) {
    // These are the names the gateway table knows; each gateway row of the chains is checked
    // against them.
    std::set<std::string> known;
    for (const dispatch::GatewayEntry& g : dispatch::gatewayTable()) known.insert(g.name);
    int gateways = 0;
    for (int which = 1; which <= 4; ++which)
        for (const dispatch::Entry& entry : dispatch::chain(which))
            if (std::holds_alternative<dispatch::Gateway>(entry.handler)) {
                ++gateways;
                ASSERT_NE(entry.args.gatewayName, nullptr) << entry.name;
                EXPECT_TRUE(known.count(entry.args.gatewayName)) << entry.name;
            }
    // Requiring more than 40 gateway rows keeps the loop above from passing on an empty scan.
    EXPECT_GT(gateways, 40);
    // punch5 and punchvec are reached directly, without the default-bank test.
    for (const char* word : {"punch5", "p5", "punchvec", "pv"}) {
        const dispatch::Entry* entry = dispatch::resolve(word);
        ASSERT_NE(entry, nullptr);
        EXPECT_FALSE(std::holds_alternative<dispatch::Gateway>(entry->handler)) << word;
    }
}

// ---- through the command loop ----

class DispatchLoop : public CommandFixture {};

// The exact text printed when no usable default Vam bank exists. Results are compared to it
// verbatim, so any further output fails the tests.
constexpr const char* gatewayLines =
    "No default Vam file has been assigned.\n"
    "Use vam command to assign a Vam file, then dvam to make it the default.\n";

TEST_F(DispatchLoop, GatewayCommandWithoutDefaultVamBankPrintsTwoLines) {
    // Every first word here is a gateway command; "in" is the abbreviation the table test resolves
    // to index. Each returns -1 with the two lines alone, so none of the arguments produce output.
    for (const char* line : {"vf x = y + 1", "store", "in 3", "lint a b", "commands"}) {
        clearResults();
        EXPECT_EQ(typed(line), -1) << line;
        EXPECT_EQ(results(), gatewayLines) << line;
    }
    // punch5 does not go through the gateway: without an element it prints its own usage.
    clearResults();
    // Because punch5 skips the gateway, "punch5 x" fails on its own arguments and prints its usage
    // line instead of gatewayLines.
    EXPECT_EQ(typed("punch5 x"), -1);
    EXPECT_EQ(results(), "Usage is: punch5 <filename> <vecname> [<width> <decs> <Indexwidth>]\n");
}

TEST_F(DispatchLoop, GatewayErrorEndsTheAddFileAndLeavesItsArgumentsUnread) {
    // The -1 from vf ends the script, so its second line never runs. scriptClosedByLoop confirms
    // that the loop, not the caller, closed the file.
    EXPECT_EQ(script("vf x = 1\ntext not reached\n"), -1);
    EXPECT_TRUE(scriptClosedByLoop());
    EXPECT_EQ(results(), gatewayLines);
}

// A DataBank whose getser fails with -1, whose collectser empties the list and returns 0, and
// whose storecmd only counts calls. The count shows whether the gateway reached the handler.
class CountingBank : public DataBank {
public:
    std::int16_t getser(const char*, float*, std::int16_t) override { return -1; }
    std::int16_t collectser(std::vector<std::string>& list, const char*, std::int16_t) override {
        list.clear();
        return 0;
    }
    std::int16_t storecmd() override {
        ++stores;
        return 0;
    }
    int stores = 0;
};

TEST_F(DispatchLoop, GatewayWithDefaultBankCallsItsHandler) {
    CountingBank bank;
    // Slot 4 is made the default bank. Both globals are reset at the end of the test, so later
    // tests again see no default bank.
    bankSlots[4] = &bank;
    defaultVamBank = 4;
    EXPECT_EQ(typed("store"), statusTyped);
    EXPECT_EQ(bank.stores, 1);
    EXPECT_EQ(results(), "");
    // With this bank in the default slot, lint returns -1 and prints nothing.
    EXPECT_EQ(typed("lint a b"), -1);  // lint refuses a bank that is not a Vam bank
    EXPECT_EQ(results(), "");
    clearResults();
    std::FILE* none = nullptr;
    // vamcommand is called directly with a pointer to a null FILE pointer. An unknown word still
    // returns 0, but prints the unrecognised-command line.
    EXPECT_EQ(vamcommand(&none, "bogus"), 0);
    EXPECT_EQ(results(), "Unrecognized command: bogus .\n");
    bankSlots[4] = nullptr;
    defaultVamBank = -1;
}

TEST_F(DispatchLoop, DefaultSlotWithoutBankCountsAsNoDefaultBank) {
    // Slot 7 holds no bank, and the gateway treats that the same as having no default set: it
    // prints gatewayLines and returns -1.
    defaultVamBank = 7;  // the slot was set but holds no bank
    EXPECT_EQ(typed("store"), -1);
    EXPECT_EQ(results(), gatewayLines);
}

TEST_F(DispatchLoop, UnknownWordIsNotACommand) {
    EXPECT_EQ(typed("zzz 1 2"), -1);
    EXPECT_EQ(results(), "Not a Jex command.\n");
    clearResults();
    // "F" resolves to nothing, since case counts, so the line takes the not-a-command path rather
    // than reaching f.
    EXPECT_EQ(typed("F x = 1"), -1);  // case counts
    EXPECT_EQ(results(), "Not a Jex command.\n");
}

TEST_F(DispatchLoop, AWordNamingAUserFunctionRunsIt) {
    // %1 and %2 in the body are replaced by the call's arguments: "greet big world" prints "hello
    // big and world". The script then goes on to "text after".
    EXPECT_EQ(script("function greet {\ntext hello %1 and %2\n}\ngreet big world\ntext after\n"), 0);
    EXPECT_EQ(results(), "hello big and world\nafter\n");
    clearResults();
    // The function's stop code ends the calling file too.
    EXPECT_EQ(script("function bad {\nzzz\n}\nbad\ntext after\n"), -1);
    EXPECT_TRUE(scriptClosedByLoop());
    EXPECT_EQ(results(), "Not a Jex command.\n");
    // userFunctions outlives the test, so greet and bad are removed here.
    userFunctions.clear();
}

TEST_F(DispatchLoop, CheckReadsNothingSoTheNextWordIsACommand) {
    // check takes no argument from the line, so "foo" is read as the next command. That fails and
    // ends the script before "text not reached".
    EXPECT_EQ(script("check foo\ntext not reached\n"), -1);
    EXPECT_TRUE(scriptClosedByLoop());
    EXPECT_EQ(results(), "Not a Jex command.\n");
}

// Every command of the chains whose handler is not part of this version yet (the gateway
// commands aside, which test for the default bank first) is recognised by its full name.
std::vector<std::string> notAvailableWords() {
    // This collects the full name of every entry across chains 1 to 4 whose handler holds the
    // NotAvailable alternative.
    std::vector<std::string> words;
    for (int which = 1; which <= 4; ++which)
        for (const dispatch::Entry& entry : dispatch::chain(which))
            if (std::holds_alternative<dispatch::NotAvailable>(entry.handler)) words.push_back(entry.name);
    return words;
}

TEST_F(DispatchLoop, CommandsNotInThisVersionAreRecognised) {
    for (const std::string& word : notAvailableWords()) {
        clearResults();
        // The trailing " a b" shows that arguments do not change the message, which names the full
        // command word.
        EXPECT_EQ(typed(word + " a b"), -1) << word;
        EXPECT_EQ(results(), "\nError:  the " + word + " command is not available in this version.\n");
    }
}

TEST_F(DispatchLoop, NotAvailableInAScriptEndsTheFile) {
    auto words = notAvailableWords();
    // With no NotAvailable entries, the test has nothing to run and is skipped rather than passed.
    if (words.empty()) GTEST_SKIP() << "every command is built";
    // The last NotAvailable word is used. Its error ends the file, so "text after" never runs
    // while "text before" already has.
    EXPECT_EQ(script("text before\n" + words.back() + " x\ntext after\n"), -1);
    EXPECT_TRUE(scriptClosedByLoop());
    EXPECT_EQ(results(), "before\n\nError:  the " + words.back() +
                             " command is not available in this version.\n");
}

TEST_F(DispatchLoop, AutocompleteSetsAndReports) {
    // The test expects these outcomes: "yellow" turns autocomplete on and "off" turns it off.
    // "maybe" and "1" return -1 and leave the setting unchanged. No argument just reports the
    // setting. The report line is printed only while addPrint is nonzero.
    autoComplete = false;
    EXPECT_EQ(typed("autocomplete yellow"), statusTyped);
    EXPECT_TRUE(autoComplete);
    EXPECT_EQ(results(), "Autocomplete is yes.\n");
    clearResults();
    EXPECT_EQ(typed("autocomplete off"), statusTyped);
    EXPECT_FALSE(autoComplete);
    clearResults();
    EXPECT_EQ(typed("autocomplete maybe"), -1);
    EXPECT_FALSE(autoComplete);
    EXPECT_EQ(results(), "Error:  syntax is \"autocomplete <[on]|[off]>\"\n");
    clearResults();
    EXPECT_EQ(typed("autocomplete 1"), -1);
    clearResults();
    addPrint = 0;
    EXPECT_EQ(typed("autocomplete on"), statusTyped);
    EXPECT_TRUE(autoComplete);
    EXPECT_EQ(results(), "");  // reports only while addprint is on
    addPrint = 1;
    clearResults();
    EXPECT_EQ(typed("autocomplete"), statusTyped);
    EXPECT_EQ(results(), "Autocomplete is yes.\n");
}

struct FontCase {
    const char* line;
    int status;
    const char* output;
};

TEST_F(DispatchLoop, WindowFontWords) {
    // The main form is created before the font words run, and shutdownHandler is cleared for this
    // test.
    mainformcreate();
    shutdownHandler = nullptr;
    // Rows run in order and share state, so each report shows what earlier rows left.
    // "mainfontsize 0" reports -1, and the failing "mainfontsize big" still reports -1. RGB(1,2,3)
    // gives 1 + 2·256 + 3·65536 = 197121, which the failing rgb row leaves in place.
    // "mainfontcolo" reaches mainfontcolor by prefix.
    const FontCase cases[] = {
        {"mainfontsize 12", statusTyped, "Main window font size is \"12.\"\n"},
        {"mainfontsize 0", statusTyped, "Main window font size is \"-1.\"\n"},
        {"edfontsize 9", statusTyped, "Editor font size is \"9.\"\n"},
        {"mainfontsize big", -1,
         "Error:  in mainfontsize specification.\n  Main window font size is \"-1.\"\n"},
        {"mainfontname \"Times New Roman\"", statusTyped,
         "Main window font name is \"Times New Roman.\"\n"},
        {"edfontname arial", statusTyped, "Editor window font name is \"arial.\"\n"},
        {"mainfontname Nonesuch", -1,
         "Error:  in mainfontname specification.\n  Main window font name is \"Times New Roman.\"\n"},
        {"mainfontcolor red", statusTyped, "Main window font color is \"255.\"\n"},
        {"maincolor 16777215", statusTyped, "Main window color is \"16777215.\"\n"},
        {"edcolor sky", statusTyped, "Editor window color is \"15780518.\"\n"},
        {"edfontcolor RGB(1,2,3)", statusTyped, "Editor window font color is \"197121.\"\n"},
        {"edfontcolor rgb(1,2,300)", -1,
         "\nError:  in \"edfontcolor\" command, \nthe RGB color syntax is incorrect "
         "(e.g. \"RGB(<int1>,<int2>,<int3>)\").\nEditor window font color is \"197121.\"\n"},
        {"mainfontcolo blue", statusTyped, "Main window font color is \"16711680.\"\n"},
        {"mainautofontsize 0", statusTyped, "mainautofontsize setting is \"0.\"\n"},
        {"mainautofontsize yes", statusTyped, "mainautofontsize setting is \"1.\"\n"},
        {"mainautofontsize on", -1,
         "Error:  in mainautofontsize specification.\n  mainautofontsize setting is \"1.\"\n"},
        {"mainfontbold true", statusTyped, "Main window font bold setting is \"1.\"\n"},
        {"mainfontitalic on", statusTyped, "Main window font italic setting is \"1.\"\n"},
        {"mainfontitalic off", statusTyped, "Main window font italic setting is \"0.\"\n"},
        {"mainfontunderline 3", statusTyped, "Main window font underline setting is \"1.\"\n"},
        {"edfontstrikeout yes", statusTyped, "Editor window font strikeout setting is \"1.\"\n"},
        {"mainfontsize", statusTyped, "Main window font size is \"-1.\"\n"},
    };
    for (const FontCase& c : cases) {
        clearResults();
        EXPECT_EQ(typed(c.line), c.status) << c.line;
        EXPECT_EQ(results(), c.output) << c.line;
    }
    // Afterwards, the editor size is still 9 from the third row. Italic is off again because
    // "mainfontitalic off" ran after "on".
    EXPECT_EQ(editorFont.size, 9);
    EXPECT_TRUE(mainFont.bold);
    EXPECT_FALSE(mainFont.italic);
    EXPECT_TRUE(editorFont.strikeout);
    EXPECT_FALSE(editorFont.bold);  // one style at a time
    EXPECT_EQ(mainColor, 16777215);
}

TEST_F(DispatchLoop, FailingFontWordDropsTheRestOfTheLine) {
    addPrint = 0;
    // The failing font word ends the script, so "words here" and "text after" never run. The
    // expected size is built from the current mainFont.size rather than a fixed number.
    EXPECT_EQ(script("mainfontsize big words here\ntext after\n"), -1);
    EXPECT_EQ(results(), "Error:  in mainfontsize specification.\n  Main window font size is \"" +
                             std::to_string(mainFont.size) + ".\"\n");
}

TEST_F(DispatchLoop, PauseWithSecondsSleepsWithinTheLimits) {
    // Static so that the lambda can write to it without a capture.
    static int slept;
    slept = -1;
    auto savedSleeper = pauseSleeper;
    pauseSleeper = [](int ms) { slept = ms; };
    // The argument is in seconds. 1.5 becomes 1500 ms, but 5000 s would be 5,000,000 ms, and the
    // recorded 1,000,000 shows the sleep is capped there.
    EXPECT_EQ(typed("pause 5000"), statusTyped);
    EXPECT_EQ(slept, 1000000);
    EXPECT_EQ(typed("pause 1.5"), statusTyped);
    EXPECT_EQ(slept, 1500);
    slept = -1;
    EXPECT_EQ(typed("pause -3"), statusTyped);  // '-' is no number: the plain pause box
    EXPECT_EQ(slept, -1);
    // Only "pause -3" opens a box; the two numeric pauses went to the sleeper and opened none.
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], "[Pause] Paused: Hit a key to continue, ESC to cancel add file.");
    pauseSleeper = savedSleeper;
}

TEST_F(DispatchLoop, EscapeCutsALongPauseShortAndAbortsTheAddFile) {
    // Escape is pressed before the script runs, so the 1000-second pause ends within the 5-second
    // bound. The script returns 27, and "text not reached" prints nothing.
    platform::pressEscape();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(script("pause 1000\ntext not reached\n"), 27);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(results(), "");
    // The escape state is cleared so it does not carry into later tests.
    platform::clearEscape();
}

TEST_F(DispatchLoop, PauseWithTextShowsItAndCancelAborts) {
    // answers() queues the replies to the pause boxes. "ok" lets the typed pause return
    // statusTyped. "cancel" makes the script return 27 before "text not reached". Only the quoted
    // text is shown in the first box.
    answers().push_back("ok");
    EXPECT_EQ(typed("pause \"Look at this\" more"), statusTyped);
    answers().push_back("cancel");
    EXPECT_EQ(script("pause hello\ntext not reached\n"), 27);
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[0], "[Pause] Look at this");
    EXPECT_EQ(boxes()[1], "[Pause] hello");
    EXPECT_EQ(results(), "");
}

TEST_F(DispatchLoop, BeepSoundsThreeTimesAndDropsTheLine) {
    static int beeps;
    beeps = 0;
    auto saved = beepSounder;
    // Three calls to the sounder are expected. The rest of the line is ignored, and the script
    // goes on to "text after" and returns 0.
    beepSounder = [] { ++beeps; };
    EXPECT_EQ(script("beep these words are dropped\ntext after\n"), 0);
    EXPECT_EQ(beeps, 3);
    EXPECT_EQ(results(), "after\n");
    beepSounder = saved;
}

TEST_F(DispatchLoop, BackReturnsAtOnceAndQuitShutsDown) {
    // back stops the file with status 0 before "text two" runs, and leaves closing the file to its
    // caller.
    EXPECT_EQ(script("text one\nback\ntext two\n"), 0);
    EXPECT_FALSE(scriptClosedByLoop());  // back leaves the file to its caller
    EXPECT_EQ(results(), "one\n");

    static int shutdowns;
    shutdowns = 0;
    shutdownHandler = [] { ++shutdowns; };
    // q returns statusQuit and calls shutdownHandler once. After resetinterpstate, exit in a
    // script does the same and skips "text never". Results still read "one\n", since nothing
    // cleared them.
    EXPECT_EQ(typed("q"), statusQuit);
    EXPECT_EQ(shutdowns, 1);
    resetinterpstate();
    EXPECT_EQ(script("exit\ntext never\n"), statusQuit);
    EXPECT_EQ(shutdowns, 2);
    EXPECT_EQ(results(), "one\n");
}

TEST_F(DispatchLoop, PwdDropsTheRestOfTheLineAndClearEmptiesTheResults) {
    // pwd prints the directory and a blank line. The rest of its line is ignored, and the script
    // continues to "text after".
    EXPECT_EQ(script("pwd this is dropped\ntext after\n"), 0);
    EXPECT_EQ(results(), "Your present working directory is " +
                             std::filesystem::current_path().string() + "\n\nafter\n");
    EXPECT_EQ(typed("cls"), statusTyped);
    // cls and the prefix "clea" each count as one clear of the results.
    EXPECT_EQ(typed("clea"), statusTyped);
    EXPECT_EQ(clears(), 2);
}

TEST_F(DispatchLoop, PmmodeSetsAndReportsTheSwitch) {
    bool advanced = false;
    // settypedline supplies the text pmmodecmd reads. "advanced" and "simple" set the flag
    // silently, an empty line reports the mode, and "3" is rejected with -1 after a report of its
    // own, which gives the two lines checked below.
    settypedline("advanced");
    EXPECT_EQ(pmmodecmd(nullptr, advanced), 0);
    EXPECT_TRUE(advanced);
    settypedline("simple");
    EXPECT_EQ(pmmodecmd(nullptr, advanced), 0);
    EXPECT_FALSE(advanced);
    EXPECT_EQ(results(), "");
    settypedline("");
    EXPECT_EQ(pmmodecmd(nullptr, advanced), 0);
    settypedline("3");
    EXPECT_EQ(pmmodecmd(nullptr, advanced), -1);
    EXPECT_EQ(results(), "Pmmode is \"simple\".\nPmmode is \"simple\".\n");
}

TEST_F(DispatchLoop, WsresetAloneAsksFirstAndCancelChangesNothing) {
    // A cancelled confirmation returns 27. The warning shows both as a pause box and in the
    // results, and the working directory is unchanged.
    answers().push_back("cancel");
    auto before = std::filesystem::current_path();
    EXPECT_EQ(typed("wsreset"), 27);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], "[Pause] Warning:  All workspace data will be lost.  Continue?\n");
    EXPECT_EQ(results(), "Warning:  All workspace data will be lost.  Continue?\n");
    EXPECT_EQ(std::filesystem::current_path(), before);
}

TEST_F(DispatchLoop, WsresetWithADirectoryAsksNothingAndChangesToIt) {
    std::filesystem::create_directories("sub");
    auto sub = std::filesystem::canonical("sub");
    // Given a path, wsreset asks nothing, changes into the directory and keeps only its directory
    // part ("sub/") in configFileName.
    EXPECT_EQ(typed("wsreset \"sub/jex.cfg\""), statusTyped);
    for (const std::string& box : boxes()) EXPECT_EQ(box.find("[Pause]"), std::string::npos) << box;
    EXPECT_EQ(std::filesystem::current_path(), sub);
    EXPECT_EQ(Main.configFileName, "sub/");
    EXPECT_NE(results().find("Your present working directory is " + sub.string()),
              std::string::npos);
    // No jex.cfg there: the advice follows.
    EXPECT_NE(results().find("Because the directory you selected has no jex.cfg file,\n"
                             "you have no workspace or assigned banks.\n"),
              std::string::npos);
}

// The directory is read to the end of the line or '#', as cd reads it: a name with blanks
// is taken whole, unquoted or quoted, and a path naming jex.cfg keeps its directory part.
TEST_F(DispatchLoop, WsresetReadsTheDirectoryToTheEndOfTheLineAsCdDoes) {
    // Each line starts again from this directory, and the test returns to it at the end.
    const auto start = std::filesystem::current_path();
    std::filesystem::create_directories("my dir/sub dir");
    const auto target = std::filesystem::canonical("my dir/sub dir");
    // Three spellings: unquoted with blanks and a '#' comment after it, quoted, and with jex.cfg
    // appended. All must reach the same directory.
    const std::vector<std::string> lines = {"wsreset my dir/sub dir   # a comment",
                                            "wsreset \"my dir/sub dir\"",
                                            "wsreset my dir/sub dir/jex.cfg"};
    for (const std::string& line : lines) {
        std::filesystem::current_path(start);
        EXPECT_EQ(typed(line), statusTyped) << line;
        EXPECT_EQ(std::filesystem::current_path(), target) << line;
        EXPECT_EQ(results().find("Invalid directory"), std::string::npos) << line << results();
    }
    EXPECT_EQ(Main.configFileName, "my dir/sub dir/");
    std::filesystem::current_path(start);
}

TEST_F(DispatchLoop, CommandCachePrintClearAndReplay) {
    // commandCache is set directly. print lists it under a header, and replay runs each line,
    // which with addPrint at 0 leaves only the text output.
    commandCache = {"text first", "text second"};
    EXPECT_EQ(typed("commandcache print"), statusTyped);
    EXPECT_EQ(results(), "# Command History:\ntext first\ntext second\n");
    clearResults();
    addPrint = 0;
    EXPECT_EQ(typed("commandcache replay"), statusTyped);
    EXPECT_EQ(results(), "first\nsecond\n");
    clearResults();
    // A cached replay does not replay the cache without end.
    commandCache = {"commandcache replay", "text once"};
    EXPECT_EQ(typed("commandcache replay"), statusTyped);
    EXPECT_EQ(results(), "\nError:  the command cache is already being replayed.\nonce\n");
    EXPECT_EQ(typed("commandcache clear"), statusTyped);
    EXPECT_TRUE(commandCache.empty());
    clearResults();
    // An unknown option returns -1 and leaves the cache as it was.
    EXPECT_EQ(typed("commandcache show"), -1);
    EXPECT_EQ(results(), "Error:  invalid option in commandcache.\n");
}

}  // namespace

}  // namespace dispatch_test

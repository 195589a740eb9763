// The reader of jex.cfg: the workspace bank and bank a it makes, the dates and the calendar,
// and its messages for a missing file, bad entries and too many observations.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "banks/startup.h"
#include "regress/regress_state.h"
#include "series/series_state.h"
#include "tests/banks/command_test_util.h"

namespace startup_test {

using banktest::makeNamedBank;
using banktest::readFile;
using banktest::writeText;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Builds the text of a jex.cfg through banktest::jexcfg. The defaults make a file the reader
// accepts: bank data.bnk, dates 1991 2000 2010, base year 1990, first month 1, 100 observations
// and no add-file line. Each test overrides only the arguments it needs, in this order.
std::string config(const std::string& bank = "data.bnk", const std::string& dates = "1991 2000 2010",
                   const std::string& base = "1990", const std::string& month = "1",
                   const std::string& obs = "100", const std::string& add = "") {
    return banktest::jexcfg(bank, dates, base, month, obs, add);
}

// With a bank data (1980, 50 observations, gdp) to be named as bank a.
class StartupCfg : public banktest::StartupTest {
protected:
    // The base set-up runs first. Then a bank named data is made with one series, gdp, starting in
    // 1980 with 50 observations, and "wsreset" is set as the typed line, so a test can check
    // afterwards that reading jex.cfg left that line as it was.
    void SetUp() override {
        StartupTest::SetUp();
        makeNamedBank("data", {{"gdp", 1}}, 1980, 50);
        settypedline("wsreset");
    }
};

}  // namespace

TEST_F(StartupCfg, MissingFile) {
    // No jex.cfg has been written, so the reading fails with -1, prints a warning, shows exactly
    // one fatal box and makes no workspace.
    EXPECT_EQ(readstartupcfg(0), -1);
    EXPECT_THAT(output(), HasSubstr("Warning:  Cannot open file \"jex.cfg\"."));
    ASSERT_EQ(screen.platform.boxes.size(), 1u);
    EXPECT_THAT(screen.platform.boxes[0], HasSubstr("Fatal Error"));
    EXPECT_THAT(screen.platform.boxes[0],
                HasSubstr("There must be a jex.cfg file in the starting directory."));
    EXPECT_EQ(workspaceBank, nullptr);
}

TEST_F(StartupCfg, BuildsTheWorkspaceAndBankA) {
    writeText("jex.cfg", config());
    // The default file is read: the workspace files ws.bnk and ws.ind are written and the calendar
    // globals take the file's values.
    EXPECT_EQ(readstartupcfg(0), 0);
    ASSERT_NE(workspaceBank, nullptr);
    auto bnk = readFile("ws.bnk");
    // For 100 observations the workspace bank file is 86 bytes long, and its first six bytes are
    // compared as raw values.
    ASSERT_EQ(bnk.size(), 86u);
    EXPECT_EQ(std::vector<std::uint8_t>(bnk.begin(), bnk.begin() + 6),
              (std::vector<std::uint8_t>{0xc6, 0x07, 0x01, 0x00, 0x64, 0x00}));
    EXPECT_EQ(readFile("ws.ind").size(), 2u);
    EXPECT_EQ(wsBaseYear, 1990);
    EXPECT_EQ(wsMaxObs, 100);
    EXPECT_EQ(wsStartDate, JexDate(1990, 1, 1, 13));
    // Bank a takes slot 0 with type 'w', and the default bank path keeps the name without its .bnk
    // extension.
    EXPECT_EQ(bankTypes[0], 'w');
    EXPECT_EQ(assignedBankCount, 1);
    EXPECT_EQ(defaultBankPath, "data");
    EXPECT_THAT(output(), HasSubstr("Untitled"));
    // fdate1 and fdate2 take the first and last of the three dates of the regression-limits entry,
    // 1991 and 2010; the middle date 2000 goes to other ranges.
    EXPECT_FLOAT_EQ(fdate1, 1991.0f);
    EXPECT_FLOAT_EQ(fdate2, 2010.0f);
    EXPECT_EQ(addPrint, 1);
    // The typed line the reader stood in is intact.
    char token[80];
    // The next token of the typed line is still "wsreset" (given with 'a'), so the reader put back
    // the line it used.
    EXPECT_EQ(gettoken(token, nullptr, 0, tokenSize), 'a');
    EXPECT_STREQ(token, "wsreset");
}

TEST_F(StartupCfg, ReadingAgainReplacesBankAWithoutLeak) {
    writeText("jex.cfg", config());
    ASSERT_EQ(readstartupcfg(0), 0);
    makeNamedBank("other", {{"x", 1}});
    // Bank b is assigned in slot 1 and a series is put in the workspace, so the second reading has
    // something to replace.
    ASSERT_EQ(typed(bankcmd, 'w', "other b"), 0);
    ASSERT_EQ(typed(datacmd, "gone 1990 1 ;"), 0);
    EXPECT_EQ(assignedBankCount, 2);
    // Reading again replaces bank a in its own slot instead of adding one, so the count stays at
    // 2, bank b keeps its slot and the workspace starts empty.
    ASSERT_EQ(readstartupcfg(0), 0);
    EXPECT_EQ(assignedBankCount, 2);
    EXPECT_EQ(bankTypes[1], 'w');
    EXPECT_EQ(workspaceBank->seriesCount(), 0);  // every reading starts an empty workspace
}

TEST_F(StartupCfg, UnknownBankTypeEndsTheReadingAndMakesNothing) {
    // At start: no workspace, no bank a, the calendar as it was.
    writeText("jex.cfg", config("data.xyz", "1991 2000 2010", "1970", "1", "300"));
    // wsMaxObs is preset to 55 and the workspace files are removed, so the test can see that a
    // failed reading neither changes the calendar nor writes ws.bnk.
    wsMaxObs = 55;
    std::filesystem::remove("ws.bnk");
    std::filesystem::remove("ws.ind");
    const unsigned long errorsBefore = errorsShown();
    // Bank type xyz stops the reading before anything is built. The file's base year 1970 and its
    // 300 observations are not taken, and slot 0 stays blank.
    EXPECT_EQ(readstartupcfg(0), -1);
    EXPECT_THAT(output(), HasSubstr("Unrecognized bank type xyz"));
    EXPECT_GT(errorsShown(), errorsBefore);
    EXPECT_EQ(workspaceBank, nullptr);
    EXPECT_FALSE(std::filesystem::exists("ws.bnk"));
    EXPECT_EQ(wsMaxObs, 55);
    EXPECT_EQ(wsBaseYear, 1990);
    EXPECT_EQ(bankTypes[0], ' ');
    EXPECT_EQ(assignedBankCount, 0);
    EXPECT_EQ(addPrint, 1);
    // Read again (wsreset) over a workspace and a bank a: both stay as they were.
    writeText("jex.cfg", config());
    // Second part: a good reading, then one series typed into the workspace before the failing
    // file is read over it.
    ASSERT_EQ(readstartupcfg(0), 0);
    ASSERT_EQ(typed(datacmd, "kept 1990 1 ;"), 0);
    const JexBank* workspace = workspaceBank;
    writeText("jex.cfg", config("data.xyz"));
    EXPECT_EQ(readstartupcfg(0), -1);
    // The failed reading leaves the same workspace object, the typed series still in it, and bank
    // a in slot 0.
    EXPECT_EQ(workspaceBank, workspace);
    EXPECT_EQ(workspaceBank->findser("kept"), 0);
    EXPECT_EQ(bankTypes[0], 'w');
    EXPECT_EQ(assignedBankCount, 1);
}

TEST_F(StartupCfg, RefusedValuesAndABankAThatCannotBeOpenedCountAsErrors) {
    struct Case { const char* what; std::string cfg; } cases[] = {
        {"bad entry", config("data.bnk", "1991 2000 2010", "\"1990\"")},
        {"bank a missing", config("nosuch")},
        {"bank a of no kind", config("data.xyz")},
    };
    // Each bad file raises the count of shown errors by exactly one. The return value is not
    // checked here, because a bank a that cannot be opened still returns 0 while type xyz returns
    // -1.
    for (const Case& c : cases) {
        writeText("jex.cfg", c.cfg);
        const unsigned long errorsBefore = errorsShown();
        readstartupcfg(0);
        EXPECT_EQ(errorsShown(), errorsBefore + 1) << c.what;
    }
    writeText("jex.cfg", config());
    const unsigned long errorsBefore = errorsShown();
    // The good default file shows no error at all.
    EXPECT_EQ(readstartupcfg(0), 0);
    EXPECT_EQ(errorsShown(), errorsBefore);
}

TEST_F(StartupCfg, BankAThatCannotBeOpened) {
    struct Case { const char* bank; const char* message; } cases[] = {
        {"nosuch", "Unable to open nosuch as assigned bank.  Continuing."},
        {"data.cbk", "Cannot open data.cbk"},
        {"data.vam", "Cannot open data.vam."},
    };
    for (const Case& c : cases) {
        // The output is cleared, so each case's messages are matched alone.
        clearOutput();
        writeText("jex.cfg", config(c.bank));
        // A bank a that cannot be opened does not end the reading. Each kind (no extension, .cbk,
        // .vam) gives its own message plus the shared "Continuing." tail, slot 0 stays blank and
        // the workspace is still open.
        EXPECT_EQ(readstartupcfg(0), 0) << c.bank;
        EXPECT_THAT(output(), HasSubstr(c.message)) << c.bank;
        EXPECT_THAT(output(), HasSubstr("as assigned bank.  Continuing.")) << c.bank;
        EXPECT_EQ(bankTypes[0], ' ');
        EXPECT_EQ(assignedBankCount, 0);
        EXPECT_TRUE(workspaceBank->isOpen());
    }
}

TEST_F(StartupCfg, TooManyObservations) {
    // 2500 observations are more than the 1999 allowed.
    writeText("jex.cfg", config("data.bnk", "1991 2000 2010", "1990", "1", "2500"));
    EXPECT_EQ(readstartupcfg(0), 0);
    EXPECT_THAT(output(), HasSubstr("maximum number of observations assigned in jex.cfg (2500) exceeds"));
    EXPECT_THAT(output(), HasSubstr("the maximum number allowed (1999)."));
    // The value is cut to 1999 in both the global and the workspace bank; the reading still
    // returns 0 and adds a box.
    EXPECT_EQ(wsMaxObs, 1999);
    EXPECT_EQ(workspaceBank->maxObs(), 1999);
    ASSERT_FALSE(screen.platform.boxes.empty());
    EXPECT_THAT(screen.platform.boxes.back(), HasSubstr("maximum number of observations is too high"));
}

TEST_F(StartupCfg, ShortFileKeepsTheRestOfTheCalendar) {
    wsFirstMonth = 4;
    cfgFirstMonth = 4;
    wsMaxObs = 55;
    std::string text = config();
    std::size_t cut = 0;
    // Each pass moves cut past the next newline, so after eight passes the text keeps only the
    // first eight lines and the later entries are absent.
    for (int i = 0; i < 8; ++i) cut = text.find('\n', cut) + 1;
    writeText("jex.cfg", text.substr(0, cut));
    EXPECT_EQ(readstartupcfg(0), 0);
    // The entries that are absent keep the values set beforehand: maximum 55 and first month 4.
    EXPECT_EQ(workspaceBank->maxObs(), 55);
    EXPECT_EQ(workspaceBank->firstMonth(), 4);
    EXPECT_EQ(wsBaseYear, 1990);
}

TEST_F(StartupCfg, DatesAreDefaultedAndAdjusted) {
    // No bank and a single date, 1980: fdate1 takes it and fdate2 falls back to 2000.
    writeText("jex.cfg", config("", "1980", "1970"));
    EXPECT_EQ(readstartupcfg(0), 0);
    EXPECT_FLOAT_EQ(fdate1, 1980.0f);
    EXPECT_FLOAT_EQ(fdate2, 2000.0f);
    clearOutput();
    // A first date of 1985.3 lies before base year 1990. Its year is raised to 1990 and the period
    // 3 is kept, giving 1990.3; both the specified and the adjusted dates are printed.
    writeText("jex.cfg", config("", "1985.3 1995 2000", "1990"));
    EXPECT_EQ(readstartupcfg(0), 0);
    EXPECT_THAT(output(), HasSubstr("Error:  Illegal dates."));
    EXPECT_THAT(output(), HasSubstr("Specified dates are:  base year (1990), first (1985.3),middle (1995), last (2000)."));
    EXPECT_THAT(output(), HasSubstr("Adjusted dates are:  base year (1990), first (1990.3),middle (1995), last (2000)."));
    EXPECT_EQ(fdate1Date, JexDate(1990, 3, 0, 4));
}

TEST_F(StartupCfg, TheDatesSetEveryDefaultRange) {
    // Quarterly dates: print dates first and last, regression limits and graph dates first,
    // middle and last, f dates first and last. The switches that the tdates and gdates
    // commands set stay off.
    writeText("jex.cfg", config("", "1991.2 2000.1 2010.4", "1990"));
    // Quarterly dates 1991.2, 2000.1 and 2010.4. The print range takes the first and last, the fit
    // start and end take the first and middle, testEnd and fdate2 take the last, and the graph
    // takes all three; both "set" switches stay 'n'.
    EXPECT_EQ(readstartupcfg(0), 0);
    EXPECT_FLOAT_EQ(printDates[0], 1991.2f);
    EXPECT_FLOAT_EQ(printDates[1], 2010.4f);
    EXPECT_EQ(printDateRange[0], JexDate(1991, 2, 0, 4));
    EXPECT_EQ(printDateRange[1], JexDate(2010, 4, 0, 4));
    EXPECT_EQ(printDatesSet, 'n');
    EXPECT_FLOAT_EQ(fitStart, 1991.2f);
    EXPECT_FLOAT_EQ(fitEnd, 2000.1f);
    EXPECT_FLOAT_EQ(testEnd, 2010.4f);
    EXPECT_FLOAT_EQ(graphDates[0], 1991.2f);
    EXPECT_FLOAT_EQ(graphDates[1], 2000.1f);
    EXPECT_FLOAT_EQ(graphDates[2], 2010.4f);
    EXPECT_EQ(graphDatesSet, 'n');
    EXPECT_EQ(fdate2Date, JexDate(2010, 4, 0, 4));
    // An entry 7 that holds no date leaves every range as it was.
    writeText("jex.cfg", config("", "", "1990"));
    // With an empty dates entry, the ranges of the previous reading are all kept.
    EXPECT_EQ(readstartupcfg(0), 0);
    EXPECT_FLOAT_EQ(printDates[0], 1991.2f);
    EXPECT_FLOAT_EQ(fitEnd, 2000.1f);
    EXPECT_FLOAT_EQ(graphDates[2], 2010.4f);
}

TEST_F(StartupCfg, BadEntriesAndTheLastLine) {
    // The quoted base year is refused as a bad entry, and "run init.add" on the last line is not
    // the add syntax, so it draws the warning that shows the proper form.
    writeText("jex.cfg", config("data.bnk", "1991 2000 2010", "\"1990\"", "1", "100", "run init.add"));
    wsBaseYear = 1975;
    EXPECT_EQ(readstartupcfg(0), 0);
    EXPECT_THAT(output(), HasSubstr("Bad entry in jex.cfg file."));
    // The refused entry leaves the base year at the 1975 set before the reading, and the reading
    // still returns 0.
    EXPECT_EQ(wsBaseYear, 1975);  // kept
    EXPECT_THAT(output(), HasSubstr("Warning:  Error on last line of jex.cfg."));
    EXPECT_THAT(output(), HasSubstr("The proper syntax, to run a file called \"init.add,\" is"));
}

}  // namespace startup_test

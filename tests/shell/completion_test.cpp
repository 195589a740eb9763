// The command box's automatic completion: the history entries that complete a line, the
// commands after which a word is a file name, and what successive Tabs do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/completion.h"

namespace completion_test {

using Kind = HistoryCompleter::Result::Kind;

TEST(Completion, HistoryEntriesThatBeginWithTheLineNewestFirst) {
    const std::vector<std::string> history = {"f gnp = 2", "type gdp", "f gdp = 1", "  f gx", "F gdp = 9", "f g"};
    EXPECT_EQ(historycandidates(history, "f g"), (std::vector<std::string>{"f gnp = 2", "f gdp = 1"}));
    EXPECT_EQ(historycandidates(history, "f gd"), (std::vector<std::string>{"f gdp = 1"}));
    EXPECT_EQ(historycandidates(history, "F"), (std::vector<std::string>{"F gdp = 9"}));  // case counts
    EXPECT_EQ(historycandidates(history, "  f"), (std::vector<std::string>{"  f gx"}));
    EXPECT_TRUE(historycandidates(history, "").empty());
    EXPECT_TRUE(historycandidates(history, "f gnp = 2").empty());  // nothing longer
    EXPECT_EQ(historycandidates({"a b", "a b", "a bc"}, "a"), (std::vector<std::string>{"a b", "a bc"}));
}

TEST(Completion, WordsAfterCommandsThatTakeAFileName) {
    struct Case {
        const char* typed;
        bool file;
    } cases[] = {
        {"add ", true},      {"ad run", true},     {"add", false},       {"a run", false},
        {"  add x", true},   {"ADD x", true},      {"fadd x", true},     {"fad x", false},
        {"bank us", true},   {"ba us", true},      {"cbk x", true},      {"dfr x", true},
        {"vam h", true},     {"wsb x", true},      {"catch c", true},    {"save s", true},
        {"sa s", false},     {"cd sub", true},     {"dir *.a", true},    {"editor e", true},
        {"edit e", true},    {"edi e", false},     {"vamcreate c", true}, {"vamc c", true},
        {"f x = 1", false},  {"type gdp", false},  {"addx y", false},    {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(completesfilename(c.typed), c.file) << c.typed;
}

TEST(Completion, TabCompletesTheNewestThenListsThenFallsBackToFileNames) {
    const std::vector<std::string> history = {"f gnp = 2", "f gdp = 1", "add run.add"};
    HistoryCompleter c;
    HistoryCompleter::Result r = c.tab(history, "f g", false, true);
    EXPECT_EQ(r.kind, Kind::complete);
    EXPECT_EQ(r.line, "f gnp = 2");
    // The second Tab on the completed line lists the entries of the line typed.
    r = c.tab(history, "f gnp = 2", true, true);
    EXPECT_EQ(r.kind, Kind::list);
    EXPECT_EQ(r.candidates, (std::vector<std::string>{"f gnp = 2", "f gdp = 1"}));
    // A Tab after other keys starts again from what stands there.
    r = c.tab(history, "f gd", false, true);
    EXPECT_EQ(r.kind, Kind::complete);
    EXPECT_EQ(r.line, "f gdp = 1");
    // No entry: a file name after add, nothing after another command.
    EXPECT_EQ(c.tab(history, "add x", false, true).kind, Kind::files);
    EXPECT_EQ(c.tab(history, "type x", false, true).kind, Kind::none);
    EXPECT_EQ(c.tab(history, "add r", false, true).kind, Kind::complete);
    // Switched off: file names only, whatever the history holds.
    EXPECT_EQ(c.tab(history, "f g", false, false).kind, Kind::files);
    EXPECT_EQ(c.tab(history, "f g", true, false).kind, Kind::files);
}

}  // namespace completion_test

// The command reference's table against the program: every word the program takes (the
// command chains' rows, the gateway's names, xl's and rs's sub-commands, the @function and
// %-function chains, the menu items a "::" line reaches) has an entry, every word of the
// table leads where the program would take it, the words of other programs lead to entries
// that do what they mean, and the xl formula entry lists the functions the evaluator
// computes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <algorithm>

#include "excel/formula.h"
#include "excel/xlcmd.h"
#include "interp/dispatch_table.h"
#include "interp/percent_functions.h"
#include "matrix/rs_command.h"
#include "series/atfunction.h"
#include "forms/form.h"
#include "shell/help_reference.h"
#include "shell/menu.h"

namespace help_reference_test {

std::string readfile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

helpref::Table table() {
    helpref::Table t;
    std::string error;
    const std::string text = readfile(JEX_SOURCE_DIR "/docs/help/reference.txt");
    EXPECT_FALSE(text.empty());
    EXPECT_TRUE(helpref::parsetable(text, t, error)) << error;
    return t;
}

std::set<std::string> anchorsof(const helpref::Table& t) {
    std::set<std::string> anchors;
    for (const helpref::Section& s : t.sections)
        for (const helpref::Entry& e : s.entries)
            for (const std::string& w : e.words) anchors.insert(e.topic ? helpref::topicanchor(w) : helpref::anchorof(w));
    return anchors;
}

const helpref::Entry* entryof(const helpref::Table& t, const std::string& word) {
    for (const helpref::Section& s : t.sections)
        for (const helpref::Entry& e : s.entries)
            if (std::find(e.words.begin(), e.words.end(), word) != e.words.end()) return &e;
    return nullptr;
}

// The "::" paths of the menu items a line can reach: the items shown, and the rows of the
// Window menu (shown while their window is open) with what hangs under them.
void menupaths(const std::vector<MenuItem>& items, const std::string& prefix, bool windowRows,
               std::vector<std::string>& out) {
    for (const MenuItem& m : items) {
        if (m.separator || (!m.isVisible() && !windowRows)) continue;
        const std::string path = prefix + plaincaption(m.caption);
        out.push_back(path);
        menupaths(m.items, path + "/", prefix == "::" && plaincaption(m.caption) == "Window", out);
    }
}

TEST(HelpReference, EveryWordTheProgramTakesHasAnEntry) {
    const helpref::Table t = table();
    const std::set<std::string> anchors = anchorsof(t);
    std::vector<std::string> missing;
    auto need = [&](const std::string& word) {
        const std::string a = helpref::anchorof(word);
        if (a.empty() || !anchors.count(a)) missing.push_back(word);
    };
    std::set<std::string> gatedNames;
    for (int c = 1; c <= 4; ++c)
        for (const dispatch::Entry& e : dispatch::chain(c)) {
            need(e.name);
            if (e.args.gatewayName) gatedNames.insert(e.args.gatewayName);
        }
    // A gateway name that no row passes is still a command word of its own (punch5, punchvec).
    for (const dispatch::GatewayEntry& g : dispatch::gatewayTable())
        if (!gatedNames.count(g.name)) need(g.name);
    for (const XlSubcommand& s : xlsubcommands()) need(std::string("xl ") + s.name);
    for (const char* s : rssubcommands()) need(std::string("rs ") + s);
    int count = 0;
    const AtFunctionEntry* at = atfunctionchain(count);
    for (int i = 0; i < count; ++i) need(std::string("@") + at[i].name);
    for (const std::string& key : percentfunctionkeys()) need("%" + key);
    std::vector<std::string> paths;
    menupaths(mainmenu(), "::", false, paths);
    EXPECT_GT(paths.size(), 40u);
    for (const std::string& p : paths) need(p);
    std::string list;
    for (const std::string& m : missing) list += "\n  " + m;
    EXPECT_TRUE(missing.empty()) << "words without an entry in docs/help/reference.txt:" << list;
}

TEST(HelpReference, TheTableNamesWordsAsTheProgramSpellsThem) {
    // An entry's word is the command's own name (an abbreviation is shown by the page, not
    // written in the table), so that the page shows what the program calls it.
    const helpref::Table t = table();
    for (const helpref::Section& s : t.sections)
        for (const helpref::Entry& e : s.entries)
            for (const std::string& w : e.words) {
                const std::string a = helpref::anchorof(w);
                if (e.topic) {
                    // A topic's word is no word of the program, which would lead elsewhere.
                    EXPECT_EQ(a, "") << "line " << e.line;
                    continue;
                }
                if (w[0] == '@') {
                    // The chain's name, or a longer name that its first letters call (@hpfilter).
                    ASSERT_EQ(a.rfind("at-", 0), 0u) << "line " << e.line;
                    EXPECT_EQ(w.substr(1).rfind(a.substr(3), 0), 0u) << "line " << e.line;
                } else if (w[0] != '%' && w.rfind("::", 0) != 0) {
                    std::string expected = "cmd-" + w;
                    if (w.rfind("xl ", 0) == 0) expected = "xl-" + w.substr(3);
                    if (w.rfind("rs ", 0) == 0) expected = "rs-" + w.substr(3);
                    EXPECT_EQ(a, expected) << "line " << e.line;
                }
            }
}

TEST(HelpReference, EveryEntryHasItsSyntaxTextAndExample) {
    const helpref::Table t = table();
    for (const helpref::Section& s : t.sections) {
        EXPECT_FALSE(s.paragraphs.empty()) << s.title << ": a section says what it is about";
        for (const helpref::Entry& e : s.entries) {
            const std::string where = "line " + std::to_string(e.line) + " (" + e.words[0] + ")";
            EXPECT_FALSE(e.paragraphs.empty()) << where;
            if (e.words[0].rfind("::", 0) == 0) continue;  // a menu item: its path is what to type
            if (!e.topic) {
                EXPECT_FALSE(e.syntax.empty()) << where;
            }
            EXPECT_TRUE(!e.example.empty() || !e.shown.empty()) << where;
            EXPECT_TRUE(e.example.empty() || e.shown.empty()) << where << ": one example";
        }
    }
}

TEST(HelpReference, TheXlFormulaEntryListsTheFunctionsTheEvaluatorComputes) {
    const helpref::Table t = table();
    const helpref::Entry* e = entryof(t, "xl formula");
    ASSERT_NE(e, nullptr);
    std::vector<std::string> listed;
    for (const std::string& p : e->paragraphs) {
        if (p.rfind("Functions computed:", 0) != 0) continue;
        for (std::size_t i = p.find('`'); i != std::string::npos; i = p.find('`', i)) {
            const std::size_t end = p.find('`', i + 1);
            ASSERT_NE(end, std::string::npos);
            listed.push_back(p.substr(i + 1, end - i - 1));
            i = end + 1;
        }
    }
    std::vector<std::string> table = xlmodel::formulafunctionnames();
    std::sort(listed.begin(), listed.end());
    std::sort(table.begin(), table.end());
    EXPECT_EQ(listed, table) << "the paragraph \"Functions computed:\" of the xl formula entry";
}

TEST(HelpReference, TheWordsOfOtherProgramsLeadToTheEntriesThatDoWhatTheyMean) {
    const helpref::Table t = table();
    const std::set<std::string> anchors = anchorsof(t);
    std::map<std::string, std::vector<std::string>> rows;
    for (const helpref::Section& s : t.sections)
        for (const helpref::OtherWords& o : s.others)
            for (const std::string& w : o.words) {
                // Their word is no word of the program (help would show that instead), nor a
                // topic, and not given twice. Words of several (save graph) are looked up as
                // a row before the command their first word is.
                if (w.find(' ') == std::string::npos) {
                    EXPECT_EQ(helpref::anchorof(w), "") << w;
                }
                EXPECT_FALSE(anchors.count(helpref::topicanchor(w))) << w;
                EXPECT_TRUE(rows.emplace(w, o.targets).second) << w;
            }
    struct Case {
        const char* word;
        std::vector<std::string> among;  // entries the row must name
    } cases[] = {
        {"ols", {"regress"}},           {"lag", {"series[n]", "@d", "@pct"}}, {"csv", {"xl open"}},
        {"import", {"xl open"}},        {"leontief", {"linv", "minv"}},      {"inverse", {"linv", "minv"}},
        {"config", {"jex.cfg"}},        {"r-squared", {"regression report"}},
        {"hp", {"@hpfilter"}},          {"save graph", {"gsave"}},           {"png", {"gsave", "::Graph/Save"}},
        {"history", {"commandcache"}},  {"setobs", {"zap"}},                 {"ar", {"hl"}},
        {"open", {"xl open", "bank"}},  {"set sample", {"fdates", "limits", "gdates"}},
        {"smpl", {"fdates", "limits", "gdates"}}, {"ivreg", {"regress"}},
    };
    for (const Case& c : cases) {
        auto row = rows.find(c.word);
        ASSERT_NE(row, rows.end()) << c.word;
        for (const std::string& target : c.among)
            EXPECT_NE(std::find(row->second.begin(), row->second.end(), target), row->second.end()) << c.word << " -> " << target;
    }
}

TEST(HelpReference, WordsLeadWhereTheProgramTakesThem) {
    struct Case {
        const char* word;
        const char* anchor;
    } cases[] = {
        {"r", "cmd-regress"},          {"regress", "cmd-regress"},  {" t ", "cmd-t"},
        {"lis", "cmd-listnames"},      {"list", "cmd-listgroups"},  {"fd", "cmd-fdup"},
        {"fda", "cmd-fdates"},         {"gridtyXYZ", "cmd-gridtype"}, {"st", "cmd-stype"},
        {"excel  read", "xl-read"},    {"XL mod", "xl-modify"},     {"xl setfrXYZ", "xl-setfrequency"},
        {"xl condformat", "xl-condform"}, {"rs aggvector", "rs-aggvector"}, {"@hpfilterx", "at-hpf"},
        {"@gr", "at-gr"},              {"%beta3", "pct-beta"},      {"%subtitle", "pct-subti"},
        {"::bank/zap", "menu-Bank-ZapClearWorkspaceMemory"},
        {"::Window/Look", "menu-Window-Look"},
        {"::Help/Reference", "menu-Help-Reference"},
        // words that lead nowhere
        {"nosuchword", ""},            {"F", ""},                   {"xl nosuch", ""},
        {"rs nosuch", ""},             {"@nosuch", ""},             {"%nosuch", ""},
        {"::Nosuch", ""},              {"::Bank/Nosuch", ""},       {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(helpref::anchorof(c.word), c.anchor) << "\"" << c.word << "\"";
}

TEST(HelpReference, TheShortestFormIsTheShortestTheCommandLoopTakes) {
    struct Case {
        const char* word;
        const char* shortest;
    } cases[] = {
        {"regress", "r"}, {"listgroups", "list"}, {"listnames", "lis"}, {"stack", "sta"},
        {"stype", "st"},  {"fdates", "fda"},      {"quit", "q"},        {"titpch", "titp"},
        {"title", "ti"},  {"f", ""},              {"help", ""},         {"nosuch", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(helpref::shortestform(c.word), c.shortest) << c.word;
}

TEST(HelpReference, AMalformedTableIsRefusedWithItsLine) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"=== f\n", "line 1: an entry before the first section"},
        {"== Title\n", "line 1: a section needs a title, '|' and an anchor"},
        {"== T | t\n===  ,\n", "line 2: an entry without words"},
        {"== T | t\n=== f\ntext: a\ntext: b\n", "line 4: a field given twice in one entry"},
        {"== T | t\n=== f\ntext:\nnot indented\n", "line 4: a line outside a field (content lines are indented by two blanks)"},
        {"=> ols: regress\n", "line 1: other programs' words before the first section"},
        {"== T | t\n=> ols regress\n", "line 2: other programs' words need \"=> <their words>: <our words>\""},
        {"== T | t\n=> : regress\n", "line 2: other programs' words need \"=> <their words>: <our words>\""},
        {"== T | t\n=> probit: not in Jex7 logit\n", "line 2: \"not in Jex7\" is followed by \"; <our words>\" or nothing"},
    };
    for (const Case& c : cases) {
        helpref::Table t;
        std::string error;
        EXPECT_FALSE(helpref::parsetable(c.text, t, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    // The page refuses a word that leads nowhere and a related word without an entry.
    helpref::Table t;
    std::string error, html;
    ASSERT_TRUE(helpref::parsetable("== T | t\nAbout.\n=== nosuchword\ntext: x\n", t, error)) << error;
    EXPECT_FALSE(helpref::referencehtml(t, html, error));
    EXPECT_NE(error.find("\"nosuchword\" leads nowhere"), std::string::npos) << error;
    ASSERT_TRUE(helpref::parsetable("== T | t\nAbout.\n=== f\ntext: x\nsee: regress\n", t, error)) << error;
    EXPECT_FALSE(helpref::referencehtml(t, html, error));
    EXPECT_NE(error.find("\"regress\" has no entry"), std::string::npos) << error;
    ASSERT_TRUE(helpref::parsetable("== T | t\nAbout.\n=== f, fex\ntext: x\n=== fex\ntext: y\n", t, error)) << error;
    EXPECT_FALSE(helpref::referencehtml(t, html, error));
    EXPECT_NE(error.find("another word has"), std::string::npos) << error;
    ASSERT_TRUE(helpref::parsetable("== T | t\nAbout.\n=== f\ntext: see {{nosuch}}\n", t, error)) << error;
    EXPECT_FALSE(helpref::referencehtml(t, html, error));
    EXPECT_NE(error.find("{{nosuch}} leads nowhere"), std::string::npos) << error;
    // A topic may not take a word of the program; another program's word may not be one of
    // ours, and must lead to entries there are.
    struct Refused {
        const char* text;
        const char* error;
    } refused[] = {
        {"== T | t\nAbout.\n=== topic: regress\ntext: x\n", "the topic \"regress\" is a word the program takes"},
        {"== T | t\nAbout.\n=> reg: f\n=== f\ntext: x\n", "\"reg\" is a word of the reference itself"},
        {"== T | t\nAbout.\n=> ols: regress\n=== f\ntext: x\n", "\"regress\" has no entry"},
        {"== T | t\nAbout.\n=> ols: f\n=> OLS: f\n=== f\ntext: x\n", "\"OLS\" is given twice"},
        {"== T | t\nAbout.\n=== f\ntext: x\noutput: 1\n", "an output without the example that prints it"},
    };
    for (const Refused& r : refused) {
        ASSERT_TRUE(helpref::parsetable(r.text, t, error)) << error;
        EXPECT_FALSE(helpref::referencehtml(t, html, error)) << r.text;
        EXPECT_NE(error.find(r.error), std::string::npos) << error;
    }
}

TEST(HelpReference, AnEntryIsWrittenWithItsPartsEscaped) {
    helpref::Table t;
    std::string error, html;
    ASSERT_TRUE(helpref::parsetable("Before.\n== Series | sec-series\nAbout <series>.\n"
                                    "=== regress\nsyntax:\n  r <y> = <x> & 1\ntext:\n  Fits `r y = x`; see {{f}}.\n\n"
                                    "  - one\n  - two\nexample:\n  r y = x\nsee: f\n=== f\ntext: F.\nshown: f x = 1\n",
                                    t, error))
        << error;
    ASSERT_TRUE(helpref::referencehtml(t, html, error)) << error;
    for (const char* part : {"<h2 id=\"sec-series\">Series</h2>\n<p>About &lt;series&gt;.</p>",
                             "<h3><code class=\"word\" id=\"cmd-regress\">regress</code></h3>\n"
                             "<p class=\"short\">Shortest form: r for regress.</p>\n"
                             "<pre class=\"syntax\">r &lt;y&gt; = &lt;x&gt; &amp; 1</pre>\n"
                             "<p>Fits <code>r y = x</code>; see <a href=\"#cmd-f\"><code>f</code></a>.</p>\n"
                             "<ul>\n<li>one</li>\n<li>two</li>\n</ul>\n"
                             "<p class=\"label\">Example:</p>\n<pre class=\"example\">r y = x</pre>\n"
                             "<p class=\"see\">See also: <a href=\"#cmd-f\"><code>f</code></a>.</p>",
                             "<pre class=\"example shown\">f x = 1</pre>", "<p>Before.</p>",
                             "<h3>F</h3>\n<p class=\"index\"><a href=\"#cmd-f\"><code>f</code></a></p>\n<h3>R</h3>"})
        EXPECT_NE(html.find(part), std::string::npos) << part << "\n---\n" << html;
}

TEST(HelpReference, TopicsAndTheWordsOfOtherProgramsAreWrittenWithTheirAnchors) {
    EXPECT_EQ(helpref::topicanchor("jex.cfg"), "topic-jex-cfg");
    EXPECT_EQ(helpref::topicanchor(" Regression   Report "), "topic-regression-report");
    EXPECT_EQ(helpref::topicanchor("series[n]"), "topic-series-n");
    EXPECT_EQ(helpref::otheranchor("Least Squares"), "other-least-squares");
    EXPECT_EQ(helpref::otheranchor("r-squared"), "other-r-squared");
    helpref::Table t;
    std::string error, html;
    ASSERT_TRUE(helpref::parsetable("== Words | sec-w\nAbout.\n=> OLS, least squares: regress, series[n]\n"
                                    "== S | sec-s\nAbout.\n=== regress\ntext: R.\nexample:\n  r y = x\noutput:\n"
                                    "  ...\n    SEE = 1\n=== topic: series[n]\ntext: Lags; see {{series[n]}} and "
                                    "{{regress}}.\nsee: regress\n",
                                    t, error))
        << error;
    ASSERT_EQ(t.sections[0].others.size(), 1u);
    EXPECT_TRUE(t.sections[1].entries[1].topic);
    ASSERT_TRUE(helpref::referencehtml(t, html, error)) << error;
    for (const char* part : {"<table class=\"words\">\n<tr><th>Other programs</th><th>Jex7</th></tr>\n"
                             "<tr><td><code class=\"other\" id=\"other-ols\">OLS</code>, <code class=\"other\" "
                             "id=\"other-least-squares\">least squares</code></td><td><a href=\"#cmd-regress\"><code>regress"
                             "</code></a>, <a href=\"#topic-series-n\"><code>series[n]</code></a></td></tr>\n</table>",
                             "<h3><code class=\"word\" id=\"topic-series-n\">series[n]</code></h3>\n<p>Lags; see "
                             "<a href=\"#topic-series-n\"><code>series[n]</code></a> and <a href=\"#cmd-regress\"><code>regress"
                             "</code></a>.</p>",
                             "<p class=\"label\">It prints:</p>\n<pre class=\"output\">...\n  SEE = 1</pre>",
                             "<a href=\"#other-least-squares\"><code>least squares</code></a>",
                             "<h3>O</h3>\n<p class=\"index\"><a href=\"#other-ols\"><code>OLS</code></a></p>"})
        EXPECT_NE(html.find(part), std::string::npos) << part << "\n---\n" << html;
}

TEST(HelpReference, AWordOfWhatTheProgramDoesNotDoIsWrittenNotInJex7WithTheEntriesNearest) {
    struct Case {
        const char* row;
        std::vector<std::string> targets;
        const char* cell;  // the row's second cell as written
    } cases[] = {
        {"=> probit, tobit: not in Jex7; regress\n", {"regress"},
         "<td><span class=\"absent\">not in Jex7</span>; nearest: <a href=\"#cmd-regress\"><code>regress</code></a></td>"},
        {"=> histogram: not in Jex7\n", {}, "<td><span class=\"absent\">not in Jex7</span></td>"},
        {"=> adf:  not in Jex7 ;regress ,f\n", {"regress", "f"},
         "<td><span class=\"absent\">not in Jex7</span>; nearest: <a href=\"#cmd-regress\"><code>regress</code></a>, "
         "<a href=\"#cmd-f\"><code>f</code></a></td>"},
    };
    for (const Case& c : cases) {
        helpref::Table t;
        std::string error, html;
        ASSERT_TRUE(helpref::parsetable(std::string("== Words | sec-w\nAbout.\n") + c.row +
                                            "== S | sec-s\nAbout.\n=== regress\ntext: R.\n=== f\ntext: F.\n",
                                        t, error))
            << c.row << error;
        ASSERT_EQ(t.sections[0].others.size(), 1u) << c.row;
        EXPECT_TRUE(t.sections[0].others[0].absent) << c.row;
        EXPECT_EQ(t.sections[0].others[0].targets, c.targets) << c.row;
        ASSERT_TRUE(helpref::referencehtml(t, html, error)) << c.row << error;
        EXPECT_NE(html.find(c.cell), std::string::npos) << c.row << "\n---\n" << html;
    }
}

}  // namespace help_reference_test

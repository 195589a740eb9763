// The command reference's table against the program: every word the program takes (the
// command chains' rows, the gateway's names, xl's and rs's sub-commands, the @function and
// %-function chains, the menu items a "::" line reaches) has an entry, and every word of
// the table leads where the program would take it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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
            for (const std::string& w : e.words) anchors.insert(helpref::anchorof(w));
    return anchors;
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
            EXPECT_FALSE(e.syntax.empty()) << where;
            EXPECT_TRUE(!e.example.empty() || !e.shown.empty()) << where;
            EXPECT_TRUE(e.example.empty() || e.shown.empty()) << where << ": one example";
        }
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

}  // namespace help_reference_test

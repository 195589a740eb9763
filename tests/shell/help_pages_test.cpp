// The built help pages (the folder beside the program) as HTML: each is read by a strict XML
// parser (balanced tags, known entities, quoted attributes), has a page's skeleton, uses only
// the elements and attributes these pages need, each where HTML allows it, has unique ids and
// no script, and links only inside the folder, to pages and ids that exist. The console shows
// each of them as text.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "shell/help_text.h"

namespace help_pages_test {

namespace fs = std::filesystem;

const fs::path helpDir = JEX_HELP_DIR;

enum class Content { none, phrasing, flow, list, deflist, table, row, head, html, body };

struct Rule {
    Content content;  // what the element may hold
    bool block;       // it is flow content that is not phrasing
};

const std::map<std::string, Rule>& rules() {
    static const std::map<std::string, Rule> r = {
        {"html", {Content::html, true}},    {"head", {Content::head, true}},      {"body", {Content::flow, true}},
        {"title", {Content::none, true}},   {"meta", {Content::none, true}},      {"link", {Content::none, true}},
        {"h1", {Content::phrasing, true}},  {"h2", {Content::phrasing, true}},    {"h3", {Content::phrasing, true}},
        {"h4", {Content::phrasing, true}},  {"p", {Content::phrasing, true}},     {"pre", {Content::phrasing, true}},
        {"div", {Content::flow, true}},     {"blockquote", {Content::flow, true}}, {"ul", {Content::list, true}},
        {"ol", {Content::list, true}},      {"li", {Content::flow, true}},        {"dl", {Content::deflist, true}},
        {"dt", {Content::phrasing, true}},  {"dd", {Content::flow, true}},        {"table", {Content::table, true}},
        {"tr", {Content::row, true}},       {"th", {Content::flow, true}},        {"td", {Content::flow, true}},
        {"hr", {Content::none, true}},      {"a", {Content::phrasing, false}},    {"code", {Content::phrasing, false}},
        {"em", {Content::phrasing, false}}, {"strong", {Content::phrasing, false}}, {"span", {Content::phrasing, false}},
        {"kbd", {Content::phrasing, false}}, {"var", {Content::phrasing, false}}, {"br", {Content::none, false}},
    };
    return r;
}

const std::set<std::string> attributes = {"id", "class", "href", "rel", "charset", "lang"};

struct Page {
    fs::path file;
    pugi::xml_document doc;
    std::set<std::string> ids;
};

std::string readfile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The content rules below an element; problems go into `errors`.
void checkelement(const pugi::xml_node& n, std::set<std::string>& ids, bool insideLink, std::vector<std::string>& errors) {
    const std::string name = n.name();
    const auto rule = rules().find(name);
    if (rule == rules().end()) {
        errors.push_back("<" + name + "> is not an element these pages use");
        return;
    }
    for (const pugi::xml_attribute& a : n.attributes()) {
        if (!attributes.count(a.name())) errors.push_back("<" + name + "> has the attribute " + a.name());
        if (std::strcmp(a.name(), "id") == 0) {
            if (!*a.value() || std::strpbrk(a.value(), " \t\n")) errors.push_back(std::string("the id \"") + a.value() + "\" is empty or has blanks");
            if (!ids.insert(a.value()).second) errors.push_back(std::string("the id ") + a.value() + " is given twice");
        }
    }
    if (name == "a" && insideLink) errors.push_back("a link inside a link");
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
            const std::string text = c.value();
            const bool blank = text.find_first_not_of(" \t\r\n") == std::string::npos;
            const Content k = rule->second.content;
            if (!blank && k != Content::phrasing && k != Content::flow && name != "title")
                errors.push_back("text directly inside <" + name + ">");
            continue;
        }
        if (c.type() == pugi::node_comment) continue;
        if (c.type() != pugi::node_element) {
            errors.push_back("an odd node inside <" + name + ">");
            continue;
        }
        const std::string child = c.name();
        const auto crule = rules().find(child);
        const bool childBlock = crule != rules().end() && crule->second.block;
        bool allowed = true;
        switch (rule->second.content) {
            case Content::none: allowed = false; break;
            case Content::phrasing: allowed = !childBlock; break;
            case Content::flow: allowed = child != "li" && child != "dt" && child != "dd" && child != "tr" &&
                                          child != "html" && child != "head" && child != "body" && child != "title" &&
                                          child != "meta" && child != "link" && child != "th" && child != "td";
                break;
            case Content::list: allowed = child == "li"; break;
            case Content::deflist: allowed = child == "dt" || child == "dd"; break;
            case Content::table: allowed = child == "tr"; break;
            case Content::row: allowed = child == "td" || child == "th"; break;
            case Content::head: allowed = child == "title" || child == "meta" || child == "link"; break;
            case Content::html: allowed = child == "head" || child == "body"; break;
            case Content::body: break;
        }
        if (!allowed) errors.push_back("<" + child + "> inside <" + name + ">");
        checkelement(c, ids, insideLink || name == "a", errors);
    }
}

std::vector<fs::path> pages() {
    std::vector<fs::path> out;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(helpDir))
        if (e.is_regular_file() && e.path().extension() == ".html") out.push_back(e.path());
    return out;
}

TEST(HelpPages, TheThreePagesOfTheHelpMenuAreThere) {
    for (const char* page : {"index.html", "source/referencemanual.html", "source/jex7Tutorial.html"})
        EXPECT_TRUE(fs::is_regular_file(helpDir / page)) << page;
}

TEST(HelpPages, EveryPageIsValidHtmlWithLinksThatArrive) {
    std::map<fs::path, Page> all;
    for (const fs::path& p : pages()) {
        Page& page = all[fs::weakly_canonical(p)];
        page.file = p;
        const std::string text = readfile(p);
        EXPECT_EQ(text.rfind("<!DOCTYPE html>\n", 0), 0u) << p << ": the page begins with its doctype";
        const pugi::xml_parse_result r = page.doc.load_string(text.c_str(), pugi::parse_default | pugi::parse_doctype);
        ASSERT_TRUE(r) << p << ": " << r.description() << " at byte " << r.offset;
        const pugi::xml_node html = page.doc.child("html");
        ASSERT_TRUE(html) << p;
        EXPECT_STREQ(html.attribute("lang").value(), "en") << p;
        EXPECT_STREQ(html.child("head").child("meta").attribute("charset").value(), "utf-8") << p;
        EXPECT_FALSE(std::string(html.child("head").child_value("title")).empty()) << p << ": a title";
        EXPECT_TRUE(html.child("body").first_child()) << p << ": a body";
        std::vector<std::string> errors;
        checkelement(html, page.ids, false, errors);
        for (const std::string& e : errors) ADD_FAILURE() << p << ": " << e;
    }
    ASSERT_GE(all.size(), 3u);
    int links = 0;
    for (const auto& [path, page] : all) {
        for (const pugi::xpath_node& x : page.doc.select_nodes("//*[@href]")) {
            const std::string href = x.node().attribute("href").value();
            ++links;
            ASSERT_FALSE(href.empty()) << path;
            const std::size_t hash = href.find('#');
            const std::string file = href.substr(0, hash);
            // A page of the folder by a relative path: no scheme (http:, file:), no root.
            EXPECT_EQ(file.find(':'), std::string::npos) << path << ": " << href << " leaves the help folder";
            EXPECT_NE(href[0], '/') << path << ": " << href << " leaves the help folder";
            const fs::path target = file.empty() ? path : fs::weakly_canonical(path.parent_path() / file);
            const std::string rel = fs::relative(target, fs::weakly_canonical(helpDir)).string();
            EXPECT_TRUE(!rel.empty() && rel.rfind("..", 0) != 0) << path << ": " << href << " leaves the help folder";
            EXPECT_TRUE(fs::is_regular_file(target)) << path << ": " << href << " names no file";
            if (hash != std::string::npos) {
                const auto t = all.find(target);
                ASSERT_NE(t, all.end()) << path << ": " << href << " names no page";
                EXPECT_TRUE(t->second.ids.count(href.substr(hash + 1))) << path << ": " << href << " names no id there";
            }
        }
    }
    EXPECT_GT(links, 100);
}

TEST(HelpPages, EveryPageIsShownAsText) {
    for (const fs::path& p : pages()) {
        const helptext::Rendered r = helptext::pagetext(p.string());
        EXPECT_TRUE(r.ok) << p << ": " << r.error;
        EXPECT_GT(r.text.size(), 100u) << p;
        for (const char* tag : {"<p>", "</p>", "<pre ", "</pre>", "<code>", "</code>", "<a href", "&lt;", "&amp;"})
            EXPECT_EQ(r.text.find(tag), std::string::npos) << p << ": " << tag;
    }
}

TEST(HelpPages, ChecksThatFindFaults) {
    // The checker itself refuses what these pages must not hold.
    struct Case {
        const char* body;
        const char* error;
    } cases[] = {
        {"<p>a <div>b</div></p>", "<div> inside <p>"},
        {"<ul><p>x</p></ul>", "<p> inside <ul>"},
        {"<ul>text</ul>", "text directly inside <ul>"},
        {"<p id=\"x\">a</p><p id=\"x\">b</p>", "the id x is given twice"},
        {"<p><a href=\"#a\"><a href=\"#b\">x</a></a></p>", "a link inside a link"},
        {"<p style=\"color: red\">x</p>", "<p> has the attribute style"},
        {"<script>x</script>", "<script> is not an element these pages use"},
        {"<p onclick=\"x\">y</p>", "<p> has the attribute onclick"},
    };
    for (const Case& c : cases) {
        pugi::xml_document doc;
        const std::string page = std::string("<html lang=\"en\"><head><title>t</title></head><body>") + c.body + "</body></html>";
        ASSERT_TRUE(doc.load_string(page.c_str())) << c.body;
        std::vector<std::string> errors;
        std::set<std::string> ids;
        checkelement(doc.child("html"), ids, false, errors);
        ASSERT_FALSE(errors.empty()) << c.body;
        EXPECT_EQ(errors[0], c.error) << c.body;
    }
}

}  // namespace help_pages_test

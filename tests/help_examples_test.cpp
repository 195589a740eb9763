// The examples of the help pages run: every example of the command reference, after the
// sample data of examples/ (add sample.add), ends without an error and, where the page shows
// what it prints, prints that; the tutorial's steps, typed in order in a copy of examples/,
// run without an error and give the results the page shows and promises.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace help_examples_test {

namespace fs = std::filesystem;

const fs::path helpDir = JEX_HELP_DIR;
const fs::path examplesDir = JEX_EXAMPLES_DIR;

struct JexRun {
    std::string out, err;
    bool finished = false;
};

std::string readfile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writefile(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// jex run in a fresh copy of examples/ with the given files, arguments and standard input.
// Safe to call from several threads: the child only calls async-signal-safe functions
// before exec, with an environment made beforehand.
JexRun runjex(const std::vector<std::pair<std::string, std::string>>& files, const std::vector<std::string>& args,
           const std::string& input) {
    JexRun r;
    std::string templ = (fs::temp_directory_path() / "jex-help-XXXXXX").string();
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back(0);
    if (!mkdtemp(name.data())) return r;
    const fs::path top(name.data());
    const fs::path dir = top / "work";
    fs::create_directory(dir);
    for (const fs::directory_entry& e : fs::directory_iterator(examplesDir))
        if (e.is_regular_file()) fs::copy_file(e.path(), dir / e.path().filename());
    for (const auto& [file, text] : files) writefile(dir / file, text);
    writefile(top / "stdin", input);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("JEX_", 0) == 0 || v.rfind("TZ=", 0) == 0) continue;
        env.push_back(v);
    }
    env.push_back("JEX_HOME=" + dir.string());
    env.push_back("TZ=UTC");
    env.push_back("JEX_FREE_SPACE_MB=2048");
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<std::string> argstore = {"jex"};
    argstore.insert(argstore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argstore) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string in = (top / "stdin").string(), out = (top / "stdout").string(), err = (top / "stderr").string();
    const std::string work = dir.string();

    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        if (chdir(work.c_str()) != 0) _exit(126);
        int i = open(in.c_str(), O_RDONLY);
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (i < 0 || o < 0 || e < 0) _exit(126);
        dup2(i, 0);
        dup2(o, 1);
        dup2(e, 2);
        execve(JEX_BINARY, argv.data(), envp.data());
        _exit(127);
    }
    if (pid > 0) {
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                r.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        r.out = readfile(out);
        r.err = readfile(err);
    }
    std::error_code ignored;
    fs::remove_all(top, ignored);
    return r;
}

// The lines of the output that say a command failed or was misused.
std::vector<std::string> complaints(const JexRun& r) {
    static const char* const marks[] = {"Error:", "Error :", "Not a Jex command", "not available in this version",
                                        "Usage", "Format is", "Format for", "Syntax", "Unrecognized", "[Error]"};
    std::vector<std::string> found;
    for (const std::string* text : {&r.out, &r.err}) {
        std::istringstream lines(*text);
        std::string line;
        while (std::getline(lines, line))
            for (const char* m : marks)
                if (line.find(m) != std::string::npos) {
                    found.push_back(line);
                    break;
                }
    }
    return found;
}

std::string textof(const pugi::xml_node& n) {
    std::string t;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        t += c.type() == pugi::node_element ? textof(c) : std::string(c.value());
    return t;
}

struct Example {
    std::string words;
    std::string lines;
    std::string output;  // what the page shows it prints ("" when it shows nothing)
};

// The lines of a text, each without its trailing blanks.
std::vector<std::string> trimmedlines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) line.pop_back();
        out.push_back(line);
    }
    return out;
}

// Where what a page shows departs from what was printed: the pieces of the shown text
// (parted by lines "...", which stand for lines left out) must each stand, as whole
// consecutive lines, in the printed text, in their order. "" when they do; else the piece
// not found.
std::string notprinted(const std::string& shown, const std::string& printed) {
    const std::vector<std::string> out = trimmedlines(printed);
    std::vector<std::vector<std::string>> pieces(1);
    for (const std::string& l : trimmedlines(shown)) {
        if (l == "...") pieces.emplace_back();
        else pieces.back().push_back(l);
    }
    std::size_t from = 0;
    for (const std::vector<std::string>& piece : pieces) {
        if (piece.empty()) continue;
        bool found = false;
        for (std::size_t i = from; !found && i + piece.size() <= out.size(); ++i)
            if (std::equal(piece.begin(), piece.end(), out.begin() + static_cast<std::ptrdiff_t>(i))) {
                found = true;
                from = i + piece.size();
            }
        if (!found) {
            std::string text;
            for (const std::string& l : piece) text += l + "\n";
            return text;
        }
    }
    return "";
}

// Which of the listings a page shows is not the whole of what its command printed: each block
// (lines in `printed`, in the blocks' order, found as notprinted finds them) must stand right
// after the echo of a line of `typed` and right before the next echo or the end of the output,
// empty lines aside. "" when each does; else the first block that does not.
std::string notwhole(const std::vector<std::string>& blocks, const std::string& printed, const std::string& typed) {
    const std::vector<std::string> out = trimmedlines(printed);
    const std::vector<std::string> commands = trimmedlines(typed);
    auto echo = [&](std::size_t i) {
        return i < out.size() && std::find(commands.begin(), commands.end(), out[i]) != commands.end();
    };
    std::size_t from = 0;
    for (const std::string& block : blocks) {
        const std::vector<std::string> lines = trimmedlines(block);
        bool found = false;
        for (std::size_t i = from; !found && i + lines.size() <= out.size(); ++i) {
            if (!std::equal(lines.begin(), lines.end(), out.begin() + static_cast<std::ptrdiff_t>(i))) continue;
            std::size_t before = i, after = i + lines.size();
            while (before > 0 && out[before - 1].empty()) --before;
            while (after < out.size() && out[after].empty()) ++after;
            if (before > 0 && echo(before - 1) && (after == out.size() || echo(after))) {
                found = true;
                from = after;
            }
        }
        if (!found) return block;
    }
    return "";
}

// The examples of one section of the reference (the h2 with that id and the entries after it).
std::vector<Example> referenceexamples(const std::string& section) {
    std::vector<Example> out;
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_file((helpDir / "source" / "referencemanual.html").c_str(),
                                                        pugi::parse_default | pugi::parse_ws_pcdata);
    EXPECT_TRUE(parsed) << parsed.description();
    bool inside = false;
    for (pugi::xml_node n = doc.child("html").child("body").first_child(); n; n = n.next_sibling()) {
        if (std::strcmp(n.name(), "h2") == 0) inside = section == n.attribute("id").value();
        if (!inside || std::strcmp(n.name(), "div") != 0) continue;
        const pugi::xml_node example = n.find_child_by_attribute("pre", "class", "example");
        const pugi::xml_node output = n.find_child_by_attribute("pre", "class", "output");
        if (example) out.push_back({textof(n.child("h3")), textof(example), output ? textof(output) : std::string()});
    }
    return out;
}

// The sections of the reference that have examples (the menus' entries have none: their
// paths are what to type), by their anchors.
std::vector<std::string> sections() {
    std::vector<std::string> ids;
    pugi::xml_document doc;
    if (!doc.load_file((helpDir / "source" / "referencemanual.html").c_str())) return ids;
    for (const pugi::xpath_node& x : doc.select_nodes("//h2[starts-with(@id, 'sec-')]")) {
        const std::string id = x.node().attribute("id").value();
        if (!referenceexamples(id).empty()) ids.push_back(id);
    }
    return ids;
}

class ReferenceSection : public ::testing::TestWithParam<std::string> {};

// Under the sanitizers a start of the program costs several times as much, and the examples
// are there to keep the reference true, which the ordinary build checks in full: there a
// fourth of them run (a different fourth in each section); the sanitizers watch every
// command's code through the other tests.
#if defined(__SANITIZE_ADDRESS__)
#define JEX_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define JEX_UNDER_SANITIZER 1
#endif
#endif
#ifdef JEX_UNDER_SANITIZER
constexpr std::size_t exampleStride = 4;
#else
constexpr std::size_t exampleStride = 1;
#endif

// Each example runs in a copy of examples/ after add sample.add, as an add file, so that
// a failing command ends it before its last line.
TEST_P(ReferenceSection, EveryExampleRunsOnTheSampleData) {
    const std::vector<Example> all = referenceexamples(GetParam());
    ASSERT_FALSE(all.empty());
    std::vector<Example> examples;
    const std::size_t offset = GetParam().size() % exampleStride;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (i % exampleStride == offset) examples.push_back(all[i]);
    std::atomic<std::size_t> next{0};
    std::mutex lock;
    std::vector<std::string> failures;
    auto worker = [&] {
        for (std::size_t i = next++; i < examples.size(); i = next++) {
            const Example& e = examples[i];
            const std::string script = "add sample.add\n" + e.lines + "\ntext EXAMPLE COMPLETED\n";
            const JexRun r = runjex({{"example.add", script}}, {"example.add"}, "");
            std::string why;
            if (r.out.find("\nEXAMPLE COMPLETED\n") == std::string::npos) why = "it did not run to its end";
            const std::vector<std::string> c = complaints(r);
            if (!c.empty()) why += (why.empty() ? "" : "; ") + std::string("it said \"") + c[0] + "\"";
            if (!e.output.empty()) {
                const std::string missing = notprinted(e.output, r.out);
                if (!missing.empty()) why += (why.empty() ? "" : "; ") + std::string("it did not print what the page shows:\n") + missing;
            }
            if (!why.empty()) {
                std::lock_guard<std::mutex> guard(lock);
                failures.push_back(e.words + ": " + why + "\n" + e.lines + "\n--- output ---\n" + r.out + r.err);
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) threads.emplace_back(worker);
    for (std::thread& t : threads) t.join();
    for (const std::string& f : failures) ADD_FAILURE() << f;
}

INSTANTIATE_TEST_SUITE_P(Help, ReferenceSection, ::testing::ValuesIn(sections()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name;
                             for (char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST(HelpExamples, TheReferenceHasItsSectionsOfExamples) { EXPECT_GE(sections().size(), 12u); }

TEST(HelpExamples, WhatAPageShowsIsFoundInWhatWasPrinted) {
    const std::string printed = "add sample.add\n  SEE   =  12.08   \nr x\n  2 yd  0.86\n  3 rate -17.6\ntext END\nEND\n";
    struct Case {
        const char* shown;
        bool found;
    } cases[] = {
        {"  SEE   =  12.08", true},                        // trailing blanks do not count
        {"  2 yd  0.86\n  3 rate -17.6", true},           // consecutive lines
        {"...\n  SEE   =  12.08\n...\nEND\n", true},      // pieces in order
        {"END\n...\n  SEE   =  12.08", false},            // out of order
        {"  2 yd  0.86\n...\n  2 yd  0.86", false},       // one line used once
        {"  2 yd  0.86\n  SEE   =  12.08", false},         // not consecutive
        {"  2 yd 0.86", false},                             // blanks inside count
        {"SEE   =  12.08", false},                          // as a whole line
    };
    for (const Case& c : cases) EXPECT_EQ(notprinted(c.shown, printed).empty(), c.found) << c.shown;
}

TEST(HelpExamples, AListingIsWholeWhenItFillsTheSpaceBetweenTwoCommands) {
    const std::string typed = "type con\nfdates 1995\nvp w\n";
    const std::string printed = "type con\ncon\n 1990   1\n 1995   2\nfdates 1995\nvp w\n\nw\n2000  1 \n2001  0 \n";
    struct Case {
        std::vector<std::string> listings;
        bool whole;
    } cases[] = {
        {{"con\n 1990   1\n 1995   2"}, true},
        {{"con\n 1990   1"}, false},                          // its last row left out
        {{" 1990   1\n 1995   2"}, false},                   // its heading left out
        {{"w\n2000  1\n2001  0"}, true},                      // after an empty line, to the end
        {{"w\n2000  1"}, false},
        {{"w\n2000  1\n2001  0", "con\n 1990   1\n 1995   2"}, false},  // out of order
    };
    for (const Case& c : cases) EXPECT_EQ(notwhole(c.listings, printed, typed).empty(), c.whole) << c.listings[0];
}

TEST(HelpExamples, TheTutorialRunsAsTyped) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed =
        doc.load_file((helpDir / "source" / "jex7Tutorial.html").c_str(), pugi::parse_default | pugi::parse_ws_pcdata);
    ASSERT_TRUE(parsed) << parsed.description();
    std::vector<std::pair<std::string, std::string>> files;
    std::string typed, shown;
    std::vector<std::string> listings;
    for (const pugi::xpath_node& x : doc.select_nodes("//pre")) {
        const std::string cls = x.node().attribute("class").value();
        if (cls == "session") typed += textof(x.node()) + "\n";
        if (cls == "output") {
            shown += textof(x.node()) + "\n...\n";
            listings.push_back(textof(x.node()));
        }
        if (cls == "file") {
            const std::string id = x.node().attribute("id").value();
            ASSERT_EQ(id.rfind("file-", 0), 0u) << "a file block is named by its id";
            files.emplace_back(id.substr(5), textof(x.node()) + "\n");
        }
    }
    ASSERT_FALSE(typed.empty());
    const JexRun r = runjex(files, {}, typed + "quit\n");
    EXPECT_TRUE(r.finished) << r.out << r.err;
    const std::vector<std::string> c = complaints(r);
    EXPECT_TRUE(c.empty()) << c[0] << "\n" << r.out << r.err;
    // What the page shows below the commands, in its order.
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(notprinted(shown, r.out), "") << r.out;
    // Each listing is all its command printed, no row left out.
    EXPECT_EQ(notwhole(listings, r.out, typed + "quit\n"), "") << r.out;
    // The workbook gives back what was written (the differences are zero), and the Leontief
    // inverse times final demand gives back gross output.
    EXPECT_NE(r.out.find("con2-con\n 1995   0.0000000  0.0000000  0.0000000  0.0000000  0.0000000\n"
                         " 2000   0.0000000  0.0000000  0.0000000  0.0000000  0.0000000\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\n2000    150.00    400.00    350.00 \n"), std::string::npos) << r.out;
    // The graph was drawn.
    EXPECT_NE(r.err.find("jexgraph.svg"), std::string::npos) << r.err;
}

}  // namespace help_examples_test

// Switching the reader to a file, to a text of one's own or to a list of replayed lines, and
// back: from every kind of caller (a typed line, an add file, a do body's replay list) and however the switched
// reading ends (at its end, after an error in mid-line, at an Escape, by an exception,
// with another switch nested inside), the caller's reader is given back field by field and
// reads on where it stood; nothing of the caller's input is read inside.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/interp/reader_fixture.h"

namespace reader_switch_test {

namespace {

using Tokens = std::vector<std::string>;

// Every field a switch keeps for its caller.
struct ReaderFields {
    std::string line;
    std::size_t offset;
    std::size_t limit;
    int last, ungot, tokenClass, fixedWidth;
    std::string token;
    char pushed, keyboard, replay;
    const std::vector<std::string>* list;
    std::size_t cursor;
    int echo;
    char save, annSave;
    int percent;
    std::deque<std::pair<std::string, int>> pushBack;

    static ReaderFields now() {
        return {commandBuffer, static_cast<std::size_t>(readPointer - commandBuffer),
                linelimit(), lastChar, ungotChar, lastTokenClass, fixedTokenWidth, lastToken,
                tokenPushedBack, keyboardInput, replayMode, replayList, replayCursor, addPrint,
                saveEcho, annSaveEcho, percentMode, textPushBack};
    }
    bool operator==(const ReaderFields&) const = default;
};

// How the switched reading ends.
enum class Ending { atEnd, errorMidLine, escape, exception, nestedText };

const char* endingname(Ending e) {
    switch (e) {
    case Ending::atEnd: return "at its end";
    case Ending::errorMidLine: return "error in mid-line";
    case Ending::escape: return "Escape";
    case Ending::exception: return "exception";
    case Ending::nestedText: return "a text inside";
    }
    return "";
}

class ReaderSwitchTest : public ReaderFixture {
protected:
    void TearDown() override {
        if (inner_) std::fclose(inner_);
        ReaderFixture::TearDown();
    }

    // The caller stands in the middle of "cmd a b": the command word read, "a" read and
    // pushed back, a text push-back of its own pending; the handler switches here.
    void callerfrom(char kind) {
        const std::string first = "cmd a b\n", second = "next line\n";
        if (kind == 't') typed("cmd a b");
        else if (kind == 'f') script(first + second);
        else replay({first, second});
        std::FILE* in = kind == 'f' ? callerFile() : nullptr;
        char buf[tokenSize];
        ASSERT_EQ(gettoken(buf, in, 0, tokenSize), wordToken);
        ASSERT_EQ(gettoken(buf, in, 0, tokenSize), wordToken);
        ungettoken();
        pushtoken("kept", wordToken);
        callerIn_ = in;
    }
    // What the caller reads on: the rest of its line, and its next line when it has one.
    Tokens readon(char kind) {
        textPushBack.clear();
        Tokens got = tokens(callerIn_);
        if (kind != 't') {
            Tokens more = tokens(callerIn_);
            got.insert(got.end(), more.begin(), more.end());
        }
        return got;
    }
    static Tokens expectedreadon(char kind) {
        if (kind == 't') return {"a:a", "a:b", "f:\n"};
        return {"a:a", "a:b", "f:\n", "a:next", "a:line", "f:\n"};
    }

    std::FILE* innerfile(const std::string& content) {
        if (inner_) std::fclose(inner_);
        inner_ = std::tmpfile();
        std::fwrite(content.data(), 1, content.size(), inner_);
        std::rewind(inner_);
        return inner_;
    }
    std::FILE* callerFile() { return script_; }
    std::FILE* callerIn() const { return callerIn_; }
    std::FILE* script(const std::string& content) { return script_ = ReaderFixture::script(content); }

    // Reads from `f` under the switch `open` makes (alive to the end), ending as asked;
    // returns the tokens read inside. Nothing of the caller's line is pending inside: its
    // pushed-back "a" is not read. Nested inside: a text "p q" read as typed, then the line
    // "r s" replayed, each ending in the end of its input.
    template <class Open>
    Tokens readunder(Open open, std::FILE* f, Ending ending) {
        Tokens got;
        char buf[tokenSize];
        const auto source = open();
        for (;;) {
            const int cls = gettoken(buf, f, 0, tokenSize);
            got.push_back(classname(cls) + ":" + buf);
            if (cls == inputEnd || cls == abortToken) return got;
            if (ending == Ending::errorMidLine && got.size() == 2) return got;
            if (ending == Ending::exception && got.size() == 2) throw std::runtime_error("inside");
            if (ending == Ending::nestedText && got.size() == 2) {
                {
                    ReaderFromText line("p q");
                    Tokens text = tokens(nullptr);
                    got.insert(got.end(), text.begin(), text.end());
                    // A typed text is never refilled: past it there is no more input.
                    got.push_back(classname(gettoken(buf, f, 0, tokenSize)));
                }
                const std::vector<std::string> more = {"r s"};
                ReaderFromLines nested(more);
                Tokens replayed = tokens(f);
                got.insert(got.end(), replayed.begin(), replayed.end());
                got.push_back(classname(gettoken(buf, f, 0, tokenSize)));
            }
        }
    }
    Tokens readinner(std::FILE* f, Ending ending, LineEcho echo) {
        return readunder([echo] { return ReaderFromFile(echo); }, f, ending);
    }
    Tokens readlines(const std::vector<std::string>& lines, ReplayStart start, Ending ending) {
        return readunder([&] { return ReaderFromLines(lines, start); }, callerIn_, ending);
    }

private:
    std::FILE* inner_ = nullptr;
    std::FILE* script_ = nullptr;
    std::FILE* callerIn_ = nullptr;
};

TEST_F(ReaderSwitchTest, FileReadFromEveryCallerGivesTheReaderBackHoweverItEnds) {
    struct Case {
        Ending ending;
        const char* file;
        Tokens inside;
    };
    const char* const plain = "one two three\nfour\n";
    // %9 names no argument: its box is answered Cancel, the Escape of a reading.
    const char* const cancelled = "one two three\nfour %9 five\n";
    const Case cases[] = {
        {Ending::atEnd, plain, {"a:one", "a:two", "a:three", "f:\n", "a:four", "f:\n", "e:"}},
        {Ending::errorMidLine, plain, {"a:one", "a:two"}},
        {Ending::escape, cancelled, {"a:one", "a:two", "a:three", "f:\n", "a:four", "abort:"}},
        {Ending::exception, plain, {}},
        {Ending::nestedText, plain,
         {"a:one", "a:two", "a:p", "a:q", "f:\n", "e", "a:r", "a:s", "f:\n", "e", "a:three", "f:\n",
          "a:four", "f:\n", "e:"}},
    };
    for (char kind : {'t', 'f', 'r'}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string("caller ") + kind + ", " + endingname(c.ending));
            callerfrom(kind);
            const ReaderFields before = ReaderFields::now();
            answers().assign({"cancel"});
            Tokens inside;
            try {
                inside = readinner(innerfile(c.file), c.ending, LineEcho::none);
            } catch (const std::runtime_error&) {
                EXPECT_EQ(c.ending, Ending::exception);
            }
            EXPECT_EQ(inside, c.inside);
            EXPECT_TRUE(ReaderFields::now() == before);
            EXPECT_EQ(readon(kind), expectedreadon(kind));
        }
    }
}

TEST_F(ReaderSwitchTest, FileLinesAreEchoedAsTheCallersOrNotAtAll) {
    for (LineEcho echo : {LineEcho::asCaller, LineEcho::none}) {
        for (int callerEcho : {0, 1}) {
            SCOPED_TRACE(std::string(echo == LineEcho::none ? "none" : "as caller") +
                         ", addPrint " + std::to_string(callerEcho));
            callerfrom('f');
            addPrint = callerEcho;
            clearPendingLine();
            const std::string printed = results();
            readinner(innerfile("one two\nthree\n"), Ending::atEnd, echo);
            const bool shown = echo == LineEcho::asCaller && callerEcho == 1;
            EXPECT_EQ(results().substr(printed.size()) + pendingLine(),
                      shown ? "one two\nthree\n" : "");
            EXPECT_EQ(addPrint, callerEcho);
            EXPECT_EQ(readon('f'), expectedreadon('f'));
        }
    }
}

TEST_F(ReaderSwitchTest, TextIsReadAsTypedAndNeverReadsOnIntoTheCallersInput) {
    for (char kind : {'t', 'f', 'r'}) {
        SCOPED_TRACE(std::string("caller ") + kind);
        callerfrom(kind);
        const ReaderFields before = ReaderFields::now();
        {
            ReaderFromText line("x = 1", LineEcho::none);
            EXPECT_EQ(addPrint, 0);
            EXPECT_TRUE(textPushBack.empty());
            EXPECT_EQ(tokens(callerIn()), (Tokens{"a:x", "=:=", "n:1", "f:\n"}));
            char buf[tokenSize];
            EXPECT_EQ(gettoken(buf, callerIn(), 0, tokenSize), inputEnd);
            EXPECT_EQ(gettoken(buf, callerIn(), 0, tokenSize), inputEnd);
        }
        EXPECT_TRUE(ReaderFields::now() == before);
        EXPECT_EQ(readon(kind), expectedreadon(kind));
    }
}

TEST_F(ReaderSwitchTest, LinesAreReplayedFromEveryCallerAndTheReaderIsGivenBackHoweverItEnds) {
    struct Case {
        ReplayStart start;
        Ending ending;
        Tokens inside;
    };
    const std::vector<std::string> lines = {"one two three", "four %9 five"};
    // An empty line first: its end is the first token, then the lines.
    const Case cases[] = {
        {ReplayStart::firstLine, Ending::escape,
         {"a:one", "a:two", "a:three", "f:\n", "a:four", "abort:"}},
        {ReplayStart::emptyLine, Ending::escape,
         {"f:\n", "a:one", "a:two", "a:three", "f:\n", "a:four", "abort:"}},
        {ReplayStart::firstLine, Ending::errorMidLine, {"a:one", "a:two"}},
        {ReplayStart::emptyLine, Ending::errorMidLine, {"f:\n", "a:one"}},
        {ReplayStart::firstLine, Ending::exception, {}},
        {ReplayStart::firstLine, Ending::nestedText,
         {"a:one", "a:two", "a:p", "a:q", "f:\n", "e", "a:r", "a:s", "f:\n", "e", "a:three", "f:\n",
          "a:four", "abort:"}},
    };
    for (char kind : {'t', 'f', 'r'}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string("caller ") + kind + ", " + endingname(c.ending) +
                         (c.start == ReplayStart::emptyLine ? ", empty line first" : ""));
            callerfrom(kind);
            const ReaderFields before = ReaderFields::now();
            // %9 names no argument: its box is answered Cancel, the Escape of a reading.
            answers().assign({"cancel"});
            Tokens inside;
            try {
                inside = readlines(lines, c.start, c.ending);
            } catch (const std::runtime_error&) {
                EXPECT_EQ(c.ending, Ending::exception);
            }
            EXPECT_EQ(inside, c.inside);
            EXPECT_TRUE(ReaderFields::now() == before);
            EXPECT_EQ(readon(kind), expectedreadon(kind));
        }
    }
}

TEST_F(ReaderSwitchTest, LinesOfARunAfterTheCallersLineAndAFileAloneKeepOnlyTheSources) {
    const std::vector<std::string> lines = {"x"};
    for (char kind : {'t', 'f', 'r'}) {
        for (bool thrown : {false, true}) {
            SCOPED_TRACE(std::string("caller ") + kind + (thrown ? ", exception" : ""));
            callerfrom(kind);
            const ReaderFields before = ReaderFields::now();
            try {
                // The run's arguments are the rest of the caller's line; then only the list
                // is named, for the run to switch to.
                ReaderFromLines named(lines, ReplayStart::afterCallersLine);
                EXPECT_EQ(replayList, &lines);
                EXPECT_EQ(replayCursor, 0u);
                EXPECT_EQ(keyboardInput, before.keyboard);
                EXPECT_EQ(replayMode, before.replay);
                textPushBack.clear();
                EXPECT_EQ(tokens(callerIn()), (Tokens{"a:a", "a:b", "f:\n"}));
                {
                    // No typed line and no list: a reading without a file has no input.
                    ReaderFileOnly fileOnly;
                    EXPECT_EQ(keyboardInput, 'n');
                    EXPECT_EQ(replayMode, 'n');
                    EXPECT_EQ(replayList, nullptr);
                    if (thrown) throw std::runtime_error("inside");
                }
                EXPECT_EQ(replayList, &lines);
            } catch (const std::runtime_error&) {
                EXPECT_TRUE(thrown);
            }
            // The sources are the caller's again; the position is where the arguments ended.
            EXPECT_EQ(keyboardInput, before.keyboard);
            EXPECT_EQ(replayMode, before.replay);
            EXPECT_EQ(replayList, before.list);
            EXPECT_EQ(replayCursor, before.cursor);
            EXPECT_TRUE(lineended());
            if (kind != 't') {
                EXPECT_EQ(tokens(callerIn()), (Tokens{"a:next", "a:line", "f:\n"}));
            }
        }
    }
}

}  // namespace

}  // namespace reader_switch_test

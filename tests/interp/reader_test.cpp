// The character reader and the tokenizers: token classes, push-backs, line refills from
// files and replay lists, %-expansion in the reader, echo, and bad input.
#include <cstdlib>
#include <cstring>

#include "interp/percent.h"
#include "tests/interp/reader_fixture.h"

namespace reader_test {

using Tokens = std::vector<std::string>;

class ReaderTest : public ReaderFixture {};

TEST_F(ReaderTest, TypedLineGivesItsTokensThenEndOfLineAndNeverReadsPastIt) {
    typed("f x = 1");
    EXPECT_EQ(tokens(nullptr), (Tokens{"a:f", "a:x", "=:=", "n:1", "f:\n"}));
    // Past the newline of a typed line there is no more input, however often one asks.
    char buf[tokenSize];
    EXPECT_EQ(gettoken(buf, nullptr, 0, tokenSize), 'e');
    EXPECT_EQ(chop(nullptr), -1);
    EXPECT_EQ(chop(nullptr), -1);
    EXPECT_EQ(readPointer, commandBuffer + std::strlen("f x = 1\n"));
}

struct TokenCase {
    const char* line;
    int dateLetters;
    Tokens expected;
};

class TokenClassTest : public ReaderFixture, public ::testing::WithParamInterface<TokenCase> {};

TEST_P(TokenClassTest, SplitsTheLine) {
    typed(GetParam().line);
    EXPECT_EQ(tokens(nullptr, GetParam().dateLetters), GetParam().expected) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(
    Classes, TokenClassTest,
    ::testing::Values(
        TokenCase{"1.5E-3", 0, {"n:1.5E-3", "f:\n"}},
        // A lower-case e is an exponent where a capital E is one: after the whole of a
        // number, before a digit or a sign and a digit; elsewhere it begins a word.
        TokenCase{"1.5e-3 1.e5 2.e+1", 0, {"n:1.5e-3", "n:1.e5", "n:2.e+1", "f:\n"}},
        TokenCase{"3e x 4e-y 1e2e3 .e5", 0,
                  {"n:3", "a:e", "a:x", "n:4", "a:e", "-:-", "a:y", "n:1e2", "a:e3", "n:.", "a:e5", "f:\n"}},
        TokenCase{"1990q2e5", 1, {"n:1990q2", "a:e5", "f:\n"}},
        TokenCase{"1990q2", 1, {"n:1990q2", "f:\n"}},
        TokenCase{"1990q2", 0, {"n:1990", "a:q2", "f:\n"}},
        TokenCase{"abc.def$1", 0, {"a:abc.def$1", "f:\n"}},
        TokenCase{"_abc", 0, {"_:_", "a:abc", "f:\n"}},
        TokenCase{".5 .", 0, {"n:.5", "n:.", "f:\n"}},
        TokenCase{"\\dir\\x a:b&c!", 0, {"a:\\dir\\x", "a:a:b&c!", "f:\n"}},
        TokenCase{"x = \"a b\" # note", 0, {"a:x", "=:=", "quoted:a b", "f:#"}},
        TokenCase{"# only a comment", 0, {"f:#"}},
        TokenCase{"say \"abc", 0, {"a:say", "f:abc"}},
        TokenCase{"(a,b)", 0, {"(:(", "a:a", ",:,", "a:b", "):)", "f:\n"}},
        TokenCase{"\x01 \xe9", 0, {"c:\x01", "c:\xe9", "f:\n"}}));

TEST_F(ReaderTest, WordLongerThanTheBufferGoesOnAsTheNextToken) {
    typed("abcdefgh");
    EXPECT_EQ(tokens(nullptr, 0, 4), (Tokens{"a:abc", "a:def", "a:gh", "f:\n"}));
}

TEST_F(ReaderTest, QuotedTextOfExactlyBufferSizeMinusOneArrivesWhole) {
    std::string text(9, 'q');
    typed("\"" + text + "\"rest");
    EXPECT_EQ(tokens(nullptr, 0, 10), (Tokens{"quoted:" + text, "a:rest", "f:\n"}));
    typed("\"" + text + "XY\" next");
    EXPECT_EQ(tokens(nullptr, 0, 10), (Tokens{"quoted:" + text, "a:next", "f:\n"}));
}

TEST_F(ReaderTest, PushedBackTokenComesBackAndChopDeliversItsCharacters) {
    typed("alpha beta");
    char buf[tokenSize];
    ASSERT_EQ(gettoken(buf, nullptr, 0, tokenSize), 'a');
    ungettoken();
    EXPECT_EQ(gettoken(buf, nullptr, 0, tokenSize), 'a');
    EXPECT_STREQ(buf, "alpha");
    ungettoken();
    // The blank that ended the word was pushed back with unchop: it comes first.
    std::string chars;
    for (int i = 0; i < 6; ++i) chars.push_back(static_cast<char>(chop(nullptr)));
    EXPECT_EQ(chars, " alpha");
    EXPECT_EQ(gettoken(buf, nullptr, 0, tokenSize), 'a');
    EXPECT_STREQ(buf, "beta");
    // A character pushed back with unchop comes before the pushed-back token's characters.
    typed("xy");
    ASSERT_EQ(gettoken(buf, nullptr, 0, tokenSize), 'a');
    ungettoken();
    unchop('!');
    EXPECT_EQ(chop(nullptr), '!');
    EXPECT_EQ(chop(nullptr), 'x');
}

TEST_F(ReaderTest, FixedWidthTokenTakesExactlyThatManyCharacters) {
    typed("ab, cdef");
    fixedTokenWidth = 4;
    EXPECT_EQ(tokens(nullptr), (Tokens{"quoted:ab, ", "a:cdef", "f:\n"}));
    EXPECT_EQ(fixedTokenWidth, 0);
}

TEST_F(ReaderTest, CarriageReturnInsideATypedLineIsPassedOverAndTheNextByteDeliveredOnce) {
    typed("ab\rcd");
    std::string got;
    for (int c; (c = chop(nullptr)) != -1;) got.push_back(static_cast<char>(c));
    EXPECT_EQ(got, "abcd\n");
}

TEST_F(ReaderTest, FileLinesAreRefilledOneByOneAndCarriageReturnsEndTheLine) {
    std::FILE* f = script("first line\r\nsecond\nlast without newline");
    EXPECT_EQ(tokens(f), (Tokens{"a:first", "a:line", "f:\n"}));
    EXPECT_EQ(tokens(f), (Tokens{"a:second", "f:\n"}));
    EXPECT_EQ(tokens(f), (Tokens{"a:last", "a:without", "a:newline", "f:\n"}));
    EXPECT_EQ(tokens(f), (Tokens{"e:"}));
    EXPECT_EQ(chop(f), -1);  // and on every further call
}

TEST_F(ReaderTest, QuotedTextCutByTheEndOfLineContinuesWithTheNextLine) {
    std::FILE* f = script("\"abc\nnext\n");
    EXPECT_EQ(tokens(f), (Tokens{"f:abc"}));
    EXPECT_EQ(tokens(f), (Tokens{"a:next", "f:\n"}));
}

// A file line longer than a typed line may be (here far longer than the buffer's least
// size) is delivered whole, then the next line.
TEST_F(ReaderTest, LongFileLineIsDeliveredWhole) {
    std::FILE* f = script(std::string(5000, 'x') + "\n" + std::string(40000, 'x'));
    std::vector<int> lengths;
    int n = 0;
    for (int c; (c = chop(f)) != -1;) {
        if (c == '\n') {
            lengths.push_back(n);
            n = 0;
        } else {
            ASSERT_EQ(c, 'x');
            ++n;
        }
    }
    EXPECT_EQ(lengths, (std::vector<int>{5000, 40000}));
    EXPECT_EQ(results().find("Warning"), std::string::npos);
}

// A long line of an add file gives the tokens the same text gives on a short line, wherever
// its first piece of 2988 characters is cut: before, inside or after a number, its lower-case
// e and the sign after that (what follows the cut is read from the file to decide whether
// the e is an exponent). The line after it is read whole.
TEST_F(ReaderTest, TheCutOfALongLineChangesNoToken) {
    const char* const texts[] = {"5e - 1", "5e-1", "5e+1", "2e 3", "7.5e", "5e-x", "5e+",
                                 "1e2e3", "x1e2 b.e1 e1", "3 e5", "12.5 7e", "4e\t-1"};
    for (const char* text : texts) {
        const std::string t = text;
        const std::size_t e = t.find('e');
        std::FILE* shortline = script(t + "\nnext 1\n");
        const Tokens expected = tokens(shortline);
        const Tokens next = tokens(shortline);
        for (std::size_t column = 2984; column <= 2992; ++column) {
            // The e stands in `column` (counted from 1) of the line.
            const std::string line = std::string(column - 1 - e, ' ') + t;
            std::FILE* f = script(line + "\nnext 1\n");
            EXPECT_EQ(tokens(f), expected) << text << " with its e in column " << column;
            EXPECT_EQ(tokens(f), next) << text << " with its e in column " << column;
            EXPECT_EQ(tokens(f), (Tokens{"e:"})) << text << " with its e in column " << column;
        }
    }
    EXPECT_EQ(results().find("Error"), std::string::npos) << results();
}

TEST_F(ReaderTest, NoAddFileWhereOneIsNeededIsReported) {
    keyboardInput = 'n';
    lastChar = '\n';
    EXPECT_EQ(chop(nullptr), 18);
    EXPECT_NE(results().find("Error:  file is not open for reading in chop()."), std::string::npos);
    char buf[tokenSize];
    EXPECT_EQ(gettoken(buf, nullptr, 0, tokenSize), -1);
}

// Bytes beyond ASCII are read as they are; a NUL byte, which no text holds, ends the reading
// of the file with an error before any of its line is delivered.
TEST_F(ReaderTest, ANulByteEndsTheReadingOfAFile) {
    std::string content("cd\xff\x01\nab\0cd\n\0\0\n", 13);
    std::FILE* f = script(content);
    EXPECT_EQ(tokens(f), (Tokens{"a:cd", "c:\xff", "c:\x01", "f:\n"}));
    EXPECT_EQ(tokens(f), (Tokens{"abort:"}));
    EXPECT_NE(results().find("Error:  the file being read is not a text file: line 2 holds a NUL byte; it is read "
                             "no further."),
              std::string::npos)
        << results();
}

TEST_F(ReaderTest, ReplayListLinesIncludingEmptyOnes) {
    addPrint = 0;
    replay({"one", "", "two 2"});
    EXPECT_EQ(tokens(nullptr), (Tokens{"a:one", "f:\n"}));
    EXPECT_EQ(tokens(nullptr), (Tokens{"f:\n"}));
    EXPECT_EQ(tokens(nullptr), (Tokens{"a:two", "n:2", "f:\n"}));
    EXPECT_EQ(tokens(nullptr), (Tokens{"e:"}));
}

// A replayed line is a line of a block read from a script: it too is delivered whole.
TEST_F(ReaderTest, LongReplayedLineIsDeliveredWhole) {
    addPrint = 0;
    replay({std::string(3500, 'y')});
    int n = 0;
    for (int c; (c = chop(nullptr)) != '\n';) {
        ASSERT_EQ(c, 'y');
        ++n;
    }
    EXPECT_EQ(n, 3500);
    EXPECT_EQ(results().find("Warning"), std::string::npos);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(ReaderTest, OverlongTypedLineIsCutWithTheWarning) {
    typed(std::string(5000, 'z'));
    EXPECT_EQ(std::strlen(commandBuffer), 2999u);  // 2998 characters and the newline
    EXPECT_NE(results().find("Warning:  line length exceeds maximum length for reading."),
              std::string::npos);
    char buf[tokenSize];
    int words = 0;
    int cls;
    while ((cls = gettoken(buf, nullptr, 0, tokenSize)) == 'a') ++words;
    EXPECT_EQ(cls, 'f');
    EXPECT_EQ(words, 39);  // 2998 letters in words of at most 77
}

TEST_F(ReaderTest, ArgumentsExpandInsideWordsUnlessExpansionIsOff) {
    setArgs({"x"});
    std::FILE* f = script("a%1b\na%1b\n");
    EXPECT_EQ(tokens(f), (Tokens{"a:axb", "f:\n"}));
    percentMode = 0;
    EXPECT_EQ(tokens(f), (Tokens{"a:a", "%:%", "n:1", "a:b", "f:\n"}));
}

// A sequence that cannot be expanded (its box answered OK, or braces that hold no
// expression) stops the reading, as an abort does, and is never the end of the input: chop
// counts it and ends its line there, so it is not tried again (one box) and the next line is
// read as ever. Cancel is the abort it always was, counted as no failure.
TEST_F(ReaderTest, ASequenceThatCannotBeExpandedStopsTheReadingAndEndsItsLine) {
    struct Case {
        const char* line;
        Tokens before;  // the tokens up to the stop
        std::size_t boxes;
    };
    const Case cases[] = {
        {"data q 1990 1 %1 3 ;\n", {"a:data", "a:q", "n:1990", "n:1", "abort:"}, 1},
        {"title Growth of%2 in %1\n", {"a:title", "a:Growth", "abort:of"}, 1},
        {"text \"one %1 two\"\n", {"a:text", "abort:one "}, 1},
        {"f x = 1 + %{a b} + 2\n", {"a:f", "a:x", "=:=", "n:1", "+:+", "abort:"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        boxes().clear();
        expansionFailures = 0;
        std::FILE* f = script(std::string(c.line) + "f z = 5\n");
        EXPECT_EQ(tokens(f), c.before);
        EXPECT_EQ(expansionFailures, 1u);
        EXPECT_EQ(tokens(f), (Tokens{"f:\n"}));
        EXPECT_EQ(tokens(f), (Tokens{"a:f", "a:z", "=:=", "n:5", "f:\n"}));
        EXPECT_EQ(tokens(f), (Tokens{"e:"}));
        EXPECT_EQ(boxes().size(), c.boxes);
    }

    // A typed line the same way.
    expansionFailures = 0;
    typed("type q %3 1992");
    EXPECT_EQ(tokens(nullptr), (Tokens{"a:type", "a:q", "abort:"}));
    EXPECT_EQ(expansionFailures, 1u);

    // Cancel: the abort, its line kept, no failure counted.
    expansionFailures = 0;
    answers().push_back("cancel");
    std::FILE* f = script("data q 1990 %1 3 ;\n");
    EXPECT_EQ(tokens(f), (Tokens{"a:data", "a:q", "n:1990", "abort:"}));
    EXPECT_EQ(expansionFailures, 0u);
}

TEST_F(ReaderTest, ScriptLinesAreEchoedOnceWithTheirExpansionsInPlace) {
    setArgs({"x", "yy"});
    std::FILE* f = script("show a%1b %2 100%%\nplain\n");
    while (tokens(f).back() != "e:") {
    }
    EXPECT_EQ(results(), "show axb yy 100%\nplain\n");
}

TEST_F(ReaderTest, EchoGoesToTheSaveFileWhenAsked) {
    std::FILE* save = std::tmpfile();
    saveOn = 'y';
    saveFile = save;
    saveEcho = 'y';
    addPrint = 0;
    setArgs({"x"});
    std::FILE* f = script("one %1 two\n");
    tokens(f);
    std::rewind(save);
    char text[100] = {};
    std::fread(text, 1, sizeof text - 1, save);
    std::fclose(save);
    saveFile = nullptr;
    EXPECT_STREQ(text, "one x two\n");
    EXPECT_EQ(results(), "");
}

TEST_F(ReaderTest, ExpansionThatWouldOverflowTheLineStopsWithAnError) {
    setArgs({std::string(2000, 'w')});
    typed("text %1 %1");
    char buf[tokenSize];
    int cls;
    while ((cls = gettoken(buf, nullptr, 0, tokenSize)) == 'a') {
    }
    EXPECT_EQ(cls, -1);
    EXPECT_NE(results().find("\nError:  line too long after %-expansion"), std::string::npos);
}

TEST_F(ReaderTest, UnclosedBraceStopsWithAnErrorButStaysTextInQuietMode) {
    typed("x %{1+2");
    char buf[tokenSize];
    ASSERT_EQ(gettoken(buf, nullptr, 0, tokenSize), 'a');
    EXPECT_EQ(gettoken(buf, nullptr, 0, tokenSize), -1);
    EXPECT_NE(results().find("Error:  \"%{\" without its closing brace \"}\"."), std::string::npos);

    percentMode = 2;
    typed("x %{1+2");
    EXPECT_EQ(tokens(nullptr), (Tokens{"a:x", "%:%", "{:{", "n:1", "+:+", "n:2", "f:\n"}));
}

TEST_F(ReaderTest, CommentsAreReadWithoutExpansionMessages) {
    typed("# costs 100% and %{ and %9");
    EXPECT_EQ(tokens(nullptr), (Tokens{"f:#"}));
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(percentMode, 1);
}

TEST_F(ReaderTest, EchoLineCopiesTheLineToTheOpenFilesByMode) {
    std::FILE* save = std::tmpfile();
    std::FILE* ann = std::tmpfile();
    saveOn = 'y';
    saveFile = save;
    annSaveOn = 'y';
    annSaveFile = ann;
    std::strcpy(commandBuffer, "f x = 1 % y\r\n");
    echoline(2, 'b', '%');
    echoline(0, 'a', 0);
    auto contents = [](std::FILE* f) {
        std::rewind(f);
        char text[200] = {};
        std::fread(text, 1, sizeof text - 1, f);
        return std::string(text);
    };
    EXPECT_EQ(contents(save), "x = 1 ");
    EXPECT_EQ(contents(ann), "x = 1 f x = 1 % y\n");
    std::fclose(save);
    std::fclose(ann);
    saveFile = annSaveFile = nullptr;
}

// ---- the text tokenizer ----

class StringTokenTest : public ReaderFixture {
protected:
    // All tokens of a text as "class:text", ending with the failure or end as "fail".
    Tokens all(std::string text) {
        Tokens out;
        std::size_t pos = 0;
        std::string tok;
        for (int guard = 0; guard < 100; ++guard) {
            int cls = 0;
            if (stringtoken(tok, text, pos, cls) < 0) {
                out.push_back("fail:" + classname(cls));
                break;
            }
            out.push_back(classname(cls) + ":" + tok);
        }
        return out;
    }
};

TEST_F(StringTokenTest, ClassesFollowTheLineTokenizer) {
    EXPECT_EQ(all("ab.c 12.5E+3 (\"q t\") _\n"),
              (Tokens{"a:ab.c", "n:12.5E+3", "(:(", "quoted:q t", "):)", "_:_", "f:\n",
                      "fail:abort"}));
    EXPECT_EQ(all("1.e5 2.5e-3 3e x\n"),
              (Tokens{"n:1.e5", "n:2.5e-3", "n:3", "a:e", "a:x", "f:\n", "fail:abort"}));
    // A number or word that meets the end of the text fails.
    EXPECT_EQ(all("x 12"), (Tokens{"a:x", "fail:abort"}));
    // An unclosed quote: class 'f' with the text when the text ends in a newline.
    EXPECT_EQ(all("\"abc\n"), (Tokens{"f:abc", "fail:abort"}));
    EXPECT_EQ(all("\"abc"), (Tokens{"fail:abort"}));
    EXPECT_EQ(all("# all of it\nnext\n"), (Tokens{"f:#", "a:next", "f:\n", "fail:abort"}));
}

// A lower-case e at the end of a text in memory has no digit after it: no exponent, as on a
// line where nothing follows it.
TEST_F(StringTokenTest, AnEAtTheEndOfTheTextIsNoExponent) {
    EXPECT_EQ(all("2e"), (Tokens{"n:2", "fail:abort"}));
    EXPECT_EQ(all("2e+"), (Tokens{"n:2", "a:e", "+:+", "fail:abort"}));
    EXPECT_EQ(all("2e\n"), (Tokens{"n:2", "a:e", "f:\n", "fail:abort"}));
    EXPECT_EQ(all("2e-\n"), (Tokens{"n:2", "a:e", "-:-", "f:\n", "fail:abort"}));
    EXPECT_EQ(all("2e-1\n"), (Tokens{"n:2e-1", "f:\n", "fail:abort"}));
}

TEST_F(StringTokenTest, PercentSequencesExpandInsideTokens) {
    setArgs({"12", "mid", "%1"});
    EXPECT_EQ(all("%1 a%2b \"q %2 q\" 100%% %3\n"),
              (Tokens{"n:12", "a:amidb", "quoted:q mid q", "n:100%", "%:%", "n:1", "f:\n",
                      "fail:abort"}));
}

TEST_F(StringTokenTest, PushedBackTokensComeFirst) {
    pushtoken("first", 'a');
    pushtoken("2", 'n');
    EXPECT_EQ(all("x\n"), (Tokens{"a:first", "n:2", "a:x", "f:\n", "fail:abort"}));
}

TEST_F(StringTokenTest, QuotedLiteralKeepsBackslashPairs) {
    std::string text = R"(  "a\"b%1c" rest)";
    std::size_t pos = 0;
    std::string out;
    EXPECT_EQ(textquoted(out, text, pos), 7);
    EXPECT_EQ(out, R"(a\"b%1c)");
    text = "\"abc\\";
    pos = 0;
    EXPECT_EQ(textquoted(out, text, pos), -1);
    text = "abc";
    pos = 0;
    EXPECT_EQ(textquoted(out, text, pos), -1);
}

// ---- file names ----

struct FileNameCase {
    const char* text;      // the input after the command word (a script's lines)
    bool script;           // read from an add file (else a typed line)
    int bufSize;           // the caller's buffer
    Tokens expected;       // the name as readfilename gives it, then the tokens after it
};

class FileNameTest : public ReaderFixture, public ::testing::WithParamInterface<FileNameCase> {
protected:
    void SetUp() override {
        ReaderFixture::SetUp();
        const char* home = std::getenv("HOME");
        savedHome_ = home ? home : "";
        hadHome_ = home != nullptr;
        setenv("HOME", "/home/me", 1);
    }
    void TearDown() override {
        if (hadHome_) setenv("HOME", savedHome_.c_str(), 1);
        else unsetenv("HOME");
        ReaderFixture::TearDown();
    }

private:
    std::string savedHome_;
    bool hadHome_ = false;
};

TEST_P(FileNameTest, ReadsTheNameAndLeavesTheRest) {
    const FileNameCase& c = GetParam();
    setArgs({"sub", "a.add"});
    const std::string text = std::string("cmd ") + c.text;
    std::FILE* in = nullptr;
    if (c.script) in = script(text);
    else typed(text);
    char word[tokenSize];
    ASSERT_EQ(gettoken(word, in, 0, sizeof word), 'a');
    std::vector<char> name(static_cast<std::size_t>(c.bufSize));
    const int cls = readfilename(name.data(), in, c.bufSize);
    Tokens got{classname(cls) + ":" + name.data()};
    for (const std::string& t : tokens(in)) got.push_back(t);
    if (c.script && got.back() == "f:\n") got.push_back(tokens(in).front());
    EXPECT_EQ(got, c.expected) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FileNameTest,
    ::testing::Values(
        // A name with a folder is one name up to a blank, a tab, ';' or the line end.
        FileNameCase{"sub/x.add arg", false, 1024, {"a:sub/x.add", "a:arg", "f:\n"}},
        FileNameCase{"/srv/data/run-1.add", false, 1024, {"a:/srv/data/run-1.add", "f:\n"}},
        FileNameCase{"~/models/x.add", false, 1024, {"a:/home/me/models/x.add", "f:\n"}},
        FileNameCase{"../data/io.cfg b", false, 1024, {"a:../data/io.cfg", "a:b", "f:\n"}},
        FileNameCase{"my-dir/x(1).add;z", false, 1024, {"a:my-dir/x(1).add", ";:;", "a:z", "f:\n"}},
        FileNameCase{"sub/x.add\tz", false, 1024, {"a:sub/x.add", "a:z", "f:\n"}},
        FileNameCase{"%1/x.add 2", true, 1024, {"a:sub/x.add", "n:2", "f:\n", "e:"}},
        FileNameCase{"sub/x.add\nnext", true, 1024, {"a:sub/x.add", "f:\n", "a:next"}},
        // Anything else reads as it always has.
        FileNameCase{"x.add z", false, 1024, {"a:x.add", "a:z", "f:\n"}},
        FileNameCase{"sub\\x.add z", false, 1024, {"a:sub\\x.add", "a:z", "f:\n"}},
        FileNameCase{"\"my file.add\" z", false, 1024, {"quoted:my file.add", "a:z", "f:\n"}},
        FileNameCase{"\"sub/my file.add\"", false, 1024, {"quoted:sub/my file.add", "f:\n"}},
        FileNameCase{"x.add(1-3)", false, 1024, {"a:x.add", "(:(", "n:1", "-:-", "n:3", "):)", "f:\n"}},
        FileNameCase{"-a out.sav", false, 1024, {"-:-", "a:a", "a:out.sav", "f:\n"}},
        FileNameCase{"%2 z", true, 1024, {"a:a.add", "a:z", "f:\n", "e:"}},
        FileNameCase{"x.add\nnext", true, 1024, {"a:x.add", "f:\n", "a:next"}},
        FileNameCase{"", false, 1024, {"f:\n", "e:"}},
        // A name longer than the caller's buffer is refused, never cut.
        FileNameCase{"abc/defghijklmnopqrstu z", false, 16, {"c:", "a:z", "f:\n"}}));

TEST_F(ReaderTest, AFileNameTooLongForTheBufferIsSaid) {
    typed("abc/defghijklmnopqrstu");
    char name[16];
    EXPECT_EQ(readfilename(name, nullptr, sizeof name), 'c');
    EXPECT_EQ(results(), "\nError:  the file name abc/defghijklmnopqrstu is longer than 15 characters.\n");
}

}  // namespace reader_test

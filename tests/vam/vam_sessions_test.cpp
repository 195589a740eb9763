// A Vam bank is used by one session at a time: while one jex has it open, a second one is
// refused the bank (by name) and vamcreate will not make it anew; within one session the
// bank is open in one slot at a time (a second slot would write its own copy of an element
// over the first one's stores), and vamcreate will not replace it under that slot. Nothing
// is changed by a refusal.
#include <sys/wait.h>

#include <filesystem>

#include "banks/commands.h"
#include "banks/slots.h"
#include "tests/jex_process.h"
#include "tests/vam/vam_fixture.h"

namespace vam_sessions_test {

using namespace vamtest;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

namespace {

class VamSessions : public VamTest {
protected:
    // A folder of its own (with jex.cfg) for a program, so that its workspace is its own.
    // A word that is no command, typed after others: once it is answered, they are done.
    static std::string mark(const std::string& word) { return word + "\nNot a Jex command.\n"; }
    std::string folder(const std::string& name) {
        fs::create_directories(path(name));
        writeText(name + "/jex.cfg", banktest::jexcfg(""));
        return path(name);
    }
};

TEST_F(VamSessions, ASecondProgramIsRefusedTheBankAndVamcreateLeavesItAlone) {
    const std::string binary = jextest::jexbinary();
    if (binary.empty()) GTEST_SKIP() << "the jex program is not built beside the tests";
    create(modelConfig);
    deleteallbanks();  // this process lets go of its own workspace
    const auto bankBefore = readFile("hist.vam");
    fs::remove("model.glb");
    fs::remove("model.rsz");

    jextest::JexProcess first(binary, folder("one"));
    ASSERT_TRUE(first.started());
    first.send("vam \"../hist\" b\ndvam b\nload am r 2\nfirsthasit\n");
    ASSERT_TRUE(first.readUntil(mark("firsthasit"))) << first.output;
    EXPECT_THAT(first.output, HasSubstr("This bank assigned as bank: b."));

    jextest::JexProcess second(binary, folder("two"));
    ASSERT_TRUE(second.started());
    second.send("vam \"../hist\" c\nvamcreate \"../model.cfg\" \"../hist\"\nmade\n");
    ASSERT_TRUE(second.readUntil(mark("made"))) << second.output;
    EXPECT_THAT(second.output,
                HasSubstr("Cannot open ../hist.vam.\n"
                          "Error:  the Vam bank ../hist.vam is in use by another program.\n"
                          "Unable to open ../hist as assigned bank c."));
    EXPECT_THAT(second.output,
                HasSubstr("Error:  the Vam bank ../hist.vam is in use by another program; "
                          "vamcreate leaves it as it is."));
    EXPECT_EQ(readFile("hist.vam"), bankBefore);
    EXPECT_FALSE(fs::exists("model.glb"));
    EXPECT_FALSE(fs::exists("model.rsz"));

    // The first one still works on its bank, and lets go of it when it ends.
    first.send("store\nclose b\nfirstdone\n");
    ASSERT_TRUE(first.readUntil(mark("firstdone"))) << first.output;
    first.endInput();
    first.readUntil("");
    first.wait();

    second.send("vam \"../hist\" c\nagain\n");
    ASSERT_TRUE(second.readUntil(mark("again"))) << second.output;
    EXPECT_THAT(second.output, HasSubstr("This bank assigned as bank: c."));
    second.endInput();
    second.readUntil("");
    second.wait();
    EXPECT_EQ(readFile("hist.vam"), bankBefore);
}

// Within one program the bank opens in one slot at a time: a second slot is refused it,
// the slot left free; vamcreate refuses to replace it while it is open in a slot; once it is
// closed, another slot takes it, and once that is closed too, it is made anew.
TEST_F(VamSessions, OneProgramHoldsTheBankInOneSlotAndDoesNotReplaceItWhileOpen) {
    create(modelConfig);
    poke("hist.vam", 256, {4.5f});
    const auto bankBefore = readFile("hist.vam");
    ASSERT_EQ(typed(bankcmd, 'v', "hist b"), 0) << output();
    clearOutput();
    EXPECT_EQ(typed(bankcmd, 'v', "hist c"), -1);
    EXPECT_EQ(output(), "Cannot open hist.vam.\nError:  the Vam bank hist.vam is open already as bank b; use "
                        "that bank, or close it first.\nUnable to open hist as assigned bank c.  Continuing.\n");
    EXPECT_EQ(bankSlots[2], nullptr);
    EXPECT_EQ(bankTypes[2], ' ');
    EXPECT_EQ(assignedBankCount, 1);
    clearOutput();
    typed(vamcrcmd, "model.cfg hist");
    EXPECT_THAT(output(), HasSubstr("Error:  the Vam bank hist.vam is open as bank b; close it "
                                    "before vamcreate makes it anew."));
    EXPECT_EQ(readFile("hist.vam"), bankBefore);
    ASSERT_EQ(typed(closecmd, "b"), 0);
    ASSERT_EQ(typed(bankcmd, 'v', "hist c"), 0) << output();
    clearOutput();
    typed(vamcrcmd, "model.cfg hist");
    EXPECT_THAT(output(), HasSubstr("open as bank c"));
    EXPECT_EQ(readFile("hist.vam"), bankBefore);
    ASSERT_EQ(typed(closecmd, "c"), 0);
    clearOutput();
    typed(vamcrcmd, "model.cfg hist");
    EXPECT_THAT(output(), Not(HasSubstr("Error")));
    EXPECT_NE(readFile("hist.vam"), bankBefore);  // the value poked in is gone
}

}  // namespace

}  // namespace vam_sessions_test

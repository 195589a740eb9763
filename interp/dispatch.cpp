// The command chains at work: one matcher walks the ordered tables of shell/dispatch_table.cpp
// and calls the handler of the first entry the command word matches, with the entry's fixed
// arguments; `vamcommand` is the gateway of the default-Vam-bank commands.
//
// Commands of this version that are not built yet: their entries (and the gateway rows) hold
// the handler `na`. Such a word is still recognised, so abbreviations resolve as they always
// will, and prints "\nError:  the <word> command is not available in this version.\n" with
// status -1. Building a command means replacing `na` in its row by the handler (see the top
// of shell/dispatch_table.cpp); nothing here changes.
#include "interp/dispatch.h"

#include <cstring>
#include <type_traits>

#include "core/printout.h"
#include "interp/command.h"
#include "interp/commandloop.h"
#include "interp/dispatch_table.h"
#include "interp/reader.h"
#include "interp/tokens.h"
#include "interp/userfunc.h"

namespace dispatch {
namespace {

// The command word being run, for the message of a command that is not available.
const char* currentWord = nullptr;

CommandStatus notavailable(const char* word) {
    printout("\nError:  the %s command is not available in this version.\n", word);
    return statusError;
}

CommandStatus invoke(const Entry& entry, const Call& call) {
    const Args& a = entry.args;
    std::FILE* input = call.in ? *call.in : nullptr;
    CommandStatus status = std::visit(
        [&](auto handler) -> CommandStatus {
            using H = decltype(handler);
            if constexpr (std::is_same_v<H, NotAvailable>) return notavailable(call.word);
            else if constexpr (std::is_same_v<H, Gateway>) return vamcommand(call.in, a.gatewayName);
            else if constexpr (std::is_same_v<H, InputHandler>) return handler(input);
            else if constexpr (std::is_same_v<H, InputRefHandler>) return handler(call.in);
            else if constexpr (std::is_same_v<H, NoInputHandler>) return handler();
            else if constexpr (std::is_same_v<H, ModeHandler>) return handler(input, a.c1);
            else if constexpr (std::is_same_v<H, NumberHandler>) return handler(input, a.n);
            else if constexpr (std::is_same_v<H, GraphHandler>) return handler(input, a.c1, a.c2, a.c3);
            else if constexpr (std::is_same_v<H, PrintHandler>) return handler(input, a.c1, a.n);
            else if constexpr (std::is_same_v<H, EquationHandler>) return handler(input, call.equationOffsets);
            else return handler(call);
        },
        entry.handler);

    switch (entry.effect) {
        case Effect::none: break;
        case Effect::endRunOnDone:
            if (status == statusDone) call.action = LoopAction::returnNow;
            break;
        case Effect::stepFailOnError:
            if (status == statusError) call.action = LoopAction::stepFailed;
            break;
        case Effect::dropLine:
            skipline(call.in ? *call.in : nullptr);
            break;
    }
    return status;
}

// Runs the entry the word matches in one chain. Returns false when none matched.
bool runchain(int which, const char* word, int length, std::FILE** in, CommandStatus& status,
              LoopAction& action) {
    const Entry* entry = findentry(chain(which), word, length);
    if (!entry) return false;
    int equationOffsets[1] = {0};
    const char* savedWord = currentWord;
    currentWord = word;
    Call call{word, entry->name, in, action, equationOffsets};
    status = invoke(*entry, call);
    currentWord = savedWord;
    return true;
}

}  // namespace

bool matches(const Entry& entry, const char* word, int length) {
    switch (entry.match.rule) {
        case Rule::exact: return std::strcmp(word, entry.name) == 0;
        case Rule::prefix: {
            int n = length > entry.match.minLength ? length : entry.match.minLength;
            return std::strncmp(word, entry.name, static_cast<std::size_t>(n)) == 0;
        }
        case Rule::firstSix: return std::strncmp(word, entry.name, 6) == 0;
    }
    return false;
}

const Entry* findentry(std::span<const Entry> entries, const char* word, int length) {
    for (const Entry& entry : entries)
        if (matches(entry, word, length)) return &entry;
    return nullptr;
}

const Entry* resolve(const char* word, int* whichChain) {
    int length = static_cast<int>(std::strlen(word));
    for (int which = 1; which <= 4; ++which) {
        if (const Entry* entry = findentry(chain(which), word, length)) {
            if (whichChain) *whichChain = which;
            return entry;
        }
    }
    return nullptr;
}

}  // namespace dispatch

using namespace dispatch;

void closeinput(std::FILE** in) {
    if (!in) return;
    if (*in && *in != stdin) std::fclose(*in);
    *in = nullptr;
}

ChainResult dispatch1(const char* word, int length, std::FILE** in, LoopAction& action) {
    action = LoopAction::none;
    ChainResult r;
    r.matched = runchain(1, word, length, in, r.status, action);
    return r;
}

namespace {

// A handler's status as the chains after the first pass it on: a stop closes the input.
CommandStatus afterhandler(CommandStatus status, std::FILE** in) {
    if (!isChainStop(status)) return statusDone;
    noteabort(in ? *in : nullptr, status);
    closeinput(in);
    return status;
}

ChainResult furtherchain(int which, const char* word, int length, std::FILE** in) {
    ChainResult r;
    LoopAction action = LoopAction::none;
    r.matched = runchain(which, word, length, in, r.status, action);
    if (r.matched) r.status = afterhandler(r.status, in);
    return r;
}

}  // namespace

ChainResult dispatch2(const char* word, int length, std::FILE** in) {
    return furtherchain(2, word, length, in);
}

ChainResult dispatch3(const char* word, int length, std::FILE** in) {
    return furtherchain(3, word, length, in);
}

ChainResult dispatch4(const char* word, int length, std::FILE** in) {
    ChainResult r = furtherchain(4, word, length, in);
    if (r.matched) return r;
    r.matched = true;
    // No command of that name: a user function of that name, else an error.
    if (isuserfunction(word)) {
        r.status = afterhandler(calluserfunction(word, in), in);
        return r;
    }
    printout("Not a Jex command.\n");
    // The rest of the statement is passed over; not when it goes on in further pieces of a
    // long line of an add file, which is closed at once (a line of a gigabyte would be read to
    // its end for nothing).
    if (in && *in && !(*in != stdin && linegoeson())) skipstatement(*in);
    closeinput(in);
    r.status = statusError;
    return r;
}

DataBank* (*defaultVamBankHook)() = nullptr;
CommandStatus (*storeVamBankHook)(DataBank* bank) = nullptr;

CommandStatus vamcommand(std::FILE** in, const char* name) {
    DataBank* bank = defaultVamBankHook ? defaultVamBankHook() : nullptr;
    // A default slot whose bank has gone counts as no default bank: the handlers need one.
    if (!bank) {
        printout("No default Vam file has been assigned.\n");
        printout("Use vam command to assign a Vam file, then dvam to make it the default.\n");
        return statusError;
    }
    std::FILE* input = in ? *in : nullptr;
    for (const GatewayEntry& entry : gatewayTable()) {
        if (std::strcmp(name, entry.name) != 0) continue;
        return std::visit(
            [&](auto handler) -> CommandStatus {
                using H = decltype(handler);
                if constexpr (std::is_same_v<H, NotAvailable>)
                    return notavailable(currentWord ? currentWord : name);
                else if constexpr (std::is_same_v<H, StoreOperation>) return storeVamBankHook(bank);
                else if constexpr (std::is_same_v<H, BankHandler>) return handler(bank, input);
                else if constexpr (std::is_same_v<H, BankModeHandler>)
                    return handler(bank, input, entry.mode);
                else if constexpr (std::is_same_v<H, BankOnlyHandler>) return handler(bank);
                else return handler(input);
            },
            entry.handler);
    }
    printout("Unrecognized command: %s .\n", name);
    return statusDone;
}

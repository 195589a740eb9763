#include "interp/commandloop.h"

#include <cstring>
#include <exception>
#include <new>

#include "core/missing.h"
#include "core/printout.h"
#include "interp/command.h"
#include "interp/dispatch.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "interp/switches.h"
#include "platform/platform.h"
#if __has_include("interp/stepdialog.h")
#include "interp/stepdialog.h"
#define JEX_HAVE_STEP_DIALOG 1
#endif

namespace {

[[maybe_unused]] int defaultstepdialog(const char* word) {
    int choice = platform::current().choose(std::string("Jex7 Command:  ") + word,
                                            "Jex7 Script Control",
                                            {"Step", "Continue", "Cancel"}, 0);
    return choice == 0 ? 0 : choice == 1 ? 10 : 27;
}

// The status of a read that stopped before a command word: an abort of the reader, or the
// status of a %-expansion that was cancelled (Escape) or met a loop's break or continue.
CommandStatus readstop(TokenClass cls) {
    switch (cls) {
        case statusAbort: return statusAbort;
        case statusBreak: return statusBreak;
        case statusContinue: return statusContinue;
    }
    return statusError;
}

// Run a chain, turning an escaping exception into an error message: the command matched and
// ended with statusError.
template <typename F>
ChainResult guarded(F&& call) {
    try {
        return call();
    } catch (const Jex7Errors& e) {
        printout("%s", e.text());
    } catch (const std::bad_alloc&) {
        printout("\nError:  out of memory.\n");
    } catch (const std::exception& e) {
        printout("\nError:  %s\n", e.what());
    }
    return ChainResult{true, statusError};
}

std::optional<AbortPlace> lastAbort;

// An abort leaving the loop that reads the add file `in`: the place is noted by the first
// loop it leaves that reads an add file (the innermost), before the file is closed.
CommandStatus leaving(std::FILE* in, CommandStatus status) {
    noteabort(in, status);
    return status;
}

}  // namespace

std::optional<AbortPlace> abortplace() { return lastAbort; }

void noteabort(std::FILE* in, CommandStatus status) {
    if (status != statusAbort || lastAbort) return;
    AbortPlace place;
    if (scriptplace(in, place.file, place.line)) lastAbort = place;
}

#ifdef JEX_HAVE_STEP_DIALOG
int (*stepDialog)(const char* word) = runstepdialog;
#else
int (*stepDialog)(const char* word) = defaultstepdialog;
#endif
void (*shutdownHandler)() = nullptr;

CommandStatus arithmeticcheck() {
    if (!platform::floatingPointFault()) return statusDone;
    platform::clearFloatingPointStatus();
    if (pausebox("Arithmetic error in last operation. Do not trust result.\n", "Error") == statusAbort)
        return statusAbort;
    return statusDone;
}

CommandStatus commandloop(std::FILE** in) {
    if (quitRequested) {
        closeinput(in);
        return statusQuit;
    }
    stepMode = 0;
    int modeFlag = 0;
    const bool typed = *in == nullptr && replayMode != 'y';
    char word[tokenSize];
    lastAbort.reset();
    for (;;) {
        // Arithmetic faults left by the previous command.
        if (arithmeticcheck() == statusAbort) return leaving(*in, statusAbort);
        // A %-sequence of the command that cannot be expanded fails it, whatever its handler
        // made of the reader's stop; the failure is this command's, not the enclosing one's.
        const unsigned long failures = expansionFailures;
        auto sequencefailed = [&] {
            if (expansionFailures == failures) return false;
            expansionFailures = failures;
            return true;
        };
        int cls;
        if (!typed) {
            percentMode = 1;
            do {
                cls = gettoken(word, *in, 0, sizeof word);
            } while (!(cls == wordToken || cls == quotedToken || cls == ':' || cls == inputEnd || cls == abortToken ||
                       cls == statusAbort || cls == statusBreak || cls == statusContinue));
            if (cls == inputEnd) {
                closeinput(in);
                return statusDone;
            }
            if (cls != wordToken && cls != quotedToken && cls != ':') {
                const CommandStatus stop = leaving(*in, sequencefailed() ? statusError : readstop(cls));
                closeinput(in);
                return stop;
            }
        } else {
            do {
                cls = gettoken(word, *in, 0, sizeof word);
            } while (!(cls == wordToken || cls == lineEnd || cls == inputEnd || cls == abortToken ||
                       cls == statusAbort || cls == statusBreak));
            if (cls == lineEnd || cls == inputEnd) return statusDone;
            if (cls != wordToken) return sequencefailed() ? statusError : readstop(cls);
            modeFlag = 1;
        }

        if (word[0] != '"') {
            if (stepMode != 0) {
                int r = stepDialog(word);
                if (r == 10) {
                    stepMode = 0;
                } else if (r != 0) {
                    leaving(*in, statusAbort);
                    closeinput(in);
                    return statusAbort;
                }
            }
            int length = static_cast<int>(std::strlen(word));
            LoopAction action = LoopAction::none;
            ChainResult ran = guarded([&] { return dispatch1(word, length, in, action); });
            CommandStatus status = ran.status;
            if (ran.matched) {
                switch (action) {
                case LoopAction::returnNow:
                    closeinput(in);
                    return statusDone;
                case LoopAction::back:
                    return statusDone;
                case LoopAction::stepFailed:
                    closeinput(in);
                    return statusStepFailed;
                case LoopAction::quit:
                    modeFlag = 2;
                    status = statusDone;
                    break;
                case LoopAction::none:
                    break;
                }
            } else {
                ran = guarded([&] { return dispatch2(word, length, in); });
                if (!ran.matched) ran = guarded([&] { return dispatch3(word, length, in); });
                if (!ran.matched) ran = guarded([&] { return dispatch4(word, length, in); });
                status = ran.status;
            }
            if (sequencefailed() && status != statusQuit) status = statusError;
            // A save or catch file that the command could not write is reported here.
            checkoutputfiles();
            if (quitRequested || status == statusQuit) {
                // quit or exit ran in a nested script: the shut-down has run, stop here too
                closeinput(in);
                return statusQuit;
            }
            if (isLoopStop(status)) {
                leaving(*in, status);
                closeinput(in);
                return status;
            }
            // An abort that a command took in has ended there.
            lastAbort.reset();
        }

        if (modeFlag == 2) {
            AbortPlace place;
            const bool named = scriptplace(*in, place.file, place.line);
            closeinput(in);
            quitRequested = true;
            if (shutdownHandler) shutdownHandler();
            if (quitRequested) return statusQuit;
            // An editor that kept its text cancelled the shut-down: the program goes on.
            if (named && !lastAbort) lastAbort = place;
            return statusAbort;
        }
        if (modeFlag == 1) return statusTyped;
        if (platform::escapePressed()) return leaving(*in, statusAbort);
    }
}

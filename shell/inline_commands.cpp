/*
 * Commands the command loop runs inline. Each takes a dispatch::Call, reads any arguments as
 * tokens from the stream behind call.in with gettoken, changes shared program state (Main, the
 * window fonts and colours, autoComplete, the working directory) and returns a CommandStatus; back
 * and quit set call.action for the loop instead. The font commands are driven by the fontWords
 * table: windowfontinline finds the row by the command's name, setfont reads one value into the
 * font or colour the row names, and reportfont prints it with the row's format. Pauses and beeps
 * go through the assignable pointers pauseSleeper and beepSounder.
 */
#include "shell/inline_commands.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "banks/jexbank.h"
#include "banks/slots.h"
#include "banks/startup.h"
#include "core/numfuncs.h"
#include "core/printout.h"
#include "excel/jexfont.h"
#include "interp/command.h"
#include "interp/reader.h"
#include "interp/state.h"
#include "interp/tokens.h"
#include "platform/home.h"
#include "platform/platform.h"
#include "shell/configdialog.h"
#include "forms/mainform.h"
#include "shell/shell_commands.h"
#include "shell/start.h"
#include "vam/groups.h"

namespace {

// Sleeps in short steps so that the Escape key cuts a long pause short; the key stays
// pressed for the command loop, which then aborts the add file.
void sleepfor(int milliseconds) {
    constexpr int step = 100;
    // Steps of 100 ms with a shorter last one: 250 ms sleeps 100, 100 and 50.
    for (int left = milliseconds; left > 0; left -= step) {
        if (platform::escapePressed()) {
            platform::pressEscape();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(left < step ? left : step));
    }
}

// The stream the command reads from; null when the call carries none.
std::FILE* inputof(const dispatch::Call& call) { return call.in ? *call.in : nullptr; }

bool equalsnocase(const char* a, const char* b) {
    // Letters compared without case; equal only when both strings end together, so "arial" equals
    // "Arial" but "Arial " does not.
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

bool beginsnocase(const char* word, const char* start, std::size_t n) {
    // True only when both strings have at least n characters and their first n match without case:
    // "rgb(" begins like "RGB" for n 3.
    for (std::size_t i = 0; i < n; ++i) {
        if (!word[i] || !start[i]) return false;
        if (std::tolower(static_cast<unsigned char>(word[i])) !=
            std::tolower(static_cast<unsigned char>(start[i])))
            return false;
    }
    return true;
}

// ---- the vocabulary of the font commands ----

bool knowntypeface(const char* name) {
    static const char* const typefaces[] = {
        "Courier New", "Arial", "Times New Roman", "Times", "Arial Black", "Arial Narrow",
        "Book Antiqua", "Bookman Old Style", "Century", "Century Gothic", "Century Schoolbook",
        "Comic Sans MS", "Courier", "Fixedsys", "Garamond", "Impact", "Lucida Bright",
        "Lucida Sans Regular", "Lucida Sans Typewriter Regular", "Palatino Linotype", "Symbol",
        "Tahoma", "Trebuchet MS", "Verdana", "Wingdings", "TF", "typeface"};
    // A name must match a listed face whole, case aside: "arial" is taken, "Arial Bold" is not.
    for (const char* face : typefaces)
        if (equalsnocase(name, face)) return true;
    return false;
}

// The colour value of a colour name (the font descriptor's table; the empty text is
// black); false when the word names no colour.
bool colorbyname(const char* word, int& value) { return JexFont::colorByName(word, value); }

// "(" r "," g "," b ")" with each part 0..255; false on any other form.
bool readrgb(std::FILE* in, int& value) {
    char token[tokenSize];
    int part[3] = {0, 0, 0};
    // The parts must come as separate tokens: "(", a number, ",", a number, ",", a number, ")".
    if (gettoken(token, in, 0, tokenSize) != '(') return false;
    for (int i = 0; i < 3; ++i) {
        if (gettoken(token, in, 0, tokenSize) != numberToken) return false;
        part[i] = tokenint(token);
        if (gettoken(token, in, 0, tokenSize) != (i < 2 ? ',' : ')')) return false;
    }
    for (int p : part)
        if (p < 0 || p > 255) return false;
    // Red goes in the low byte: RGB(1,2,3) gives 1 + 512 + 196608 = 197121.
    value = part[0] + 256 * part[1] + 65536 * part[2];
    return true;
}

// ---- the font words ----

enum class FontSetting { name, size, color, background, autosize, bold, italic, underline, strikeout };

// One font command: word is its name as the loop passes it, editor picks the editor's font and
// colour over the main window's, and report is the printf format of its value.
struct FontWord {
    const char* word;
    bool editor;
    FontSetting setting;
    const char* report;
};

const FontWord fontWords[] = {
    {"mainfontname", false, FontSetting::name, "Main window font name is \"%s.\"\n"},
    {"edfontname", true, FontSetting::name, "Editor window font name is \"%s.\"\n"},
    {"mainfontsize", false, FontSetting::size, "Main window font size is \"%d.\"\n"},
    {"edfontsize", true, FontSetting::size, "Editor font size is \"%d.\"\n"},
    {"mainfontcolor", false, FontSetting::color, "Main window font color is \"%d.\"\n"},
    {"maincolor", false, FontSetting::background, "Main window color is \"%d.\"\n"},
    {"edfontcolor", true, FontSetting::color, "Editor window font color is \"%d.\"\n"},
    {"edcolor", true, FontSetting::background, "Editor window color is \"%d.\"\n"},
    {"mainautofontsize", false, FontSetting::autosize, "mainautofontsize setting is \"%d.\"\n"},
    {"mainfontbold", false, FontSetting::bold, "Main window font bold setting is \"%d.\"\n"},
    {"mainfontitalic", false, FontSetting::italic, "Main window font italic setting is \"%d.\"\n"},
    {"mainfontunderline", false, FontSetting::underline,
     "Main window font underline setting is \"%d.\"\n"},
    {"mainfontstrikeout", false, FontSetting::strikeout,
     "Main window font strikeout setting is \"%d.\"\n"},
    {"edfontbold", true, FontSetting::bold, "Editor window font bold setting is \"%d.\"\n"},
    {"edfontitalic", true, FontSetting::italic, "Editor window font italic setting is \"%d.\"\n"},
    {"edfontunderline", true, FontSetting::underline,
     "Editor window font underline setting is \"%d.\"\n"},
    {"edfontstrikeout", true, FontSetting::strikeout,
     "Editor window font strikeout setting is \"%d.\"\n"},
};

// Used only for the four style settings; bold, italic and underline have their own cases, so every
// other setting lands on strikeout.
bool& styleflag(WindowFont& font, FontSetting setting) {
    switch (setting) {
        case FontSetting::bold: return font.bold;
        case FontSetting::italic: return font.italic;
        case FontSetting::underline: return font.underline;
        default: return font.strikeout;
    }
}

void reportfont(const FontWord& fw) {
    WindowFont& font = fw.editor ? editorFont : mainFont;
    switch (fw.setting) {
        case FontSetting::name: printout(fw.report, font.name.c_str()); break;
        case FontSetting::size: printout(fw.report, font.size); break;
        case FontSetting::color: printout(fw.report, font.color); break;
        // The window colour is kept apart from the font, in editorColor or mainColor.
        case FontSetting::background: printout(fw.report, fw.editor ? editorColor : mainColor); break;
        // autosize has only a main-window row, and its flag is printed as 1 or 0.
        case FontSetting::autosize: printout(fw.report, mainAutoFontSize ? 1 : 0); break;
        default: printout(fw.report, styleflag(font, fw.setting) ? 1 : 0); break;
    }
}

// Sets what the word names from one token. 0 done (also when the line ended without a
// value), 1 a bad value, 2 a bad RGB form.
int setfont(const FontWord& fw, std::FILE* in) {
    WindowFont& font = fw.editor ? editorFont : mainFont;
    char token[tokenSize];
    int cls = gettoken(token, in, 0, tokenSize);
    if (cls == lineEnd || cls == inputEnd) return 0;
    switch (fw.setting) {
        case FontSetting::name:
            // The token must name a listed typeface; a quoted token lets a name with blanks, such
            // as "Times New Roman", arrive as one token.
            if ((cls != wordToken && cls != quotedToken) || !knowntypeface(token)) return 1;
            font.name = token;
            return 0;
        case FontSetting::size: {
            if (cls != numberToken) return 1;
            int n = tokenint(token);
            // Any size below 1 is stored as -1: "0" stores -1, "12" stores 12.
            font.size = n >= 1 ? n : -1;
            return 0;
        }
        case FontSetting::color:
        case FontSetting::background: {
            int value = 0;
            // A number is taken as the colour value as given; a word starting with RGB in any case
            // must be followed by the bracketed form; any other word must be a colour name.
            if (cls == numberToken) {
                value = tokenint(token);
            } else if (cls == wordToken && beginsnocase(token, "RGB", 3)) {
                if (!readrgb(in, value)) return 2;
            } else if (cls != wordToken || !colorbyname(token, value)) {
                return 1;
            }
            if (fw.setting == FontSetting::color) font.color = value;
            else (fw.editor ? editorColor : mainColor) = value;
            return 0;
        }
        case FontSetting::autosize:
            // A nonzero number or a word starting with y turns autosize on; a word starting with n
            // turns it off; anything else is a bad value.
            if (cls == numberToken) mainAutoFontSize = std::atof(token) != 0;
            else if (cls == wordToken && token[0] == 'y') mainAutoFontSize = true;
            else if (cls == wordToken && token[0] == 'n') mainAutoFontSize = false;
            else return 1;
            return 0;
        default: {
            bool on;
            // For a word, only a first letter y or t, or exactly "on", means on; any other word,
            // "off" and "no" included, turns the style off.
            if (cls == numberToken) on = std::atof(token) != 0;
            else if (cls == wordToken || cls == quotedToken)
                on = token[0] == 'y' || token[0] == 't' || std::strcmp(token, "on") == 0;
            else return 1;
            styleflag(font, fw.setting) = on;
            return 0;
        }
    }
}

}  // namespace

// Assignable, so the sleep behind pause and the sound behind beep can be swapped for other
// functions.
void (*pauseSleeper)(int milliseconds) = sleepfor;
void (*beepSounder)() = consolebeep;

CommandStatus wsresetinline(const dispatch::Call& call) {
    std::FILE* in = inputof(call);
    char token[tokenSize];
    int cls = gettoken(token, in, 0, tokenSize);
    // A word or quoted token names a directory to move to; anything else asks before the workspace
    // is reset.
    if (cls == wordToken || cls == quotedToken) {
        // The directory is read on to the end of the line (or '#') as cd reads it, so that
        // a name holding blanks is taken whole. A path naming the configuration file keeps
        // its directory part; the file name alone means the current directory.
        std::string name = readdirectoryname(in, token);
        // Everything from "jex.cfg" on is cut: "data/jex.cfg" becomes "data/", and "jex.cfg" alone
        // becomes empty, which keeps the current directory.
        std::size_t cfg = name.find("jex.cfg");
        if (cfg != std::string::npos) name.erase(cfg);
        if (!name.empty()) {
            changedirectory(name.c_str());
        } else {
            pwdcmd();
            recordworkingdirectory();
        }
        // The configuration name keeps only the directory part, which may be empty.
        Main.configFileName = name;
    } else {
        const char* warning = "Warning:  All workspace data will be lost.  Continue?\n";
        printout("%s", warning);
        // A return of 27 from the pause box aborts the command before anything is reset; any other
        // answer goes on.
        if (pausebox(warning, "Pause") == 27) return statusAbort;
    }
    // The start-up configuration dialog, unless the line names jex.cfg; the named groups are
    // those of the new directory.
    if (std::strstr(commandBuffer, "jex.cfg") == nullptr) showconfigdialog();
    pwdcmd();
    recordworkingdirectory();
    // groups.bin is made only where jex.cfg made a workspace, as at start.
    opengrouphome(false);
    const bool haveConfig = platform::fileExists("jex.cfg");
    const JexBank* before = workspaceBank;
    const int cfg = readstartupcfg();
    // On -1, saycfgunused is told whether jex.cfg existed and whether the workspace bank is still
    // the same object; on 0 the group file is written; other results add nothing here.
    if (cfg == -1) saycfgunused(haveConfig, workspaceBank == before, false);
    else if (cfg == 0) makegroupfile();
    return statusDone;
}

CommandStatus autocompleteinline(const dispatch::Call& call) {
    char token[tokenSize];
    int cls = gettoken(token, inputof(call), 0, tokenSize);
    if (cls == wordToken) {
        // "on" or any word starting with y turns completion on, "off" or any word starting with n
        // turns it off; any other word is set to class 0 so that it fails the check below.
        if (std::strcmp(token, "on") == 0 || token[0] == 'y') autoComplete = true;
        else if (std::strcmp(token, "off") == 0 || token[0] == 'n') autoComplete = false;
        else cls = 0;
    }
    // With no argument the setting stays as it is; a number, a quoted token or an unknown word is
    // a syntax error.
    if (cls != wordToken && cls != lineEnd && cls != inputEnd) {
        printout("Error:  syntax is \"autocomplete <[on]|[off]>\"\n");
        return statusError;
    }
    // The setting is reported only when addPrint is nonzero.
    if (addPrint != 0) printout("Autocomplete is %s.\n", autoComplete ? "yes" : "no");
    return statusDone;
}

CommandStatus windowfontinline(const dispatch::Call& call) {
    const FontWord* fw = nullptr;
    // The row is found by the exact command name; a name with no row fails without a message.
    for (const FontWord& w : fontWords)
        if (std::strcmp(w.word, call.name) == 0) fw = &w;
    if (!fw) return statusError;
    std::FILE* in = inputof(call);
    int result = setfont(*fw, in);
    // On a bad value the rest of the line is skipped and the current value is reported after the
    // error, on the same line since the message ends in blanks; on a bad RGB form the line is left
    // as far as it was read.
    if (result == 1) {
        skipline(in);
        printout("Error:  in %s specification.\n  ", fw->word);
    } else if (result == 2) {
        printout("\nError:  in \"%s\" command, \nthe RGB color syntax is incorrect "
                 "(e.g. \"RGB(<int1>,<int2>,<int3>)\").\n",
                 fw->word);
    }
    // A successful change is echoed only when addPrint is nonzero; a command given no value does
    // nothing else.
    if (result != 0 || addPrint != 0) reportfont(*fw);
    return result == 0 ? statusDone : statusError;
}

CommandStatus backinline(const dispatch::Call& call) {
    // The loop acts on call.action once the command returns.
    call.action = LoopAction::back;
    return statusDone;
}

CommandStatus quitinline(const dispatch::Call& call) {
    call.action = LoopAction::quit;
    return statusDone;
}

CommandStatus beepinline(const dispatch::Call&) {
    for (int i = 0; i < 3; ++i) beepSounder();
    return statusDone;
}

CommandStatus checkinline(const dispatch::Call&) { return statusDone; }

CommandStatus pauseinline(const dispatch::Call& call) {
    char token[tokenSize];
    // A word or quoted token becomes the box's message; a number is seconds to wait, clamped to
    // 0..1000 and turned into milliseconds, "2.5" giving 2500; with nothing after the command the
    // default message is shown.
    int cls = gettoken(token, inputof(call), 0, tokenSize);
    if (cls == wordToken || cls == quotedToken) return asstatus(pausebox(token, "Pause"));
    if (cls == numberToken) {
        double seconds = std::atof(token);
        if (seconds < 0) seconds = 0;
        if (seconds > 1000) seconds = 1000;
        // The results are repainted first so that what was printed stands on screen during the
        // wait.
        Main.repaintResults();
        pauseSleeper(static_cast<int>(seconds * 1000));
        return statusDone;
    }
    return asstatus(pausebox("Paused: Hit a key to continue, ESC to cancel add file.", "Pause"));
}

CommandStatus pwdinline(const dispatch::Call&) {
    pwdcmd();
    return statusDone;
}

CommandStatus clearinline(const dispatch::Call&) {
    Main.Clearresults1Click();
    return statusDone;
}

/*
 * Moves the program's settings between the shared globals or the main window Main and a
 * ProfileFile. loadsettings reads the file, and applysettings copies each key into its variable
 * with a default, then checks the main, graph and editor placements against the screen's work
 * area. collectsettings writes every value into a fresh ProfileFile in a fixed order, which
 * becomes the order of sections and keys in the file. savesettings then merges in the old file's
 * unknown keys after them and saves. The raw placement texts recorded during reading let a program
 * without windows write those keys back unchanged.
 */
#include "shell/settings.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "core/printout.h"
#include "platform/files.h"
#include "platform/home.h"
#include "platform/screen.h"
#include "forms/mainform.h"
#include "interp/stepdialog.h"
#include "shell/menu_handlers.h"
#include "shell/profile.h"

bool settingsPlaceWindows = false;

namespace {

// The placement keys as the settings file held them (section, key, text), for a program
// without windows to write back.
const char* const placementKeys[][2] = {
    {"Placement", "Width"},       {"Placement", "Height"},       {"Placement", "Top"},
    {"Placement", "Left"},        {"Graph Placement", "Width"},  {"Graph Placement", "Height"},
    {"Graph Placement", "Top"},   {"Graph Placement", "Left"},   {"Graph Placement", "CATop"},
    {"Graph Placement", "CALeft"}, {"Editor Placement", "Width"}, {"Editor Placement", "Height"},
    {"Editor Placement", "Top"},  {"Editor Placement", "Left"},
};
// Both are indexed like placementKeys; applysettings fills them and writeplacement reads them.
std::vector<std::string> placementsRead(std::size(placementKeys));
std::vector<bool> placementFound(std::size(placementKeys));

// A font's keys: name, size, colour and character set, then the four style flags.
void readfont(const ProfileFile& ini, const char* section, WindowFont& font, const WindowFont& defaults) {
    font.name = ini.readString(section, "FontName", defaults.name);
    font.size = ini.readInteger(section, "FontSize", defaults.size);
    font.color = ini.readInteger(section, "FontColor", defaults.color);
    font.charset = ini.readInteger(section, "Charset", defaults.charset);
}

// Each flag's default is the font's current value, so a missing key leaves it as it was.
void readstyle(const ProfileFile& ini, const char* section, WindowFont& font) {
    font.bold = ini.readBool(section, "Bold", font.bold);
    font.italic = ini.readBool(section, "Italic", font.italic);
    font.underline = ini.readBool(section, "Underline", font.underline);
    font.strikeout = ini.readBool(section, "StrikeOut", font.strikeout);
}

void writestyle(ProfileFile& ini, const char* section, const WindowFont& font) {
    ini.writeBool(section, "Bold", font.bold);
    ini.writeBool(section, "Italic", font.italic);
    ini.writeBool(section, "Underline", font.underline);
    ini.writeBool(section, "StrikeOut", font.strikeout);
}

void readplacement(const ProfileFile& ini, const char* section, Bounds& b) {
    // A missing width or height reads as 0, which fails the checks that follow, so those checks
    // compute the placement.
    b.width = ini.readInteger(section, "Width", 0);
    b.height = ini.readInteger(section, "Height", 0);
    b.top = ini.readInteger(section, "Top", -1000);
    b.left = ini.readInteger(section, "Left", -1000);
}

// The rules below read the work area as beginning at its corner: a placement is moved into
// the area's coordinates for them and back.
void toarea(Bounds& b, const platform::ScreenArea& a, int sign) {
    b.left += sign * a.left;
    b.top += sign * a.top;
}

// A width or height out of range resets that side, and so does a corner outside the area. Example:
// for a 1920 by 1040 area at 0,0 and no keys, width 0 gives left 0 and width 960, and height 0
// gives top 0 and height 1040, which is the left half of the area.
void checkmainplacement(Bounds& b, const platform::ScreenArea& a) {
    const int W = a.width, H = a.height;
    toarea(b, a, -1);
    if (b.width < 1 || b.width > W) b.left = 0, b.width = W / 2;
    if (b.height < 1 || b.height > H) b.top = 0, b.height = H;
    if (b.left < 0 || b.left >= W) b.left = 0, b.width = W / 2;
    if (b.top < 0 || b.top > H) b.top = 0, b.height = H;
    toarea(b, a, 1);
}

// The same rules with a minimum of 10, falling back to the bottom-right quarter: with the area
// above, a missing placement becomes left 960, top 520, 960 by 520.
void checkgraphplacement(Bounds& b, const platform::ScreenArea& a) {
    const int W = a.width, H = a.height;
    toarea(b, a, -1);
    if (b.width < 10 || b.width > W) b.left = W / 2, b.width = W / 2;
    if (b.height < 10 || b.height > H) b.top = H / 2, b.height = H / 2;
    if (b.left < 0 || b.left >= W) b.left = W / 2, b.width = W / 2;
    if (b.top < 0 || b.top > H) b.top = H / 2, b.height = H / 2;
    toarea(b, a, 1);
}

// New editors: the values are compared as unsigned numbers, so a negative one lies beyond
// the work area.
void checkeditorplacement(TMain& m, const platform::ScreenArea& a) {
    const std::uint32_t w = static_cast<std::uint32_t>(a.width), h = static_cast<std::uint32_t>(a.height);
    const std::uint32_t x0 = static_cast<std::uint32_t>(a.left), y0 = static_cast<std::uint32_t>(a.top);
    // Unsigned subtraction wraps around for a value left of or above the area's corner, and the
    // addition at the end wraps it back.
    m.editorLeft -= x0;
    m.editorTop -= y0;
    // e is the main window's right edge in area coordinates. An editor without a width of its own
    // fills the space to the right of the main window, or the right half of the area when that
    // window reaches past it. Example: area 1920 wide at 0 and main window left 0, width 960 give
    // e = 960, so the editor gets left 960 and width 960.
    const std::int64_t e = static_cast<std::int64_t>(m.bounds.left) - a.left + m.bounds.width;
    const std::uint32_t mainHeight = static_cast<std::uint32_t>(m.bounds.height);
    if (m.editorWidth >= 10) {
        if (m.editorWidth > w) m.editorWidth = w, m.editorLeft = 0;
    } else if (e > a.width) {
        m.editorLeft = w / 2, m.editorWidth = w / 2;
    } else {
        m.editorLeft = static_cast<std::uint32_t>(e), m.editorWidth = static_cast<std::uint32_t>(a.width - e);
    }
    if (m.editorHeight >= 10) {
        if (m.editorHeight > h) m.editorHeight = h, m.editorTop = 0;
    } else if (h >= mainHeight) {
        m.editorTop = static_cast<std::uint32_t>(m.bounds.top - a.top), m.editorHeight = mainHeight;
    } else {
        m.editorTop = 0, m.editorHeight = h;
    }
    // A left or top at or beyond the area's size is reset, including a negative one read as a
    // large unsigned number.
    if (m.editorLeft >= w) m.editorWidth = w / 2, m.editorLeft = w / 2;
    if (m.editorTop >= h) m.editorTop = 0, m.editorHeight = h >= mainHeight ? mainHeight : h;
    m.editorLeft += x0;
    m.editorTop += y0;
}

}  // namespace

std::string settingsFilePath() { return platform::homeFile("JexReg.ini"); }

void applysettings(const ProfileFile& ini) {
    TMain& m = Main;
    // The texts are recorded in every program; writeplacement writes back only a key that was
    // found.
    for (std::size_t k = 0; k < std::size(placementKeys); ++k) {
        std::string text;
        placementFound[k] = ini.find(placementKeys[k][0], placementKeys[k][1], text);
        placementsRead[k] = placementFound[k] ? text : std::string();
    }
    // Defaults apply when a key is missing, and integer keys also take them when their text is not
    // a 32-bit integer.
    m.configFileName = ini.readString("Misc", "LastPath", "jex.cfg");
    m.panelTop = ini.readBool("Misc", "PanelTop", false);
    onlineHelpAddress = ini.readString("Web", "OnlineHelp", "");
    updatesAddress = ini.readString("Web", "Updates", "");
    makerSiteAddress = ini.readString("Web", "Site", "");

    // mainFont is both target and default, so each missing key keeps its current value; it is read
    // before the editor font, whose defaults it supplies.
    readfont(ini, "Results", mainFont, mainFont);
    mainColor = ini.readInteger("Results", "BackColor", mainColor);
    mainAutoFontSize = ini.readBool("Results", "AutoSize", mainAutoFontSize);
    readstyle(ini, "Results", mainFont);
    autoComplete = ini.readBool("Results", "AutoComplete", autoComplete);

    showDecimals = static_cast<short>(ini.readInteger("Show", "Decimals", 2));

    // The placements are checked against the work area of the screen.
    const platform::ScreenArea area = platform::workArea();
    readplacement(ini, "Placement", m.bounds);
    checkmainplacement(m.bounds, area);

    m.executeBoxText = ini.readString("ExecuteBox", "ExecuteBoxEntry", "");

    readplacement(ini, "Graph Placement", m.graphForm);
    checkgraphplacement(m.graphForm, area);
    // The copies are taken after checking, so the values written back at the end are the checked
    // ones.
    m.graphWidth = m.graphForm.width;
    m.graphHeight = m.graphForm.height;
    m.graphTop = m.graphForm.top;
    m.graphLeft = m.graphForm.left;
    const int graphBottom = m.graphForm.top + m.graphForm.height;
    // Without stored keys, the pause box sits just above the graph window's bottom edge at its
    // left side, each value clamped at 0.
    m.pauseBoxTop = ini.readInteger("Graph Placement", "CATop", std::max(0, graphBottom - pauseBoxHeight));
    m.pauseBoxLeft = ini.readInteger("Graph Placement", "CALeft", std::max(0, m.graphForm.left));
    // When the graph window reaches below the work area, the pause box moves up to the area's
    // bottom, overriding a stored CATop.
    if (graphBottom > area.bottom()) m.pauseBoxTop = area.bottom() - pauseBoxHeight;
    m.caTop = m.pauseBoxTop;
    m.caLeft = m.pauseBoxLeft;
    ContAddFileDB.top = m.pauseBoxTop;
    ContAddFileDB.left = m.pauseBoxLeft;

    // A negative stored value becomes a large unsigned one here, which checkeditorplacement treats
    // as beyond the area.
    m.editorWidth = static_cast<std::uint32_t>(ini.readInteger("Editor Placement", "Width", 0));
    m.editorHeight = static_cast<std::uint32_t>(ini.readInteger("Editor Placement", "Height", 0));
    m.editorTop = static_cast<std::uint32_t>(ini.readInteger("Editor Placement", "Top", 0));
    m.editorLeft = static_cast<std::uint32_t>(ini.readInteger("Editor Placement", "Left", 0));
    checkeditorplacement(m, area);

    const char* run = "Last Model Run";
    lastModelRun = ini.readString(run, "LastORYModelRun", lastModelRun);
    lastModelHistName = ini.readString(run, "LastORYModelHistName", lastModelHistName);
    lastModelSimName = ini.readString(run, "LastORYModelSimName", lastModelSimName);
    lastTableName = ini.readString(run, "LastTableName", lastTableName);
    macroModelStartDate = ini.readString(run, "Macro Model Start Date", macroModelStartDate);
    macroModelStopDate = ini.readString(run, "Macro Model Stop Date", macroModelStopDate);
    macroModelResultsName = ini.readString(run, "Macro Model Results Name", macroModelResultsName);
    macroModelFixFile = ini.readString(run, "Macro Model Fix File", macroModelFixFile);

    readfont(ini, "Graph Settings", m.graphFont, m.graphFont);
    readstyle(ini, "Graph Settings", m.graphFont);
    // The editor font's defaults are the results window's.
    readfont(ini, "Editor Settings", editorFont, mainFont);
    readstyle(ini, "Editor Settings", editorFont);
    // Read after mainColor, so the editor background defaults to the results background as just
    // read.
    editorColor = ini.readInteger("Editor Settings", "BackColor", mainColor);

    m.modelInterface = ini.readInteger("Options", "ORYInterface", m.modelInterface);
    exogFileName = ini.readString("Options", "ExogFileName", exogFileName);
}

namespace {

// The settings file refused when it was read (not a regular file, damaged, too large): it is
// left as it is, never written at the end.
bool settingsRefused = false;

}  // namespace

void loadsettings() {
    ProfileFile ini;
    // A refused file is still applied with what was read before the fault; settingsRefused then
    // keeps savesettings from writing over it.
    settingsRefused = ini.load(settingsFilePath()) == HomeFileRead::refused;
    applysettings(ini);
}

namespace {

// A placement key: the window's value, or in a program without windows the text read.
void writeplacement(ProfileFile& ini, const char* section, const char* key, long long value) {
    // A windowed program always writes the window's value. Otherwise only a key found at load is
    // written, with its text as read, so a missing key stays missing.
    if (settingsPlaceWindows) {
        ini.writeInteger(section, key, value);
        return;
    }
    for (std::size_t k = 0; k < std::size(placementKeys); ++k)
        if (placementFound[k] && std::string(placementKeys[k][0]) == section && std::string(placementKeys[k][1]) == key)
            ini.writeString(section, key, placementsRead[k]);
}

}  // namespace

// Sections appear in the file in the order they are first written here, and keys within each
// section likewise.
ProfileFile collectsettings() {
    TMain& m = Main;
    ProfileFile ini;
    ini.writeString("Misc", "LastPath", m.configFileName);
    ini.writeBool("Misc", "PanelTop", m.panelTop);
    ini.writeString("Results", "FontName", mainFont.name);
    ini.writeInteger("Results", "FontSize", mainFont.size);
    ini.writeInteger("Results", "FontColor", mainFont.color);
    ini.writeInteger("Results", "BackColor", mainColor);
    ini.writeBool("Results", "AutoSize", mainAutoFontSize);
    ini.writeInteger("Results", "Charset", mainFont.charset);
    writestyle(ini, "Results", mainFont);
    ini.writeBool("Results", "AutoComplete", autoComplete);
    ini.writeInteger("Show", "Decimals", showDecimals);
    writeplacement(ini, "Placement", "Width", m.bounds.width);
    writeplacement(ini, "Placement", "Height", m.bounds.height);
    writeplacement(ini, "Placement", "Top", m.bounds.top);
    writeplacement(ini, "Placement", "Left", m.bounds.left);
    ini.writeString("ExecuteBox", "ExecuteBoxEntry", m.executeBoxText);
    // In a windowed program, a graphWidth of 0 is replaced by a fixed placement before writing.
    if (settingsPlaceWindows && m.graphWidth == 0) m.graphWidth = 345, m.graphHeight = 320, m.graphTop = 441, m.graphLeft = 980;
    writeplacement(ini, "Graph Placement", "Width", m.graphWidth);
    writeplacement(ini, "Graph Placement", "Height", m.graphHeight);
    writeplacement(ini, "Graph Placement", "Top", m.graphTop);
    writeplacement(ini, "Graph Placement", "Left", m.graphLeft);
    writeplacement(ini, "Graph Placement", "CATop", m.caTop);
    writeplacement(ini, "Graph Placement", "CALeft", m.caLeft);
    writeplacement(ini, "Editor Placement", "Width", m.editorWidth);
    writeplacement(ini, "Editor Placement", "Height", m.editorHeight);
    writeplacement(ini, "Editor Placement", "Top", m.editorTop);
    writeplacement(ini, "Editor Placement", "Left", m.editorLeft);
    const char* run = "Last Model Run";
    ini.writeString(run, "LastORYModelRun", lastModelRun);
    ini.writeString(run, "LastORYModelHistName", lastModelHistName);
    ini.writeString(run, "LastORYModelSimName", lastModelSimName);
    ini.writeString(run, "LastTableName", lastTableName);
    ini.writeString(run, "Macro Model Start Date", macroModelStartDate);
    ini.writeString(run, "Macro Model Stop Date", macroModelStopDate);
    ini.writeString(run, "Macro Model Results Name", macroModelResultsName);
    ini.writeString(run, "Macro Model Fix File", macroModelFixFile);
    // The first letter picks the font: 'G' selects the graph font, anything else the editor font.
    for (const char* section : {"Graph Settings", "Editor Settings"}) {
        const WindowFont& f = section[0] == 'G' ? m.graphFont : editorFont;
        ini.writeString(section, "FontName", f.name);
        ini.writeInteger(section, "FontSize", f.size);
        ini.writeInteger(section, "FontColor", f.color);
        ini.writeInteger(section, "Charset", f.charset);
        writestyle(ini, section, f);
    }
    // Written after the loop, so BackColor follows the style keys in Editor Settings.
    ini.writeInteger("Editor Settings", "BackColor", editorColor);
    ini.writeInteger("Options", "ORYInterface", m.modelInterface);
    ini.writeString("Options", "ExogFileName", exogFileName);
    // The web addresses of the Help menu are kept only when configured.
    for (const auto& [key, value] : {std::pair<const char*, const std::string&>{"OnlineHelp", onlineHelpAddress},
                                     {"Updates", updatesAddress},
                                     {"Site", makerSiteAddress}})
        if (!value.empty()) ini.writeString("Web", key, value);
    return ini;
}

void savesettings() {
    const std::string path = settingsFilePath();
    // What the file holds that this version does not know (another version's keys, a user's
    // sections) stays, after this version's keys.
    ProfileFile ini = collectsettings();
    ProfileFile old;
    // A file refused at the start, or one that has turned bad since, is not written over.
    if (settingsRefused || old.load(path, true) == HomeFileRead::refused) {
        homefilenotwritten("the settings are", path);
        return;
    }
    // keepOthers keeps this version's values for keys both files share and appends only the
    // others, along with the old file's comments.
    ini.keepOthers(old);
    // makeProgramHome is tried before save, and a false from either one prints the same warning.
    if (!platform::makeProgramHome() || !ini.save(path)) printout("\nWarning:  Cannot write %s.\n", path.c_str());
}

/*
 * Keeps the five graph windows and the filename dialog as globals. Every show, close, paint,
 * resize and state change goes through GraphWindow, which either tells a windowed front end
 * through graphWindowHook or, on the console, writes the window's picture as files. Each subclass
 * supplies only its placement, its FormShow and FormClose handlers, and picture(), which is the
 * metafile it holds or a blank in its colour. The graph window's handlers keep openGraphWindows
 * and graphItemsEnabled in step, and creategraphwindows resets all of this shared state at once.
 */
#include "graphs/graph_windows.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/printout.h"
#include "graphs/graph_command.h"
#include "graphs/svg.h"
#include "graphs/wmf.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "platform/platform.h"

namespace graphs {

TGraphForm GraphForm;
TGrForm GrForm1(1), GrForm2(2);
TBrowseGraph BrowseGraph;
TEasel Easel;
TSaveGrFm SaveGrFm;
int openGraphWindows = 0;
bool graphItemsEnabled = false;
void (*graphWindowHook)(GraphWindow&, GraphWindowEvent) = nullptr;

namespace {

// A browsed file larger than this is no metafile of ours.
constexpr std::size_t largestMetafile = 64u << 20;

// Scales a layout given for an 800-pixel-wide screen, truncating each value: with screenWidth 1024
// (factor 1.28) a width of 345 becomes 441.
Bounds scaled(int screenWidth, int width, int height, int top, int left) {
    const float f = static_cast<float>(screenWidth) / 800.0f;
    return Bounds{static_cast<int>(width * f), static_cast<int>(height * f),
                  static_cast<int>(top * f), static_cast<int>(left * f)};
}

}  // namespace

GraphWindow::GraphWindow(std::string caption_, std::int32_t colour_, std::string pictureName,
                         bool menuBar)
    : caption(std::move(caption_)), colour(colour_), pictureName_(std::move(pictureName)),
      menuBar_(menuBar) {}

int GraphWindow::clientWidth() {
    // A host-measured size wins only while a hook is set; otherwise a normal window 345 wide has a
    // client width of 337.
    if (graphWindowHook && hostClientWidth > 0) return hostClientWidth;
    const int w = state() == WindowState::maximized ? platform::workArea().width : place().width;
    return std::max(1, w - frameWidth);
}

int GraphWindow::clientHeight() {
    if (graphWindowHook && hostClientHeight > 0) return hostClientHeight;
    const int h = state() == WindowState::maximized ? platform::workArea().height : place().height;
    // Only the browser is built with a menu bar, so only its height loses those 20 pixels: a
    // height of 320 gives 293, or 273 for the browser.
    return std::max(1, h - frameHeight - (menuBar_ ? menuBarHeight : 0));
}

void GraphWindow::show() {
    // FormShow runs only on the change from hidden to shown, so showing a shown window again does
    // not count it twice; the hook and the painting still follow every call.
    if (!visible) {
        visible = true;
        FormShow();
    }
    if (graphWindowHook) graphWindowHook(*this, GraphWindowEvent::show);
    paint();
}

void GraphWindow::bringForward() {
    if (visible && graphWindowHook) graphWindowHook(*this, GraphWindowEvent::forward);
}

void GraphWindow::bringToFront() {
    if (visible && graphWindowHook) graphWindowHook(*this, GraphWindowEvent::front);
}

void GraphWindow::close() {
    // FormClose runs even for a hidden window, which is why the graph window's handler clamps its
    // count at zero.
    FormClose();
    visible = false;
    if (graphWindowHook) graphWindowHook(*this, GraphWindowEvent::close);
}

void GraphWindow::paint() {
    // A hidden window draws nothing, so resize and setState can change a hidden window's placement
    // without writing files.
    if (!visible) return;
    if (graphWindowHook) graphWindowHook(*this, GraphWindowEvent::paint);
    else showpicture(picture());
}

void GraphWindow::resize(int width, int height) {
    place().width = width;
    place().height = height;
    if (graphWindowHook && visible) graphWindowHook(*this, GraphWindowEvent::placed);
    paint();
}

void GraphWindow::setState(WindowState s) {
    state() = s;
    if (graphWindowHook && visible) graphWindowHook(*this, GraphWindowEvent::placed);
    paint();
}

Metafile GraphWindow::blank(int width, int height) const {
    Canvas c(width, height);
    // The window's own colour is used, so the browser's blank is white, a spare window's is
    // button-face and the easel's is blue.
    c.fill(0, 0, width, height, static_cast<std::uint32_t>(colour));
    Metafile m;
    m.width = width;
    m.height = height;
    m.records = c.takeRecords();
    return m;
}

void GraphWindow::showpicture(const Metafile& m) {
    const std::string svg = writesvg(m, clientWidth(), clientHeight());
    // The SVG is written first, and the metafile only if the SVG succeeded and the window keeps
    // one. Any failure prints the error instead of the notice.
    bool written = writewholefile(pictureName_ + ".svg", svg.data(), svg.size());
    if (written && writesMetafile) written = savemetafile(m, pictureName_ + ".wmf");
    if (!written) {
        printout("\nError:  cannot write the graph window's picture.\n");
        return;
    }
    platform::current().notice("[" + caption + "] " + pictureName_ + ".svg");
}

TGraphForm::TGraphForm() : GraphWindow("Jex7 Graph", colourWhite, "jexgraph", false) {}

void TGraphForm::FormCreate(int screenWidth) { place() = graphwindowbounds(screenWidth); }

void TGraphForm::FormShow() {
    // A negative count is treated as zero, and the Graph menu items are enabled only by the
    // showing that starts the count.
    if (openGraphWindows <= 0) {
        openGraphWindows = 0;
        graphItemsEnabled = true;
    }
    ++openGraphWindows;
}

void TGraphForm::FormClose() {
    openGraphWindows = std::max(0, openGraphWindows - 1);
    if (openGraphWindows == 0) graphItemsEnabled = false;
}

Metafile TGraphForm::picture() { return graphMetafile ? *graphMetafile : blank(); }

TGrForm::TGrForm(int n)
    : GraphWindow("Graph Form " + std::to_string(n), colourButtonFace,
                  "jexgraph" + std::to_string(n), false),
      number(n) {}

void TGrForm::FormCreate(int screenWidth) {
    // Before scaling, each window is 171 by 191 at the top of the screen, window 1 at left 627 and
    // window 2 at left 455.
    place() = scaled(screenWidth, 171, 191, 0, number == 1 ? 627 : 455);
}

// Drops the shifted graph, so this window's later pictures are blank.
void TGrForm::FormClose() { (number == 1 ? graphMetafile1 : graphMetafile2).reset(); }

Metafile TGrForm::picture() {
    const std::unique_ptr<Metafile>& slot = number == 1 ? graphMetafile1 : graphMetafile2;
    return slot ? *slot : blank();
}

TBrowseGraph::TBrowseGraph() : GraphWindow("Jex7 Graph Browser", colourWhite, "jexbrowse", true) {
    writesMetafile = false;
}

void TBrowseGraph::FormCreate(int screenWidth) {
    place() = graphwindowbounds(screenWidth);
    fileName.clear();
    caption = baseCaption;
}

std::string TBrowseGraph::fileNameOnly(const std::string& path) {
    // "C:\dir/graph.wmf" gives "graph.wmf"; a path without a separator is returned whole.
    const std::size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool TBrowseGraph::load(Metafile& out) {
    std::string bytes;
    std::FILE* in = platform::openFile(fileName, "rb");
    bool ok = in != nullptr;
    if (ok) {
        // The read is capped at largestMetafile bytes, and a false result from readRest counts as
        // an unreadable file.
        ok = platform::readRest(in, bytes, static_cast<std::int64_t>(largestMetafile));
        std::fclose(in);
    }
    const int w = clientWidth(), h = clientHeight();
    Canvas c(w, h);
    c.fill(0, 0, w, h, static_cast<std::uint32_t>(colourWhite));
    // The file draws with the device's own pen and brush until it selects its own.
    c.setPen(Pen{});
    c.setBrush(Brush{});
    std::string error;
    if (ok) ok = readwmf(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), c, error) == 0;
    if (!ok) {
        infobox(("Cannot read metafile " + fileName + ".").c_str());
        fileName.clear();
        // A failed file leaves a blank of the client size, and clearing fileName makes later
        // paintings blank without showing the box again.
        out = blank(w, h);
        return false;
    }
    out.width = w;
    out.height = h;
    out.records = c.takeRecords();
    return true;
}

void TBrowseGraph::Open1Click() {
    std::string name;
    if (!filedialog("Open Metafile", "", name) || name.empty()) return;
    fileName = name;
    Metafile m;
    // On failure the caption keeps its previous text, while load has already dropped the file
    // name.
    if (load(m)) caption = fileNameOnly(name) + " - " + baseCaption;
    if (!visible) return;
    // A front end reads the file again as it draws it.
    if (graphWindowHook) graphWindowHook(*this, GraphWindowEvent::paint);
    else showpicture(m);
}

void TBrowseGraph::Exit1Click() { close(); }

void TBrowseGraph::FormClose() {
    fileName.clear();
    caption = baseCaption;
}

Metafile TBrowseGraph::picture() {
    // Every call reads the file again, so a file changed on disk shows its new contents at the
    // next painting.
    Metafile m = blank(clientWidth(), clientHeight());
    if (!fileName.empty()) load(m);
    return m;
}

TEasel::TEasel() : GraphWindow("Jex7 Graph", colourBlue, "jexeasel", false) {}

Metafile TEasel::picture() { return metafile ? *metafile : blank(); }

TSaveGrFm::TSaveGrFm() : Form("Give Filename for Graph") {
    field("Edit1", "Filename for graph", "");
    Button& ok = button("OKBtn", "O&K");
    ok.isDefault = true;
    ok.onClick = [this] {
        // Only OK sets 1. showModalResult sets 2 first, so Cancel, or closing the dialog any other
        // way, leaves 2.
        result_ = 1;
        close();
    };
    button("CancelBtn", "Cancel").isCancel = true;
}

int TSaveGrFm::showModalResult() {
    result_ = 2;
    showModal();
    return result_;
}

TGrForm& sparewindow(int number) { return number == 1 ? GrForm1 : GrForm2; }

Bounds graphwindowbounds(int screenWidth) { return scaled(screenWidth, 345, 320, 255, 455); }

void creategraphwindows(int screenWidth) {
    for (GraphWindow* w : std::initializer_list<GraphWindow*>{&GraphForm, &GrForm1, &GrForm2,
                                                               &BrowseGraph, &Easel}) {
        // For the graph window, state() is Main.graphFormState, so this also resets the main
        // window's record to normal.
        w->visible = false;
        w->state() = WindowState::normal;
    }
    GraphForm.FormCreate(screenWidth);
    GraphForm.caption = "Jex7 Graph";
    GrForm1.FormCreate(screenWidth);
    GrForm2.FormCreate(screenWidth);
    BrowseGraph.FormCreate(screenWidth);
    // The easel has no FormCreate: it takes the graph window's bounds, and FormDestroy drops any
    // metafile it held.
    Easel.place() = graphwindowbounds(screenWidth);
    Easel.FormDestroy();
    // The spare windows' graphs and the counter are cleared directly, without running any
    // FormClose handler.
    graphMetafile1.reset();
    graphMetafile2.reset();
    SaveGrFm.setText("Edit1", "");
    openGraphWindows = 0;
    graphItemsEnabled = false;
}

}  // namespace graphs

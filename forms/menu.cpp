#include "forms/menu.h"

#include <strings.h>

#include "core/printout.h"
#include "forms/form.h"
#include "platform/platform.h"

MenuItem submenu(const std::string& caption, std::vector<MenuItem> items) {
    MenuItem m;
    m.caption = caption;
    m.items = std::move(items);
    return m;
}

namespace {

std::vector<std::pair<std::string, ToolWindow>>& toolwindows() {
    static std::vector<std::pair<std::string, ToolWindow>> windows;
    return windows;
}

}  // namespace

// The fixed rows of the Window menu, in the order Close All Other closes their windows.
const char* const windowRowCaptions[17] = {"Show Form", "Jex Graph", "Graph 1", "Graph 2", "Run ", "Run Orb",
                                         "Jex Graph Settings", "Bank Listing", "Graph Browser", "Graph Annotate",
                                         "Tables", "Regression Setting", "OryBuild", "Mac Mender", "Vec Mender",
                                         "Look", "GridTy"};

void registertoolwindow(const std::string& caption, ToolWindow window) {
    for (auto& [name, w] : toolwindows())
        if (name == caption) {
            w = std::move(window);
            return;
        }
    toolwindows().emplace_back(caption, std::move(window));
}

const ToolWindow* toolwindow(const std::string& caption) {
    for (const auto& [name, w] : toolwindows())
        if (name == caption) return &w;
    return nullptr;
}

bool anytoolwindowvisible() {
    for (const char* row : windowRowCaptions)
        if (const ToolWindow* w = toolwindow(row); w && w->visible && w->visible()) return true;
    return false;
}

void closetoolwindows() {
    for (const char* row : windowRowCaptions)
        if (const ToolWindow* w = toolwindow(row); w && w->visible && w->visible() && w->close) w->close();
}

void notavailable(const std::string& caption) {
    printout("Error:  the menu item \"%s\" is not available in this version.\n", caption.c_str());
}

std::string listmenu(const std::vector<MenuItem>& items, int level, bool deep) {
    std::string out;
    for (const MenuItem& m : items) {
        if (!m.isVisible()) continue;
        out += std::string(static_cast<std::size_t>(2 * level), ' ') + plaincaption(m.caption);
        if (m.isChecked()) out += " [x]";
        if (!m.isEnabled()) out += " (disabled)";
        out += "\n";
        if (deep) out += listmenu(m.items, level + 1, true);
    }
    return out;
}

MenuItem* findmenuitem(std::vector<MenuItem>& level, const std::string& segment) {
    MenuItem* prefix = nullptr;
    int prefixes = 0;
    for (MenuItem& m : level) {
        if (!m.isVisible()) continue;
        const std::string caption = plaincaption(m.caption);
        if (samewords(caption, segment) || (!m.pathName.empty() && m.pathName == segment)) return &m;
        if (!segment.empty() && caption.size() > segment.size() &&
            strncasecmp(caption.c_str(), segment.c_str(), segment.size()) == 0) {
            prefix = &m;
            ++prefixes;
        }
    }
    return prefixes == 1 ? prefix : nullptr;
}

namespace {

// A visible item of the level whose caption holds a '/' (a file's path: a recent file, an
// editor's row of the Window menu) and stands whole at the start of `rest`, followed by the
// end or a '/'; null when none does. The longest such caption wins.
MenuItem* findpathitem(std::vector<MenuItem>& level, const std::string& rest) {
    MenuItem* best = nullptr;
    std::size_t bestLength = 0;
    for (MenuItem& m : level) {
        if (!m.isVisible()) continue;
        const std::string caption = plaincaption(m.caption);
        if (caption.find('/') == std::string::npos || caption.size() > rest.size()) continue;
        if (strncasecmp(caption.c_str(), rest.c_str(), caption.size()) != 0) continue;
        if (caption.size() < rest.size() && rest[caption.size()] != '/') continue;
        if (caption.size() > bestLength) {
            best = &m;
            bestLength = caption.size();
        }
    }
    return best;
}

}  // namespace

void runmenuitems(std::vector<MenuItem>& items, const std::string& path) {
    std::vector<MenuItem>* level = &items;
    MenuItem* found = nullptr;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = path.find('/', start);
        // An item listed under a path ("1 /home/me/calc.add") is chosen by that text too.
        if (MenuItem* whole = findpathitem(*level, path.substr(start))) {
            const std::size_t end = start + plaincaption(whole->caption).size();
            slash = end < path.size() ? end : std::string::npos;
        }
        const std::string segment = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        found = findmenuitem(*level, segment);
        if (!found) {
            platform::current().notice("No menu item \"" + path + "\".");
            return;
        }
        if (!found->isEnabled()) {
            platform::current().notice("The menu item \"" + path + "\" is disabled.");
            return;
        }
        if (slash == std::string::npos) break;
        if (found->onOpen) found->onOpen();
        level = &found->items;
        start = slash + 1;
    }
    if (!found->onClick) {
        if (found->onOpen) found->onOpen();
        std::string list = listmenu(found->items, 1, false);
        if (!list.empty() && list.back() == '\n') list.pop_back();
        platform::current().notice(list);
        return;
    }
    found->onClick();
}

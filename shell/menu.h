// The main window's menu tree, built here at the top of the system from the items of every
// part of it (the items themselves, the "::" paths and the tool windows' rows are
// forms/menu.h).
#pragma once

#include <string>
#include <vector>

#include "forms/menu.h"

// The tree: the main menu's menus, then the tool bar as the menu "Toolbar".
std::vector<MenuItem>& mainmenu();
// Rebuilds the tree (the recent-files items follow the list).
void buildmainmenu();
// Runs a "::" line's path (the text after "::").
void runmenupath(const std::string& path);

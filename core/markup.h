// Text put into XML or HTML: the characters that begin markup (& < >) and the double quote
// (which ends an attribute value) written as their entities; every other byte as it is.
#pragma once

#include <string>

std::string markupescaped(const std::string& text);

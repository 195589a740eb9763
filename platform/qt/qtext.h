// The system's texts (UTF-8 std::string) as Qt's strings, for the windowed program's code.
#pragma once

#include <QString>
#include <string>

namespace platform {

inline QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace platform

// The file path of a shared library loaded into this process.
#ifndef ORXBUSLINK_LOADED_MODULES_H
#define ORXBUSLINK_LOADED_MODULES_H

#include <optional>
#include <string>

namespace orxbuslink {

// Full path of the first of the process's loaded modules (at most 1024 are
// looked at) whose path ends, compared without regard to case, with
// `fileName`; nullopt when none does.
std::optional<std::string> loadedModulePath(const std::string& fileName);

}  // namespace orxbuslink

#endif

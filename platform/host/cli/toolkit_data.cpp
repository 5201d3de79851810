/*
 * Finds the data folder by stepping up from the running executable to a folder that contains
 * firmware/, and gives scripts that path or an error.
 */
#include "toolkit_data.h"

#include <filesystem>
#include <system_error>

#include "builtin_support.h"

namespace orvana::script {

namespace fs = std::filesystem;

std::string toolkitDataFolder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "";
    // Two steps up drop the file name and the folder around it: /opt/x/bin/orvana gives /opt/x.
    const fs::path top = exe.parent_path().parent_path();
    for (const fs::path& candidate : {top / "share" / "benchkit", top}) {
        // With ec passed, a missing path counts as no match instead of throwing.
        if (fs::is_directory(candidate / "firmware", ec)) return candidate.string();
    }
    return "";
}

void registerToolkitBuiltins(std::map<std::string, Builtin>& t) {
    using namespace builtin;
    t["toolkitdata"] = [](Interpreter&, Args& a, int) {
        arity("toolkitdata", a, 0, 0);
        const std::string folder = toolkitDataFolder();
        if (folder.empty())
            fail("toolkitdata finds no data folder (share/benchkit, or a build folder with firmware/) above the "
                 "orvana program; give the script the file paths instead");
        return one(Value::text(folder));
    };
}

}  // namespace orvana::script

#include "toolkit_data.h"

#include <filesystem>
#include <system_error>

#include "builtin_support.h"

namespace orvana::script {

namespace fs = std::filesystem;

namespace {

// The folder above the running program's bin/: an install prefix or a build folder.
fs::path programTop() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path().parent_path();
}

// The reference pages as installed (cmake/BenchkitPackage.cmake) and where
// they lie in the source folder, or in the build folder for a page the build
// makes.
struct PageSource {
    const char* subject;
    const char* installedName;
    const char* sourcePath;  // nullptr: made by the build
    const char* buildPath;
};

constexpr PageSource kPages[] = {
    {"the toolkit: building, scripts, transports, stores, install", "README.md", "README.md", nullptr},
    {"the script language", "LANGUAGE.md", "platform/host/LANGUAGE.md", nullptr},
    {"the filter design modules", "filterdesign.md", "toolbox/dsp/filterdesign/README.md", nullptr},
    {"every transport setting (SPITRANS=..., SIM...)", "settings.md", nullptr, "doc/settings.md"},
    {"the REMOTE transport's requests", "PROTOCOL.md", "tools/quellinkd/PROTOCOL.md", nullptr},
};

}  // namespace

std::vector<ReferencePage> referencePages() {
    const fs::path top = programTop();
    const fs::path installed = top / "share" / "doc" / "benchkit";
    std::error_code ec;
    const bool isInstalled = !top.empty() && fs::is_directory(installed, ec);
    std::vector<ReferencePage> pages;
    for (const PageSource& page : kPages) {
        const fs::path path = isInstalled           ? installed / page.installedName
                              : page.sourcePath     ? fs::path(BENCHKIT_SOURCE_DIR) / page.sourcePath
                                                    : top / page.buildPath;
        if (fs::is_regular_file(path, ec)) pages.push_back({page.subject, path.string()});
    }
    return pages;
}

std::string toolkitDataFolder() {
    const fs::path top = programTop();
    if (top.empty()) return "";
    std::error_code ec;
    for (const fs::path& candidate : {top / "share" / "benchkit", top}) {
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

// The toolkit's data folder (sample firmware, installed examples) and its
// reference pages, found from where the running orvana program lies, so that
// scripts and users reach them from any working folder.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "interpreter.h"

namespace orvana::script {

// PREFIX/share/benchkit beside an installed PREFIX/bin/orvana, or the build
// folder above BUILD/bin/orvana (it holds firmware/); "" when neither holds
// a firmware/ folder.
std::string toolkitDataFolder();

// A reference page of the toolkit and where this orvana finds it.
struct ReferencePage {
    const char* subject;  // "the script language"
    std::string path;
};

// The pages in PREFIX/share/doc/benchkit beside an installed
// PREFIX/bin/orvana; otherwise those of the source folder this orvana was
// built from (and the settings page its build folder made).  Only pages that
// exist, in a fixed order.
std::vector<ReferencePage> referencePages();

// toolkitdata(): the data folder as text; an error when there is none.
void registerToolkitBuiltins(std::map<std::string, Builtin>& table);

}  // namespace orvana::script

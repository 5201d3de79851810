// Reading a module's help texts back in tests: the commands a listing names
// and the parts of a command's detailed help.
#pragma once

#include <string>
#include <vector>

namespace kit::testing {

// Command names of a help listing, in listing order.
std::vector<std::string> listedCommands(const std::string& listing);

// Lines of one section ("Usage", "Structure fields read, in this order", ...)
// of a detailed help, without their indentation; empty when absent.
std::vector<std::string> helpSection(const std::string& details, const std::string& heading);

// The field names of the "Structure fields read" section, in order (the
// meaning lines under a field are not names).
std::vector<std::string> helpFieldNames(const std::string& details);

// The names of the entries of a section of inputs or results ("Arguments",
// "Results"), in order.
std::vector<std::string> helpEntryNames(const std::string& details, const std::string& heading);

// The names in the "Fields of the returned structure" section, in order,
// whether listed alone or each with its meaning.
std::vector<std::string> helpResultNames(const std::string& details);

}  // namespace kit::testing

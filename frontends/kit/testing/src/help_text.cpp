/*
 * Takes printed help apart by its indentation, so that tests can compare names instead of whole
 * texts. Section headings stand at four blanks and their content at six. helpSection cuts out one
 * section and removes the six blanks; the functions for fields, entries and results then read the
 * names from its lines, where a line that still begins with a blank continues the one above.
 * listedCommands works on the general listing instead and does not use sections.
 */
#include "kit_testing/help_text.h"

#include <sstream>

namespace kit::testing {
namespace {

constexpr const char* kCommandIndent = "      ";

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> all;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) all.push_back(line);
    return all;
}

}  // namespace

std::vector<std::string> listedCommands(const std::string& listing) {
    std::vector<std::string> names;
    for (const std::string& line : lines(listing)) {
        // Keeps lines with exactly six blanks before the first word; a seventh blank marks
        // something else, and the size test guards line[6]. "      open   Opens a link" gives
        // "open".
        if (line.rfind(kCommandIndent, 0) != 0 || line.size() <= 6 || line[6] == ' ') continue;
        names.push_back(line.substr(6, line.find(' ', 6) - 6));
    }
    return names;
}

std::vector<std::string> helpSection(const std::string& details, const std::string& heading) {
    std::vector<std::string> section;
    bool inside = false;
    for (const std::string& line : lines(details)) {
        // The heading must match the whole line, including the four blanks and the colon.
        if (line == "    " + heading + ":") {
            inside = true;
        } else if (inside) {
            // The first line indented by less than six blanks ends the section, and so does an
            // empty line.
            if (line.rfind(kCommandIndent, 0) != 0) break;
            section.push_back(line.substr(6));
        }
    }
    return section;
}

std::vector<std::string> helpFieldNames(const std::string& details) {
    std::vector<std::string> names;
    for (const std::string& line : helpSection(details, "Structure fields read, in this order")) {
        if (line.empty() || line[0] == ' ') continue;  // a field's meaning, under its line
        const std::string name = line.substr(0, line.find(' '));
        const std::string shape = line.substr(line.find_first_not_of(' ', name.size()));
        // Only a line whose second part states a number or a count describes a field; other text
        // at the same indent is passed over.
        if (shape.rfind("number, ", 0) == 0 || shape.rfind("exactly ", 0) == 0 || shape.rfind("at most ", 0) == 0)
            names.push_back(name);
    }
    return names;
}

std::vector<std::string> helpEntryNames(const std::string& details, const std::string& heading) {
    std::vector<std::string> names;
    for (const std::string& line : helpSection(details, heading)) {
        if (!line.empty() && line[0] != ' ') names.push_back(line.substr(0, line.find(' ')));
    }
    return names;
}

// Two layouts: names alone, wrapped and separated by ", "; or one field per
// line, its name first and its meaning beside it (continued on lines that
// begin with blanks).
std::vector<std::string> helpResultNames(const std::string& details) {
    std::vector<std::string> names;
    for (const std::string& line : helpSection(details, "Fields of the returned structure")) {
        if (line.empty() || line[0] == ' ') continue;
        std::istringstream words(line);
        std::string word;
        words >> word;
        // The first word tells the layouts apart. "taps, gain" has a comma after it, so every word
        // is a name; in "taps  the coefficients" only "taps" is. A wrapped list's last line with a
        // single name works either way.
        const bool list = word.back() == ',';
        do {
            if (word.back() == ',') word.pop_back();
            names.push_back(word);
        } while (list && words >> word);
    }
    return names;
}

}  // namespace kit::testing

// transport_settings_page: the reference page of every transport setting,
// made from the tables the transport itself reads (the kinds table and each
// kind's variables), so the page cannot say what the library does not do.
//
//   transport_settings_page                 the page on standard output
//   transport_settings_page -o FILE         the page written to FILE (whole, atomically)
//   transport_settings_page --check FILE    exit 1 when FILE differs from the page
#include <cstdint>
#include <iostream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "bytes/file_bytes.h"
#include "transport_kinds.h"

namespace {

using quellink::TransportKind;
using quellink::TransportVariable;

constexpr const char* kUpdateCommand = "cmake --build build --target update_settings_page";

// A table cell: '|' would end the cell, a line break the row.
std::string cell(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '|') out += "\\|";
        else if (c == '\n') out += ' ';
        else out += c;
    }
    return out;
}

std::string code(const std::string& text) { return text.empty() ? "(empty)" : "`" + cell(text) + "`"; }

// The kinds that share one variables table, in table order.
struct VariableGroup {
    std::span<const TransportVariable> variables;
    std::vector<const TransportKind*> kinds;
};

std::vector<VariableGroup> groupsOfKinds() {
    std::vector<VariableGroup> groups;
    for (const TransportKind& kind : quellink::transportKinds()) {
        const std::span<const TransportVariable> variables = kind.variables();
        VariableGroup* group = nullptr;
        for (VariableGroup& known : groups)
            if (known.variables.data() == variables.data() && known.variables.size() == variables.size())
                group = &known;
        if (group == nullptr) group = &groups.emplace_back(VariableGroup{variables, {}});
        group->kinds.push_back(&kind);
    }
    return groups;
}

std::string kindNames(const VariableGroup& group) {
    std::string names;
    for (const TransportKind* kind : group.kinds) names += (names.empty() ? "" : ", ") + std::string(kind->name);
    return names;
}

// GitHub-style heading anchor: lower case, blanks to '-', other punctuation dropped.
std::string anchor(const std::string& heading) {
    std::string out;
    for (const char c : heading) {
        if (c >= 'A' && c <= 'Z') out += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') out += c;
        else if (c == ' ') out += '-';
    }
    return out;
}

std::string groupHeading(const VariableGroup& group) { return "Variables of " + kindNames(group); }

std::string page() {
    std::ostringstream out;
    out << "# Transport settings\n"
           "\n"
           "<!-- Made by transport_settings_page from the transport's own tables\n"
           "     (platform/transport/src/transport_kinds.cpp and each kind's variables);\n"
           "     do not edit it by hand.  After a table changed, run\n"
           "         "
        << kUpdateCommand
        << "\n"
           "     and commit the result; the test transport.settings_page_is_current\n"
           "     fails until then. -->\n"
           "\n"
           "A transport opens with settings: blank-separated `NAME=VALUE` items, the\n"
           "first `SPITRANS=KIND` (no settings at all open `SPITRANS=SIM`).  Names are\n"
           "matched in any case; values are used as written.  Every open first puts\n"
           "each variable back to its default, except those kept across opens (the\n"
           "state of the device itself), then applies the settings.  A `SIM` or\n"
           "`SPIREMOTE` name that is not listed below, or a value its check refuses,\n"
           "fails the open with a text that says why.  `quell_getvar(NAME)` reads a\n"
           "variable back; `quell_setvar` sets one on an open transport.  Names that\n"
           "no kind lists (`SPIPORT`, `SPI_DELAY`, ...) are kept as written for\n"
           "`quell_getvar`.\n"
           "\n"
           "## Transport kinds\n"
           "\n"
           "| `SPITRANS=` | what it reaches | lists adapters | variables |\n"
           "|---|---|---|---|\n";
    const std::vector<VariableGroup> groups = groupsOfKinds();
    for (const TransportKind& kind : quellink::transportKinds()) {
        const VariableGroup* group = nullptr;
        for (const VariableGroup& known : groups)
            for (const TransportKind* member : known.kinds)
                if (member == &kind) group = &known;
        out << "| `" << kind.name << "` | " << cell(kind.summary) << " | " << (kind.enumerate ? "yes" : "no") << " | ";
        if (group->variables.empty()) out << "none";
        else out << "[" << groupHeading(*group) << "](#" << anchor(groupHeading(*group)) << ")";
        out << " |\n";
    }
    for (const VariableGroup& group : groups) {
        if (group.variables.empty()) continue;
        out << "\n## " << groupHeading(group) << "\n\n";
        out << "| name | meaning | default | accepted values | kept across opens |\n"
               "|---|---|---|---|---|\n";
        for (const TransportVariable& variable : group.variables) {
            const std::string accepted = variable.accepted[0] != '\0' ? cell(variable.accepted) : "not stated";
            out << "| `" << variable.name << "` | " << cell(variable.meaning) << " | " << code(variable.defaultValue)
                << " | " << accepted << " | "
                << (variable.scope == quellink::VariableScope::Device ? "yes" : "no: back to the default at every open")
                << " |\n";
        }
    }
    return out.str();
}

// The first line where the two texts differ, counting from 1.
std::size_t firstDifferentLine(const std::string& a, const std::string& b) {
    std::istringstream left(a), right(b);
    std::string x, y;
    for (std::size_t line = 1;; ++line) {
        const bool moreLeft = static_cast<bool>(std::getline(left, x));
        const bool moreRight = static_cast<bool>(std::getline(right, y));
        if (!moreLeft || !moreRight || x != y) return line;
    }
}

int usage(const std::string& problem) {
    std::cerr << "transport_settings_page: " << problem << "\n"
              << "usage: transport_settings_page [-o FILE | --check FILE]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string text = page();
    if (argc == 1) {
        std::cout << text;
        return std::cout.flush() ? 0 : 1;
    }
    if (argc != 3) return usage("give no arguments, -o FILE or --check FILE");
    const std::string option = argv[1], path = argv[2];
    std::string error;
    if (option == "-o") {
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        if (benchkit::writeFileAtomically(path, bytes, error)) return 0;
        std::cerr << "transport_settings_page: " << error << "\n";
        return 1;
    }
    if (option != "--check") return usage("unknown option '" + option + "'");
    std::vector<std::uint8_t> bytes;
    if (!benchkit::readFileBytes(path, bytes, error)) {
        std::cerr << "transport_settings_page: " << error << "\n";
        return 1;
    }
    const std::string committed(bytes.begin(), bytes.end());
    if (committed == text) return 0;
    std::cerr << "transport_settings_page: '" << path << "' differs from the transport's tables from line "
              << firstDifferentLine(committed, text) << " on; run " << kUpdateCommand
              << " (in the source folder, with your build folder) and commit the page\n";
    return 1;
}

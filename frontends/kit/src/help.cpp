// Formatting of a command's detailed help.
#include "kit/help.h"

#include <algorithm>
#include <cstring>

namespace kit {
namespace {

constexpr const char* kIndent = "      ";
constexpr std::size_t kWidth = 78;

void heading(std::string& text, const char* title) { text += std::string("\n    ") + title + ":\n"; }

// Each line of `block` indented; continuation lines keep their own blanks.
void indentedLines(std::string& text, const char* block) {
    for (const char* line = block; *line != '\0';) {
        const char* end = std::strchr(line, '\n');
        const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - line) : std::strlen(line);
        (text += kIndent).append(line, length) += '\n';
        line += length + (end != nullptr ? 1 : 0);
    }
}

// Names separated by ", ", wrapped before kWidth columns.
void wrappedNames(std::string& text, std::span<const char* const> names) {
    std::string line = kIndent;
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::string item = std::string(names[k]) + (k + 1 < names.size() ? "," : "");
        if (line.size() > std::strlen(kIndent) && line.size() + 1 + item.size() > kWidth) {
            text += line + "\n";
            line = kIndent;
        }
        if (line.size() > std::strlen(kIndent)) line += ' ';
        line += item;
    }
    text += line + "\n";
}

}  // namespace

std::string rangeText(const FieldShape& shape) {
    const std::string bits = std::to_string(shape.bits);
    if (shape.count > 1) {
        return std::string(shape.atMost ? "at most " : "exactly ") + std::to_string(shape.count) + " numbers, low " +
               bits + " bits of each passed";
    }
    if (!shape.checked) return "number, low " + bits + " bits passed";
    const char* range = shape.bits == 32 ? (shape.isSigned ? "-2147483648 to 2147483647" : "-2147483648 to 4294967295")
                                         : (shape.isSigned ? "-32768 to 32767" : "-32768 to 65535");
    return std::string("number, ") + range + ", low " + bits + " bits passed";
}

std::string detailedText(const char* command, const char* summary, const CommandHelp& help) {
    std::string text = "\n    ";
    text += command;
    if (summary != nullptr) (text += " - ") += summary;
    text += "\n";
    if (help.usage != nullptr) {
        heading(text, "Usage");
        indentedLines(text, help.usage);
    }
    heading(text, "Arguments");
    indentedLines(text, help.arguments != nullptr ? help.arguments : "none");
    if (!help.fields.empty()) {
        heading(text, "Structure fields read, in this order");
        std::size_t width = 0;
        for (const Field& field : help.fields) width = std::max(width, std::strlen(field.name));
        for (const Field& field : help.fields) {
            std::string name = field.name;
            name.resize(width + 2, ' ');
            text += kIndent + name + rangeText(field.shape) + "\n";
        }
        const bool checked = std::any_of(help.fields.begin(), help.fields.end(), [](const Field& field) {
            return field.shape.checked;
        });
        if (checked) {
            indentedLines(text,
                          "A number outside its range is cut to its low bits, NaN and infinities\n"
                          "to 0, with a warning.");
        }
    }
    if (!help.results.empty()) {
        heading(text, "Fields of the returned structure");
        wrappedNames(text, help.results);
    }
    if (help.outputs != nullptr) {
        heading(text, "Results");
        indentedLines(text, help.outputs);
    }
    if (help.example != nullptr) {
        heading(text, "Example");
        indentedLines(text, help.example);
    }
    text += "\n";
    return text;
}

}  // namespace kit

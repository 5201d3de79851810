// Formatting of a command's detailed help.
#include "kit/help.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <vector>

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

// `words` after `line`, one blank apart, wrapped before kWidth columns onto
// lines that begin with `indent`.
void wrappedWords(std::string& text, std::string line, const std::vector<std::string>& words,
                  const std::string& indent) {
    bool lineHasWords = false;
    for (const std::string& word : words) {
        if (lineHasWords && line.size() + 1 + word.size() > kWidth) {
            text += line + "\n";
            line = indent;
            lineHasWords = false;
        }
        if (lineHasWords) line += ' ';
        line += word;
        lineHasWords = true;
    }
    text += line + "\n";
}

// The entries' names separated by ", ", wrapped.
void wrappedNames(std::string& text, std::span<const Entry> entries) {
    std::vector<std::string> words;
    for (std::size_t k = 0; k < entries.size(); ++k)
        words.push_back(entries[k].name + std::string(k + 1 < entries.size() ? "," : ""));
    wrappedWords(text, kIndent, words, kIndent);
}

std::vector<std::string> wordsOf(const char* text) {
    std::vector<std::string> words;
    std::istringstream in(text != nullptr ? text : "");
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Each entry's name in a column as wide as the longest, its text wrapped
// beside it.
void entryLines(std::string& text, std::span<const Entry> entries) {
    std::size_t width = 0;
    for (const Entry& entry : entries) width = std::max(width, std::strlen(entry.name));
    const std::string column(std::strlen(kIndent) + width + 2, ' ');
    for (const Entry& entry : entries) {
        std::string line = kIndent + std::string(entry.name);
        const std::vector<std::string> words = wordsOf(entry.text);
        if (words.empty()) {
            text += line + "\n";
            continue;
        }
        line.resize(column.size(), ' ');
        wrappedWords(text, line, words, column);
    }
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
    if (help.arguments != nullptr) {
        indentedLines(text, help.arguments);
    } else if (!help.inputs.empty()) {
        entryLines(text, help.inputs);
    } else {
        indentedLines(text, "none");
    }
    if (!help.fields.empty()) {
        heading(text, "Structure fields read, in this order");
        std::size_t width = 0;
        for (const Field& field : help.fields) width = std::max(width, std::strlen(field.name));
        const std::string column(std::strlen(kIndent) + width + 2, ' ');
        for (const Field& field : help.fields) {
            std::string name = field.name;
            name.resize(width + 2, ' ');
            text += kIndent + name + rangeText(field.shape) + "\n";
            if (field.meaning != nullptr) wrappedWords(text, column, wordsOf(field.meaning), column);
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
        const bool described = std::any_of(help.results.begin(), help.results.end(), [](const Entry& entry) {
            return entry.text != nullptr;
        });
        if (described) entryLines(text, help.results);
        else wrappedNames(text, help.results);
    }
    if (!help.outputs.empty()) {
        heading(text, "Results");
        entryLines(text, help.outputs);
    }
    if (help.example != nullptr) {
        heading(text, "Example");
        indentedLines(text, help.example);
    }
    text += "\n";
    return text;
}

}  // namespace kit

// The array rule and optional fields of parameter structures.
#include <vector>

#include "testfront/records.h"

namespace testfront {

// Reads members of a parameter structure's element 0 as 16-bit words, either a whole array or a
// single value. An absent field gives nullopt, which lets the caller tell it from a field holding
// 0. The array form returns the number of words stored and leaves those beyond it unchanged.
std::optional<std::size_t> readFieldArray(const Call& call, const ovaArray* structure, const char* name,
                                          std::span<std::uint16_t> words, ArrayCount count) {
    const ovaArray* field = ovaGetField(structure, 0, name);
    if (field == nullptr) return std::nullopt;
    const std::size_t n = ovaGetNumberOfElements(field);
    if (count == ArrayCount::Exact && n != words.size()) {
        call.raise("%s: '%s' should have %zu values", call.module().product, name, words.size());
    }
    // raise never returns, so past both checks n is at most words.size() and the loops below stay
    // inside the span.
    if (count == ArrayCount::AtMost && n > words.size()) {
        call.raise("%s: '%s' should have at most %zu values", call.module().product, name, words.size());
    }
    // Like single members: numbers, character codes of text, 0 for anything else.
    if (const double* numbers = ovaGetPr(field)) {
        for (std::size_t k = 0; k < n; ++k) words[k] = static_cast<std::uint16_t>(lowBits(numbers[k], 16));
    } else if (ovaIsChar(field)) {
        std::vector<char> text(n + 1);
        if (ovaGetString(field, text.data(), text.size()) == 0) {
            // Going through unsigned char avoids sign extension: byte 0xE9 becomes 233, not 65513.
            for (std::size_t k = 0; k < n; ++k) words[k] = static_cast<unsigned char>(text[k]);
        }
    } else {
        for (std::size_t k = 0; k < n; ++k) words[k] = 0;
    }
    return n;
}

std::optional<std::uint16_t> optionalFieldWord(const Call& call, int position, const char* name) {
    const ovaArray* structure = call.argument(position);
    if (structure == nullptr || !ovaIsStruct(structure) || ovaGetField(structure, 0, name) == nullptr) return std::nullopt;
    return fieldWord(structure, name);
}

}  // namespace testfront

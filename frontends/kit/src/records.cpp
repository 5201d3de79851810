// The array rule and optional fields of parameter structures.
#include <string>
#include <vector>

#include "kit/records.h"

namespace kit {

// Returns the number of elements found, which with AtMost can be below words.size(); words beyond
// it keep what the caller put there. An absent field gives nullopt and leaves all words alone.
std::optional<std::size_t> readFieldArray(const Call& call, const char* command, const ovaArray* structure,
                                          const char* name, std::span<std::uint16_t> words, ArrayCount count) {
    const ovaArray* field = ovaGetField(structure, 0, name);
    if (field == nullptr) return std::nullopt;
    const char* product = call.module().product;
    // A structure has no numbers to pass; zeros in its place would go unnoticed.
    if (!ovaIsNumeric(field) && !ovaIsChar(field)) {
        raise("%s '%s': field '%s' should hold numbers or text", product, command, name);
    }
    const std::size_t n = ovaGetNumberOfElements(field);
    // The count is checked before anything is written, because the loops below store to words[k]
    // for every k below n.
    if (count == ArrayCount::Exact && n != words.size()) {
        raise("%s: '%s' should have %zu values", product, name, words.size());
    }
    if (count == ArrayCount::AtMost && n > words.size()) {
        raise("%s: '%s' should have at most %zu values", product, name, words.size());
    }
    // Like single members: numbers with their warnings, character codes of text.
    if (const double* numbers = ovaGetPr(field)) {
        for (std::size_t k = 0; k < n; ++k) {
            // Elements are counted from 1 in messages: k = 2 is labelled as element 3.
            const std::string label = "'" + std::string(name) + "' element " + std::to_string(k + 1);
            words[k] = static_cast<std::uint16_t>(checkedNumber(call, command, label, numbers[k], 16));
        }
    } else if (ovaIsChar(field)) {
        // One character more than the text, for the terminator that ovaGetString writes.
        std::vector<char> characters(n + 1);
        if (ovaGetString(field, characters.data(), characters.size()) == 0) {
            // The cast keeps codes above 127 positive: where char is signed, code 200 would
            // otherwise become 65480.
            for (std::size_t k = 0; k < n; ++k) words[k] = static_cast<unsigned char>(characters[k]);
        }
    }
    return n;
}

// A missing argument, one that is not a structure and a missing field all give nullopt, so
// fieldWord is reached only for a field that exists.
std::optional<std::uint16_t> optionalFieldWord(const Call& call, int position, const char* name) {
    const ovaArray* structure = call.argument(position);
    if (structure == nullptr || !ovaIsStruct(structure) || ovaGetField(structure, 0, name) == nullptr) return std::nullopt;
    return fieldWord(structure, name);
}

}  // namespace kit

/*
 * Turns the text of a foreign function declaration into types and a name, and tells which
 * signatures can be called. parseDeclaration splits the text with tokens and walks them once; the
 * caller then asks covered whether the table has a thunk with exactly those types, and thunkName
 * for the symbol to look up. The table is filled from the thunk library's own list at first use.
 * The spellings in typeName serve parsing, thunk names and messages alike, so changing one changes
 * which declarations and symbols match.
 */
#include "foreign_signature.h"

#include <cctype>
#include <type_traits>

#include "dsplink_thunk64.h"
#include "value.h"

namespace orvana::script::foreign {

namespace {

struct Signature {
    const char* name;
    CType result;
    std::vector<CType> params;
};

// Maps a type of the thunk header to its CType at compile time. The assert depends on T, so it
// stops the build just when a type without a branch is used.
template <class T>
constexpr CType typeOf() {
    using namespace dsplink_thunk;
    if constexpr (std::is_void_v<T>) return CType::Void;
    else if constexpr (std::is_same_v<T, voidPtr>) return CType::VoidPtr;
    else if constexpr (std::is_same_v<T, cstring>) return CType::CString;
    else if constexpr (std::is_same_v<T, int32>) return CType::Int32;
    else if constexpr (std::is_same_v<T, uint32>) return CType::UInt32;
    else if constexpr (std::is_same_v<T, uint16>) return CType::UInt16;
    else if constexpr (std::is_same_v<T, bool>) return CType::Bool;
    else static_assert(!sizeof(T), "not a thunk type");
}

template <class... A>
std::vector<CType> typesOf() {
    return {typeOf<A>()...};
}

// The thunk library's own table, so that the host offers exactly what the
// library exports.
const std::vector<Signature>& table() {
    using namespace dsplink_thunk;
// Each entry of thunks.def expands to one Signature with its trailing comma. An entry without
// parameters gives typesOf<>() and so an empty list.
#define DSPLINK_THUNK(name, R, ...) Signature{#name, typeOf<R>(), typesOf<__VA_ARGS__>()},
    static const std::vector<Signature> signatures = {
#include "dsplink_thunk/thunks.def"
    };
#undef DSPLINK_THUNK
    return signatures;
}

// parseDeclaration recognises just the types listed here. kTypeList is separate text for messages
// and has to be kept in step by hand.
constexpr CType kAllTypes[] = {CType::Void,  CType::VoidPtr, CType::CString, CType::Int32,
                               CType::UInt32, CType::UInt16,  CType::Bool};

const char* const kTypeList = "void, voidPtr, cstring, int32, uint32, uint16, bool";

// Names and the punctuation ( ) , ; of a declaration.
std::vector<std::string> tokens(const std::string& text, const std::string& caller) {
    std::vector<std::string> out;
    // No increment here: each branch moves i past what it took, or fails. A '*' is refused, so a
    // pointer is written voidPtr or cstring.
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isspace(c)) {
            ++i;
        } else if (std::isalpha(c) || c == '_') {
            size_t start = i;
            while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_')) ++i;
            out.push_back(text.substr(start, i - start));
        } else if (c == '(' || c == ')' || c == ',' || c == ';') {
            out.emplace_back(1, text[i++]);
        } else {
            failId("orvana:foreign", caller + ": unexpected '" + std::string(1, text[i]) + "' in the declaration '" + text +
                                         "'; write it as 'RESULT NAME(TYPE, ...)' with the types " + kTypeList);
        }
    }
    return out;
}

bool isName(const std::string& t) { return !t.empty() && (std::isalpha(static_cast<unsigned char>(t[0])) || t[0] == '_'); }

}  // namespace

const char* typeName(CType t) {
    switch (t) {
        case CType::Void: return "void";
        case CType::VoidPtr: return "voidPtr";
        case CType::CString: return "cstring";
        case CType::Int32: return "int32";
        case CType::UInt32: return "uint32";
        case CType::UInt16: return "uint16";
        case CType::Bool: return "bool";
    }
    return "?";
}

Declaration parseDeclaration(const std::string& text, const std::string& caller) {
    std::vector<std::string> t = tokens(text, caller);
    size_t at = 0;
    // Must not return: the code after each check reads t[at] on the strength of it.
    auto bad = [&](const std::string& why) {
        failId("orvana:foreign", caller + ": " + why + " in the declaration '" + text +
                                     "'; write it as 'RESULT NAME(TYPE, ...)', e.g. 'uint32 f(voidPtr, int32)'");
    };
    auto type = [&](const std::string& what) {
        if (at >= t.size() || !isName(t[at])) bad("missing the " + what);
        for (CType c : kAllTypes)
            if (t[at] == typeName(c)) {
                ++at;
                return c;
            }
        failId("orvana:foreign", caller + ": unknown type '" + t[at] + "' in the declaration '" + text + "'; the types are " +
                                     kTypeList);
    };
    Declaration d;
    d.result = type("result type");
    if (at >= t.size() || !isName(t[at])) bad("missing the function name");
    d.function = t[at++];
    if (at >= t.size() || t[at] != "(") bad("missing '(' after " + d.function);
    ++at;
    // When "void" is followed by anything but ')', it stays in place and is refused below as a
    // parameter.
    if (at + 1 < t.size() && t[at] == "void" && t[at + 1] == ")") ++at;  // f(void) takes nothing
    while (at < t.size() && t[at] != ")") {
        // In "f(int32,)" the comma is taken and type then finds ')', so a trailing comma is an
        // error.
        if (!d.params.empty()) {
            if (t[at] != ",") bad("expected ',' or ')' after parameter " + std::to_string(d.params.size()));
            ++at;
        }
        CType p = type("type of parameter " + std::to_string(d.params.size() + 1));
        if (p == CType::Void) bad("parameter " + std::to_string(d.params.size() + 1) + " cannot be void");
        d.params.push_back(p);
        if (at < t.size() && isName(t[at])) {  // its name, which a type name cannot be: a comma is missing
            for (CType c : kAllTypes)
                if (t[at] == typeName(c))
                    bad("'" + t[at] + "' after parameter " + std::to_string(d.params.size()) +
                        " is a type, not a name: a ',' is missing");
            ++at;
        }
    }
    if (at >= t.size()) bad("missing ')'");
    ++at;
    if (at < t.size() && t[at] == ";") ++at;
    if (at != t.size()) bad("unexpected '" + t[at] + "' after ')'");
    return d;
}

// uint32 with voidPtr and int32 gives "uint32voidPtrint32Thunk". This has to match the exported
// symbol, as it goes to dlsym unchanged.
std::string thunkName(CType result, const std::vector<CType>& params) {
    std::string name = typeName(result);
    for (CType p : params) name += typeName(p);
    return name + "Thunk";
}

// Types must agree in number and order; no conversion is tried, so int32 does not stand in for
// uint32.
bool covered(CType result, const std::vector<CType>& params) {
    for (const Signature& s : table())
        if (s.result == result && s.params == params) return true;
    return false;
}

std::vector<std::string> coveredSignatures() {
    std::vector<std::string> out;
    for (const Signature& s : table()) {
        // An entry reads like "uint32 (voidPtr, int32)", without a function name, because a thunk
        // is given its target at the call.
        std::string text = std::string(typeName(s.result)) + " (";
        for (size_t i = 0; i < s.params.size(); ++i) text += (i ? ", " : "") + std::string(typeName(s.params[i]));
        out.push_back(text + ")");
    }
    return out;
}

}  // namespace orvana::script::foreign

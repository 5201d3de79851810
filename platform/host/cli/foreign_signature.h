// Declarations of C functions that scripts call, and the call adaptors
// (thunks of libdsplink_thunk64.so) that cover them.
#pragma once

#include <string>
#include <vector>

namespace orvana::script::foreign {

// The types a thunk can pass or return, by their names in declarations.
enum class CType { Void, VoidPtr, CString, Int32, UInt32, UInt16, Bool };

const char* typeName(CType t);

// "uint32 dsplink_read_word(voidPtr dsp, int32 address)": result type,
// function name, parameter types (parameter names are optional and dropped).
struct Declaration {
    CType result = CType::Void;
    std::string function;
    std::vector<CType> params;
};

// Reads one declaration; throws ScriptError naming `caller` and the fault.
Declaration parseDeclaration(const std::string& text, const std::string& caller);

// The thunk's export name for a signature: result, parameters, "Thunk".
std::string thunkName(CType result, const std::vector<CType>& params);

// True when a thunk of the table has this signature.
bool covered(CType result, const std::vector<CType>& params);

// Every covered signature as "result (param, param)", in table order.
std::vector<std::string> coveredSignatures();

}  // namespace orvana::script::foreign

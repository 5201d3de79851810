// The foreign-call built-ins: libraries opened by path, functions declared
// with a signature that a thunk covers, arguments laid out in the thunk's
// block (one 8-octet slot each, value at the start) and results converted.
#include "foreign_calls.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <regex>

#include "builtin_support.h"
#include "foreign_signature.h"

namespace orvana::script {

using namespace builtin;
using foreign::CType;

namespace {

const char* const kThunkLibrary = "libdsplink_thunk64.so";
// Largest address a double holds exactly.
constexpr double kMaxPointer = 9007199254740992.0;  // 2^53

// Callers rely on this not returning: find, for one, uses its iterator right after the check.
[[noreturn]] void refuse(const std::string& message) { failId("orvana:foreign", message); }

// unique_ptr runs its deleter just for a non-null handle, so a failed dlopen leaves nothing to
// close.
struct Dlclose {
    void operator()(void* handle) const { dlclose(handle); }
};
using LibraryHandle = std::unique_ptr<void, Dlclose>;

// dlerror gives its text once and then clears it, so this is called once for each failure. The
// code below also clears any older text before dlopen or dlsym, so that the reason shown belongs
// to that call.
std::string dlText() {
    const char* e = dlerror();
    return e ? e : "unknown reason";
}

// A bare library file name as found in the toolkit's lib folder (lib/
// beside the program's bin/ or tests/ folder), else unchanged for the
// system's loader to search.  The folder is named explicitly because the
// loader's own search from here depends on who intercepts dlopen.
std::string toolkitLibrary(const std::string& file) {
    namespace fs = std::filesystem;
    if (file.find('/') != std::string::npos) return file;
    std::error_code ec;
    // For /opt/kit/bin/orvana the two parent_path calls leave /opt/kit, so libx.so is tried as
    // /opt/kit/lib/libx.so. The error_code forms report failure without throwing, and the plain
    // name is used instead.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return file;
    fs::path candidate = exe.parent_path().parent_path() / "lib" / file;
    return fs::exists(candidate, ec) ? candidate.string() : file;
}

// One declared function: the address to call and the thunk that makes the call. Both are plain
// pointers into loaded libraries and become invalid when those are closed.
struct ForeignFunction {
    foreign::Declaration declaration;
    void* target = nullptr;
    void* thunk = nullptr;
};

// An open library with its declared functions, kept together so that erasing the entry closes the
// handle and drops the target pointers with it. file is the resolved path, by which loadlib tells
// a repeated load from a name clash.
struct Library {
    std::string file;
    LibraryHandle handle;
    std::map<std::string, ForeignFunction> functions;
};

// The libraries one interpreter has opened, by the name scripts use.
struct ForeignLibraries {
    std::map<std::string, Library> libraries;
    LibraryHandle thunks;

    Library& find(const std::string& caller, const std::string& name) {
        auto it = libraries.find(name);
        if (it == libraries.end()) refuse(caller + ": no library '" + name + "' is loaded; load it with loadlib(FILE)");
        return it->second;
    }

    // The thunk library is opened at the first request and kept. If opening fails, thunks stays
    // empty and the next request tries again.
    void* thunk(const std::string& caller, const std::string& name) {
        if (!thunks) {
            dlerror();
            thunks.reset(dlopen(toolkitLibrary(kThunkLibrary).c_str(), RTLD_NOW | RTLD_LOCAL));
            if (!thunks)
                refuse(caller + ": cannot load the call adaptors " + kThunkLibrary + " (" + dlText() +
                       "); it is built into lib/ beside bin/orvana");
        }
        dlerror();
        void* f = dlsym(thunks.get(), name.c_str());
        if (!f) refuse(caller + ": " + kThunkLibrary + " has no thunk " + name + " (" + dlText() + ")");
        return f;
    }
};

// "libdsplink.so" -> "dsplink", "libc.so.6" -> "c".
std::string defaultName(const std::string& file) {
    // The result may still be unusable as a name: "libm-2.so" gives "m-2", which loadlib refuses
    // through isIdentifier, asking for an explicit name.
    std::string base = std::filesystem::path(file).filename().string();
    if (base.rfind("lib", 0) == 0) base = base.substr(3);
    if (size_t so = base.find(".so"); so != std::string::npos) base = base.substr(0, so);
    return base;
}

bool isIdentifier(const std::string& s) {
    static const std::regex id("[A-Za-z][A-Za-z0-9_]*");
    return std::regex_match(s, id);
}

// Built from the parsed form, so parameter names and the script's own spacing are gone: "uint32
// f(voidPtr p,int32 n);" reads "uint32 f(voidPtr, int32)".
std::string declarationText(const foreign::Declaration& d) {
    std::string text = std::string(foreign::typeName(d.result)) + " " + d.function + "(";
    for (size_t i = 0; i < d.params.size(); ++i) text += (i ? ", " : "") + std::string(foreign::typeName(d.params[i]));
    return text + ")";
}

// One argument into its slot; texts stay alive in `texts` for the call.
void putArgument(std::uint64_t& slot, CType type, const Value& v, const std::string& where, std::vector<std::string>& texts) {
    // Returns the number once it is known to be whole and within [lo, hi], so the integer casts
    // below lose nothing. The range test is negated as a whole so that NaN, for which both
    // comparisons are false, is refused as well.
    auto whole = [&](double lo, double hi, const char* range) {
        if (v.isChar() || v.isStruct() || !v.isScalar()) refuse(where + " must be a number from " + range + ", not " + v.describe());
        double x = v.data[0];
        if (!(x >= lo && x <= hi) || x != std::floor(x))
            refuse(where + " must be a whole number from " + range + ", not " + formatNumber(x));
        return x;
    };
    if (v.isComplex()) refuse(where + " cannot be complex; pass real(z), imag(z) or abs(z)");
    // Copies the value's own bytes to the start of the slot; a uint16 fills 2 of the 8. The others
    // keep the zeros calllib put there.
    auto store = [&slot](auto value) { std::memcpy(&slot, &value, sizeof value); };
    bool none = v.kind == Kind::Double && v.empty();  // [] passes a null pointer
    switch (type) {
        case CType::VoidPtr:
            if (none) store(static_cast<void*>(nullptr));
            else store(static_cast<std::uintptr_t>(whole(0, kMaxPointer, "0 to 2^53 (an address a function returned)")));
            break;
        case CType::CString:
            if (none) {
                store(static_cast<const char*>(nullptr));
                break;
            }
            if (!v.isChar() || v.rows > 1) refuse(where + " must be text (a character row) or [] for none, not " + v.describe());
            // The slot gets a pointer into the string held by texts, not into a temporary. Text
            // with an inner NUL is refused because C would stop reading there.
            texts.push_back(v.str());
            if (texts.back().find('\0') != std::string::npos) refuse(where + " must be text without NUL characters");
            store(texts.back().c_str());
            break;
        case CType::Int32: store(static_cast<std::int32_t>(whole(-2147483648.0, 2147483647.0, "-2147483648 to 2147483647"))); break;
        case CType::UInt32: store(static_cast<std::uint32_t>(whole(0, 4294967295.0, "0 to 4294967295"))); break;
        case CType::UInt16: store(static_cast<std::uint16_t>(whole(0, 65535, "0 to 65535"))); break;
        case CType::Bool:
            if (v.isChar() || v.isStruct() || !v.isScalar()) refuse(where + " must be true, false, 0 or 1, not " + v.describe());
            if (v.data[0] != 0 && v.data[0] != 1) refuse(where + " must be true, false, 0 or 1, not " + formatNumber(v.data[0]));
            store(static_cast<unsigned char>(v.data[0] != 0));
            break;
        case CType::Void: refuse(where + " cannot be void");
    }
}

// R has to be the thunk's true return type, as the cast is unchecked. libdeclare sees to this by
// looking the thunk up under a name made from the declared result. The last argument is the block
// size in octets: 24 for three parameters, 0 for none.
template <class R>
R callThunk(const ForeignFunction& f, const std::vector<std::uint64_t>& block) {
    auto thunk = reinterpret_cast<R (*)(void*, const void*, std::int32_t)>(f.thunk);
    return thunk(f.target, block.data(), static_cast<std::int32_t>(block.size() * sizeof(std::uint64_t)));
}

std::vector<Value> call(const ForeignFunction& f, const std::vector<std::uint64_t>& block, int nargout) {
    const std::string& name = f.declaration.function;
    switch (f.declaration.result) {
        case CType::Void:
            // Refused before the call, so the function does not run when a result it cannot give
            // is asked for.
            if (nargout > 0) refuse("calllib: " + name + " returns nothing (it was declared void)");
            callThunk<void>(f, block);
            return {};
        case CType::VoidPtr: {
            auto address = reinterpret_cast<std::uintptr_t>(callThunk<void*>(f, block));
            if (static_cast<double>(address) > kMaxPointer)
                refuse("calllib: " + name + " returned the address " + std::to_string(address) +
                       ", larger than 2^53, which a script number cannot hold exactly");
            return {Value::scalar(static_cast<double>(address))};
        }
        case CType::CString: {
            const char* text = callThunk<const char*>(f, block);
            return {text ? Value::text(text) : Value::matrix(0, 0)};  // NULL gives []
        }
        case CType::Int32: return {Value::scalar(callThunk<std::int32_t>(f, block))};
        case CType::UInt32: return {Value::scalar(callThunk<std::uint32_t>(f, block))};
        case CType::UInt16: return {Value::scalar(callThunk<std::uint16_t>(f, block))};
        case CType::Bool: return {Value::boolean(callThunk<bool>(f, block))};
    }
    return {};
}

}  // namespace

// The built-ins that work on libraries share one state through the captured shared_ptr, so it
// lives as long as one of them does. A script's order is loadlib, libdeclare, calllib; each step
// looks up what the one before stored.
void registerForeignCalls(std::map<std::string, Builtin>& t) {
    auto state = std::make_shared<ForeignLibraries>();

    t["loadlib"] = [state](Interpreter& in, Args& a, int) {
        arity("loadlib", a, 1, 2);
        std::string file = toText(a[0], "the library file given to loadlib");
        std::string name = a.size() > 1 ? toText(a[1], "the name given to loadlib") : defaultName(file);
        if (!isIdentifier(name))
            refuse("loadlib: '" + name + "' is not a usable library name (a letter, then letters, digits or _); give one: loadlib(FILE, NAME)");
        // A path is relative to the running script's folder, like addpath;
        // a bare file name is looked for in the toolkit's lib folder first.
        std::string path = toolkitLibrary(file);
        // With the script in /work/demo, "../libx.so" becomes /work/libx.so. dlopen by itself
        // would take a relative path from the process's working directory.
        if (file.find('/') != std::string::npos && std::filesystem::path(file).is_relative() && !in.currentFolder().empty())
            path = (std::filesystem::path(in.currentFolder()) / file).lexically_normal().string();
        // Loading the same path under the same name again changes nothing, and its declarations
        // stay. Another path is refused, since replacing the entry would close a library whose
        // functions may be declared.
        if (auto it = state->libraries.find(name); it != state->libraries.end()) {
            if (it->second.file == path) return one(Value::text(name));
            refuse("loadlib: the name '" + name + "' is taken by '" + it->second.file + "'; unloadlib('" + name +
                   "') first or give another name: loadlib(FILE, NAME)");
        }
        dlerror();
        LibraryHandle handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
        if (!handle) refuse("loadlib: cannot load '" + path + "': " + dlText());
        state->libraries[name] = Library{path, std::move(handle), {}};
        return one(Value::text(name));
    };

    t["libdeclare"] = [state](Interpreter&, Args& a, int) {
        arity("libdeclare", a, 2, 2);
        Library& lib = state->find("libdeclare", toText(a[0], "the library name given to libdeclare"));
        std::string text = toText(a[1], "the declaration given to libdeclare");
        foreign::Declaration d = foreign::parseDeclaration(text, "libdeclare");
        // Checked before the symbol lookups so that an uncovered signature is reported as such and
        // not as a missing symbol.
        if (!foreign::covered(d.result, d.params))
            refuse("libdeclare: no call adaptor covers '" + declarationText(d) + "' (there is no " +
                   foreign::thunkName(d.result, d.params) + "); libthunks() lists the signatures that can be called");
        dlerror();
        void* target = dlsym(lib.handle.get(), d.function.c_str());
        if (!target) refuse("libdeclare: '" + lib.file + "' has no function '" + d.function + "' (" + dlText() + ")");
        void* thunk = state->thunk("libdeclare", foreign::thunkName(d.result, d.params));
        // Stored after both lookups succeeded, so a failed declaration leaves an earlier one for
        // the same function in place; a successful one replaces it.
        lib.functions[d.function] = ForeignFunction{d, target, thunk};
        return Results{};
    };

    t["calllib"] = [state](Interpreter&, Args& a, int nargout) {
        // The upper limit is open because the true count comes from the declaration and is checked
        // below. The lower limit of 2 keeps a.size() - 2 from wrapping round.
        arity("calllib", a, 2, SIZE_MAX);
        std::string libName = toText(a[0], "the library name given to calllib");
        Library& lib = state->find("calllib", libName);
        std::string name = toText(a[1], "the function name given to calllib");
        auto it = lib.functions.find(name);
        if (it == lib.functions.end())
            refuse("calllib: '" + name + "' of library '" + libName + "' is not declared; declare it first: libdeclare('" +
                   libName + "', 'RESULT " + name + "(TYPE, ...)')");
        const ForeignFunction& f = it->second;
        const std::vector<CType>& params = f.declaration.params;
        if (a.size() - 2 != params.size())
            refuse("calllib: " + declarationText(f.declaration) + " takes " + std::to_string(params.size()) +
                   " arguments, not " + std::to_string(a.size() - 2));
        std::vector<std::uint64_t> block(params.size(), 0);
        std::vector<std::string> texts;
        texts.reserve(params.size());  // c_str() pointers must not move
        for (size_t k = 0; k < params.size(); ++k)
            putArgument(block[k], params[k], a[k + 2],
                        "calllib: argument " + std::to_string(k + 1) + " of " + name + " (" + foreign::typeName(params[k]) + ")",
                        texts);
        // block and texts live until the call returns and no longer, so a C function must not keep
        // a text pointer it was given.
        return call(f, block, nargout);
    };

    t["unloadlib"] = [state](Interpreter&, Args& a, int) {
        arity("unloadlib", a, 1, 1);
        std::string name = toText(a[0], "the library name given to unloadlib");
        // Called for its refusal of an unknown name; erase alone would silently do nothing.
        state->find("unloadlib", name);
        state->libraries.erase(name);
        return Results{};
    };

    t["libthunks"] = [](Interpreter&, Args& a, int) {
        arity("libthunks", a, 0, 0);
        return one(charMatrix(foreign::coveredSignatures()));
    };
}

}  // namespace orvana::script

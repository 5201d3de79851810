/*
 * Lets scripts call extension modules through the host's C interface. A call converts each script
 * value to a host array, runs the module, then converts its results back and frees the arrays on
 * both sides. Conversion failures and module errors both surface as script errors. What modules
 * print comes back through a callback registered for the lifetime of the HostModules object, which
 * sends it to the console or into a capture buffer.
 */
#include "module_bridge.h"

#include <filesystem>
#include <memory>
#include <regex>

#include "orvana/host.h"

namespace orvana::script {

namespace {

// Gives host arrays an owner, so they are freed also when a conversion throws halfway.
struct ArrayDeleter {
    void operator()(ovaArray* a) const { ovaDestroyArray(a); }
};
using ArrayPtr = std::unique_ptr<ovaArray, ArrayDeleter>;

}  // namespace

// The caller owns the returned array. Structs are converted recursively, element by element and
// field by field.
ovaArray* toArray(const Value& v) {
    switch (v.kind) {
    case Kind::Char: {
        if (v.rows > 1) fail("a module cannot take a " + v.describe() + " array; pass one row of text");
        std::string s = v.str();
        // The host function takes a C string, which would end at the first NUL and silently lose
        // the rest.
        if (s.find('\0') != std::string::npos) fail("text passed to a module must not contain a NUL character");
        return ovaCreateString(s.c_str());
    }
    case Kind::Struct: {
        // These pointers refer to the strings in v.fields, so v must stay unchanged until the
        // struct array has been created.
        std::vector<const char*> names;
        for (const std::string& f : v.fields) names.push_back(f.c_str());
        size_t dims[2] = {v.rows, v.cols};
        ArrayPtr s(ovaCreateStructArray(2, dims, static_cast<int>(names.size()), names.data()));
        if (!s) fail("the host could not create a " + v.describe() + " array");
        for (size_t e = 0; e < v.numel(); ++e)
            for (size_t f = 0; f < v.fields.size(); ++f) {
                ArrayPtr item(toArray(v.item(e, f)));
                // release hands the item over to the struct. Until s is released at the end, a
                // failure in a later field still frees all that was built.
                ovaSetField(s.get(), e, v.fields[f].c_str(), item.release());
            }
        return s.release();
    }
    case Kind::Double: break;
    }
    if (v.isComplex()) fail("a module cannot take complex values (" + v.describe() + "); pass real() and imag() separately");
    ArrayPtr m(ovaCreateDoubleMatrix(v.rows, v.cols, ovaREAL));
    if (!m) fail("the host could not create a " + v.describe() + " array");
    if (double* pr = ovaGetPr(m.get()))
        std::copy(v.data.begin(), v.data.end(), pr);
    return m.release();
}

// Reads the array without taking ownership. A null array, such as a struct field the module never
// set, becomes a default Value.
Value fromArray(const ovaArray* a) {
    if (!a) return Value{};
    size_t m = ovaGetM(a), n = ovaGetN(a);
    switch (ovaGetClassID(a)) {
    case ovaCHAR_CLASS: {
        // One more than the character count, for the terminating NUL.
        std::vector<char> buf(m * n + 1);
        if (ovaGetString(a, buf.data(), buf.size()) != 0) fail("a module returned text that cannot be read");
        Value v;
        v.kind = Kind::Char;
        v.rows = m;
        v.cols = n;
        // Going through unsigned char keeps bytes above 127 positive, for example 200 instead of
        // -56.
        for (size_t i = 0; i < m * n; ++i) v.data.push_back(static_cast<unsigned char>(buf[i]));
        return v;
    }
    case ovaSTRUCT_CLASS: {
        std::vector<std::string> names;
        int nf = ovaGetNumberOfFields(a);
        for (int k = 0; k < nf; ++k) names.emplace_back(ovaGetFieldNameByNumber(a, k));
        Value s = Value::emptyStruct(m, n, names);
        for (size_t e = 0; e < m * n; ++e)
            for (int k = 0; k < nf; ++k) s.item(e, static_cast<size_t>(k)) = fromArray(ovaGetFieldByNumber(a, e, k));
        return s;
    }
    case ovaDOUBLE_CLASS: {
        Value v = Value::matrix(m, n);
        if (const double* pr = ovaGetPr(a)) std::copy(pr, pr + m * n, v.data.begin());
        return v;
    }
    default:
        fail("a module returned a value of class " + std::to_string(ovaGetClassID(a)) + ", which scripts cannot hold");
    }
}

HostModules::HostModules(std::vector<std::string> dirs, std::ostream& out, std::ostream& err)
    : dirs_(std::move(dirs)), out_(out), err_(err) {
    std::string joined;
    for (const std::string& d : dirs_) joined += (joined.empty() ? "" : ":") + d;
    orvana_set_module_path(joined.c_str());
    // The callback gets this object's address, so the object must stay in place until the
    // destructor clears the sink.
    orvana_set_print_sink(&HostModules::print, this);
}

HostModules::~HostModules() {
    // Modules are unloaded while the sink is still set, so text they print on the way out still
    // reaches a live object.
    orvana_unload_all();
    orvana_set_print_sink(nullptr, nullptr);
}

// Static because the host takes a plain function pointer; the object comes back through ctx. Text
// starting with "Warning: " goes to the error stream even while output is being captured.
void HostModules::print(const char* text, void* ctx) {
    auto* self = static_cast<HostModules*>(ctx);
    const std::string s = text ? text : "";
    const bool warning = s.rfind("Warning: ", 0) == 0;
    if (!warning && self->capture_ != nullptr) {
        self->capture_->append(s);
        return;
    }
    std::ostream& to = warning ? self->err_ : self->out_;
    to << s;
    to.flush();
}

bool HostModules::has(const std::string& name) {
    // The name becomes part of a path, so only plain identifiers pass; "../x" is refused before
    // any folder is looked at.
    static const std::regex valid("[A-Za-z_][A-Za-z0-9_]*");
    if (!std::regex_match(name, valid)) return false;
    for (const std::string& d : dirs_) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(std::filesystem::path(d) / (name + ".so"), ec)) return true;
    }
    return false;
}

std::vector<Value> HostModules::callCapturing(const std::string& name, int nargout, const std::vector<Value>& args,
                                              std::string& console) {
    capture_ = &console;
    // Restores the console also when the module raises an error.
    struct Restore {
        // Refers to the capture_ member itself, so the destructor clears the member and not a
        // copy.
        std::string*& slot;
        ~Restore() { slot = nullptr; }
    } restore{capture_};
    return call(name, nargout, args);
}

std::vector<Value> HostModules::call(const std::string& name, int nargout, const std::vector<Value>& args) {
    // owned keeps the arguments alive during the call, while prhs lends the module bare pointers
    // to them.
    std::vector<ArrayPtr> owned;
    std::vector<ovaArray*> prhs;
    for (const Value& v : args) {
        owned.emplace_back(toArray(v));
        prhs.push_back(owned.back().get());
    }
    // There is at least one slot, so a module called with nargout 0 can still hand back a value.
    std::vector<ovaArray*> plhs(static_cast<size_t>(std::max(nargout, 1)), nullptr);
    out_.flush();
    int rc = orvana_call(name.c_str(), nargout, plhs.data(), static_cast<int>(prhs.size()), prhs.data());
    std::vector<ArrayPtr> results;
    // Results are taken into ownership before the return code is looked at, so those set by a
    // module that then failed are freed too.
    for (ovaArray* a : plhs) results.emplace_back(a);
    if (rc != 0) {
        std::string text = orvana_last_error_message();
        if (text.empty()) text = "module '" + name + "' failed";
        failId(orvana_last_error_id(), text);
    }
    std::vector<Value> values;
    for (size_t k = 0; k < results.size(); ++k) {
        if (!results[k]) {
            // With nargout 2 and only the first slot filled, this reports result 2 as missing.
            // With nargout 0 an empty first slot is fine and the list comes back empty.
            if (static_cast<int>(k) < nargout) fail("module '" + name + "' did not set result " + std::to_string(k + 1));
            break;
        }
        values.push_back(fromArray(results[k].get()));
    }
    return values;
}

}  // namespace orvana::script

// orxkitprobe: a module built on the kit with a stand-in library, so the
// kit's dispatch, help and status rules are tested without a DUT.
//
//   plain(status [, error text])   library call without a value; status in slot 0
//   value(status [, error text])   value 42 in slot 0, status in slot 1
//   convert(structure)             structure {word, long} from field x
//   connect(path [, transport])    structure {path, transport} as read
//   version_txt(packed)            text of a packed version
//   record(structure)              {word, exact, upto} as a record holds them
//   hidden                         accepted, not listed by help
//   help, info, get_last_error     the kit's general rows
#include <string>

#include "kit/arguments.h"
#include "kit/library_commands.h"
#include "kit/module.h"
#include "kit/records.h"

namespace {

std::string lastError = "No error";

const char* probeLastError() { return lastError.c_str(); }

int libraryCall(const kit::Call& call) {
    const int status = static_cast<int>(ovaGetScalar(call.argument(2)));
    if (std::optional<std::string> text = kit::readText(call.argument(3))) lastError = *text;
    return status;
}

void plain(kit::Call& call) { call.reportStatus(libraryCall(call), 0); }

void value(kit::Call& call) {
    const int status = libraryCall(call);
    call.setResult(0, ovaCreateDoubleScalar(42));
    call.reportStatus(status, 1);
}

void convert(kit::Call& call) {
    const ovaArray* parameters = kit::structureArgument(call, "convert");
    static constexpr const char* kFields[] = {"word", "long"};
    ovaArray* result = kit::createResultStructure(call, kFields);
    kit::setNumberField(result, "word", kit::fieldWord(parameters, "x"));
    kit::setNumberField(result, "long", kit::fieldLong(parameters, "x"));
}

void connect(kit::Call& call) {
    const kit::ConnectArguments arguments = kit::readConnectArguments(call);
    static constexpr const char* kFields[] = {"path", "transport"};
    ovaArray* result = kit::createResultStructure(call, kFields);
    ovaSetField(result, 0, "path", ovaCreateString(arguments.firmwarePath.c_str()));
    if (arguments.transport) ovaSetField(result, 0, "transport", ovaCreateString(arguments.transport->c_str()));
}

void versionText(kit::Call& call) {
    const auto packed = static_cast<std::uint32_t>(ovaGetScalar(call.argument(2)));
    call.setResult(0, ovaCreateString(kit::packedVersionText(packed).c_str()));
}

// record(structure): a record with a number, exact and bounded arrays
// (arrays start as 7s so that an absent field shows as untouched), returned
// as {word, exact, upto}.
struct ProbeRecord {
    std::uint16_t word;
    std::uint16_t exact[3];
    std::uint16_t upto[4];
    std::uint32_t wide;  // read, not returned: shows a 32-bit field in the help
};

constexpr kit::Member<ProbeRecord> kProbeRecord[] = {
    kit::member<&ProbeRecord::word>("word"),
    kit::member<&ProbeRecord::exact>("exact"),
    kit::memberUpTo<&ProbeRecord::upto>("upto"),
    kit::member<&ProbeRecord::wide>("wide"),
};
constexpr auto kProbeRecordFields = kit::helpFields(kProbeRecord);

template <std::size_t N>
ovaArray* row(const std::uint16_t (&words)[N]) {
    ovaArray* a = ovaCreateDoubleMatrix(1, N, 0);
    for (std::size_t k = 0; k < N; ++k) ovaGetPr(a)[k] = words[k];
    return a;
}

void record(kit::Call& call) {
    const ovaArray* parameters = kit::structureArgument(call, "record");
    ProbeRecord r{0, {7, 7, 7}, {7, 7, 7, 7}, 0};
    kit::fillRecord(call, "record", parameters, kProbeRecord, r);
    static constexpr const char* kFields[] = {"word", "exact", "upto"};
    ovaArray* result = kit::createResultStructure(call, kFields);
    kit::setNumberField(result, "word", r.word);
    ovaSetField(result, 0, "exact", row(r.exact));
    ovaSetField(result, 0, "upto", row(r.upto));
}

void hidden(kit::Call& call) { call.setResult(0, ovaCreateString("hidden ran")); }

constexpr kit::Command kCalls[] = {
    {"plain", "a call without a value", plain},
    {"value", "a call with a value", value},
    {"convert", "converts field x", convert},
    {"connect", "reads connect arguments", connect},
    {"version_txt", "formats a packed version", versionText},
};
constexpr kit::Command kUnlisted[] = {
    {"hidden", nullptr, hidden},
    {"record", nullptr, record,
     {.usage = "r = orxkitprobe('record', params)",
      .arguments = "params  structure with the fields below",
      .fields = kProbeRecordFields,
      .example = "r = orxkitprobe('record', struct('word', 1))"}},
};
constexpr kit::HelpText kHelpTexts[] = {{"help topic", "record"}};
constexpr kit::CommandGroup kGroups[] = {
    {"General commands", kit::kGeneralCommands},
    {"Calls", kCalls},
    {nullptr, kUnlisted},
};
const kit::Module kModule = {
    .product = "Probe",
    .moduleName = "orxkitprobe",
    .prefix = "probe_",
    .infoLine = "Probe for Orvana, v1.2.3.4\n",
    .lastErrorText = probeLastError,
    .groups = kGroups,
    .helpTexts = kHelpTexts,
    .maxResults = 2,
};

}  // namespace

extern "C" ORVANA_API void orxFunction(int nlhs, ovaArray* plhs[], int nrhs, const ovaArray* prhs[]) {
    kit::dispatch(kModule, nlhs, plhs, nrhs, prhs);
}

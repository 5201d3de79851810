// orxframeprobe: a module built on the frame with a stand-in library, so the
// frame's dispatch, help and status rules are tested without a DUT.
//
//   plain(status [, error text])   library call without a value; status in slot 0
//   value(status [, error text])   value 42 in slot 0, status in slot 1
//   convert(structure)             structure {word, long} from field x
//   connect(path [, transport])    structure {path, transport} as read
//   version_txt(packed)            text of a packed version
//   record(structure)              {word, exact, upto} as a record holds them
//   hidden                         accepted, not listed by help
#include <string>

#include "testfront/arguments.h"
#include "testfront/frame.h"
#include "testfront/records.h"

namespace {

std::string lastError = "No error";

const char* probeLastError() { return lastError.c_str(); }

int libraryCall(const testfront::Call& call) {
    const int status = static_cast<int>(ovaGetScalar(call.argument(2)));
    if (std::optional<std::string> text = testfront::readText(call.argument(3))) lastError = *text;
    return status;
}

void plain(testfront::Call& call) { call.reportStatus(libraryCall(call), 0); }

void value(testfront::Call& call) {
    const int status = libraryCall(call);
    call.setResult(0, ovaCreateDoubleScalar(42));
    call.reportStatus(status, 1);
}

void convert(testfront::Call& call) {
    const ovaArray* parameters = testfront::structureArgument(call, "convert");
    static constexpr const char* kFields[] = {"word", "long"};
    ovaArray* result = testfront::createResultStructure(call, kFields);
    testfront::setNumberField(result, "word", testfront::fieldWord(parameters, "x"));
    testfront::setNumberField(result, "long", testfront::fieldLong(parameters, "x"));
}

void connect(testfront::Call& call) {
    const testfront::ConnectArguments arguments = testfront::readConnectArguments(call);
    static constexpr const char* kFields[] = {"path", "transport"};
    ovaArray* result = testfront::createResultStructure(call, kFields);
    ovaSetField(result, 0, "path", ovaCreateString(arguments.firmwarePath.c_str()));
    if (arguments.transport) ovaSetField(result, 0, "transport", ovaCreateString(arguments.transport->c_str()));
}

void versionText(testfront::Call& call) {
    const auto packed = static_cast<std::uint32_t>(ovaGetScalar(call.argument(2)));
    call.setResult(0, ovaCreateString(testfront::packedVersionText(packed).c_str()));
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

constexpr testfront::Member<ProbeRecord> kProbeRecord[] = {
    testfront::member<&ProbeRecord::word>("word"),
    testfront::member<&ProbeRecord::exact>("exact"),
    testfront::memberUpTo<&ProbeRecord::upto>("upto"),
    testfront::member<&ProbeRecord::wide>("wide"),
};
constexpr auto kProbeRecordFields = testfront::helpFields(kProbeRecord);

template <std::size_t N>
ovaArray* row(const std::uint16_t (&words)[N]) {
    ovaArray* a = ovaCreateDoubleMatrix(1, N, 0);
    for (std::size_t k = 0; k < N; ++k) ovaGetPr(a)[k] = words[k];
    return a;
}

void record(testfront::Call& call) {
    const ovaArray* parameters = testfront::structureArgument(call, "record");
    ProbeRecord r{0, {7, 7, 7}, {7, 7, 7, 7}, 0};
    testfront::fillRecord(call, "record", parameters, kProbeRecord, r);
    static constexpr const char* kFields[] = {"word", "exact", "upto"};
    ovaArray* result = testfront::createResultStructure(call, kFields);
    testfront::setNumberField(result, "word", r.word);
    ovaSetField(result, 0, "exact", row(r.exact));
    ovaSetField(result, 0, "upto", row(r.upto));
}

void hidden(testfront::Call& call) { call.setResult(0, ovaCreateString("hidden ran")); }

constexpr testfront::Command kGeneral[] = {
    {"help", "instructions on how to use Probe for Orvana", testfront::helpCommand},
    {"info", "outputs information about orxframeprobe.dll", testfront::infoCommand},
};
constexpr testfront::Command kCalls[] = {
    {"plain", "a call without a value", plain},
    {"value", "a call with a value", value},
    {"convert", "converts field x", convert},
    {"connect", "reads connect arguments", connect},
    {"version_txt", "formats a packed version", versionText},
};
constexpr testfront::Command kUnlisted[] = {
    {"hidden", nullptr, hidden},
    {"record", nullptr, record,
     {.usage = "r = orxframeprobe('record', params)",
      .arguments = "params  structure with the fields below",
      .fields = kProbeRecordFields,
      .example = "r = orxframeprobe('record', struct('word', 1))"}},
};
constexpr testfront::CommandGroup kGroups[] = {
    {"General commands", kGeneral},
    {"Calls", kCalls},
    {nullptr, kUnlisted},
};
const testfront::ModuleInfo kModule = {
    "Probe", "orxframeprobe", "probe_", "Probe for Orvana, v1.2.3.4\n", probeLastError, kGroups,
};

}  // namespace

extern "C" ORVANA_API void orxFunction(int nlhs, ovaArray* plhs[], int nrhs, const ovaArray* prhs[]) {
    testfront::dispatch(kModule, nlhs, plhs, nrhs, prhs);
}

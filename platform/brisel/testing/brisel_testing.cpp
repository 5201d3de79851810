// The test seam (brisel_testing.h).
#include "brisel_testing.h"

#include <cstring>

#include "library.h"
#include "quellink_testing.h"
#include "vdut/dut.h"
#include "vdut/power_on.h"

using brisel::library;

extern "C" {

int brisel_testing_last_record(const char* name, void* record, std::size_t size) {
    if (name == nullptr || record == nullptr) return -1;
    const auto& records = library().seams().lastRecords;
    const auto found = records.find(name);
    if (found == records.end()) return 1;
    if (found->second.size() != size) return -1;
    std::memcpy(record, found->second.data(), size);
    return 0;
}

void brisel_testing_reset(void) { library().resetForTest(); }

void brisel_testing_fail_next(const char* name, int status, const char* text) {
    library().seams().failNext[name] = {status, text != nullptr ? text : ""};
}

void brisel_testing_set_version(const brisel_version* version) { library().setVersion(*version); }

void brisel_testing_set_debug_reply_count(int count) {
    auto& forced = library().seams().debugReplyCount;
    if (count < 0) {
        forced.reset();
    } else {
        forced = static_cast<uint16_t>(count);
    }
}

}  // extern "C"

void brisel::testing::resetProcess() {
    brisel_testing_reset();
    quellink::testing::resetForTest();
    vdut::dut().resetForTest();
    vdut::powerOn(vdut::dut());
}

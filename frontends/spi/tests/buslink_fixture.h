// orxbuslink called as a script calls it, on a fresh transport and virtual
// DUT for every test (the module is unloaded too, so its verbose flag is off).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kit_testing/module_call.h"
#include "quellink.h"
#include "quellink_testing.h"
#include "vdut/dut.h"

namespace orxbuslink_test {

using namespace kit::testing;
using Outcome = CallOutcome;

// A structure field holding text.
inline FieldValue textField(const char* text) { return FieldValue::ofText(text); }

inline const double kNaN = std::numeric_limits<double>::quiet_NaN();

inline Outcome buslink(int nlhs, const std::vector<Value>& arguments) {
    return callModule("orxbuslink", nlhs, arguments);
}

inline std::string text(const ovaArray* a) { return textOf(a).value_or("(not text)"); }

// Every test starts from a freshly loaded module, a closed transport and a
// power-on virtual DUT.
class Buslink : public ::testing::Test {
protected:
    void SetUp() override { resetAll(); }
    void TearDown() override { resetAll(); }

    static void resetAll() {
        orvana_unload_all();
        quellink::testing::resetForTest();
        vdut::dut().resetForTest();
    }
};

}  // namespace orxbuslink_test

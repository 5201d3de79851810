// A fresh virtual DUT and a transport opened on it for every test.
#ifndef QUELLINK_TESTS_FIXTURE_H
#define QUELLINK_TESTS_FIXTURE_H

#include "quellink.h"
#include "quellink_testing.h"
#include "vdut/dut.h"

#include <gtest/gtest.h>

#include <string>

// Copies the text into a string, so a later library call cannot change a message already fetched.
inline std::string lastError() {
    const char* text = nullptr;
    quell_get_last_error(0, &text);
    return text ? text : "(null)";
}

class QuellinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        quellink::testing::resetForTest();
        dut.resetForTest();
        // Unlike the access calls, quell_open returns nonzero for success. It comes last, so it
        // opens on a freshly reset DUT.
        ASSERT_NE(quell_open(nullptr, 1, -1), 0) << lastError();
    }
    void TearDown() override {
        quellink::testing::resetForTest();
        dut.resetForTest();
    }
    vdut::Dut& dut = vdut::dut();
};

#endif

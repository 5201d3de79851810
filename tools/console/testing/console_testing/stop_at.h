// A stop request for tests: asks to stop, as SIGINT, from its `at`-th
// question on (never for 0), so a test stops a command at a chosen safe point.
#pragma once

#include <csignal>

#include "console/stop_request.h"

namespace console_testing {

class StopAt final : public console::StopRequest {
public:
    explicit StopAt(int at) : at_(at) {}
    int signal() const override { return at_ > 0 && ++asked_ >= at_ ? SIGINT : 0; }

private:
    int at_;
    mutable int asked_ = 0;
};

}  // namespace console_testing

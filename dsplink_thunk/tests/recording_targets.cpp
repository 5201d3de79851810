/*
 * Holds the texts that cstring arguments and results point into, and gives each thread its own
 * call record and seed.
 */
#include "recording_targets.h"

namespace dsplink_thunk::testing {

const char kTexts[8][16] = {"first text", "second text", "third text", "fourth text",
                            "fifth text", "sixth text",  "seventh text", "result text"};

Seen& seen() {
    thread_local Seen record;
    return record;
}

int& resultSeed() {
    thread_local int seed = 0;
    return seed;
}

}  // namespace dsplink_thunk::testing

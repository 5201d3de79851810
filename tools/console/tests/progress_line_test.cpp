/*
 * Feeds a fresh progress line a list of updates and compares the whole stream with the expected
 * text. The comparison comes after the object is gone, so what its destructor writes is checked as
 * well.
 */
#include "console/progress_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct Case {
    std::string name;
    bool terminal;
    uint64_t total;
    std::vector<uint64_t> updates;
    std::string shown;  // all the stream holds once the progress is gone
};

class ProgressLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(ProgressLineTest, ShowsWhatALogOrATerminalNeeds) {
    std::ostringstream out;
    {
        // The label ends in a space of its own, hence the two spaces after "write" in the expected
        // texts.
        console::ProgressLine line(out, GetParam().terminal, "write ", GetParam().total, "words");
        for (uint64_t done : GetParam().updates)
            line.update(done);
    }
    EXPECT_EQ(out.str(), GetParam().shown);
}

std::vector<uint64_t> everyOneOf(uint64_t total) {
    std::vector<uint64_t> all;
    for (uint64_t done = 0; done <= total; ++done)
        all.push_back(done);
    return all;
}

// Rounding up gives the first count that reaches each tenth: of 25 words, tenth 1 starts at (25 +
// 9) / 10 = 3, since 2 * 10 / 25 is still 0. For 250 the lines fall at 0, 25, 50 and so on.
std::string linesAtEachTenthOf(uint64_t total) {
    std::string lines;
    for (uint64_t tenth = 0; tenth <= 10; ++tenth)
        lines += "write  " + std::to_string((total * tenth + 9) / 10) + "/" + std::to_string(total) + " words\n";
    return lines;
}

// In the big-step case 1024 of 3000 is tenth 3 and 2048 is tenth 6, so each update gets a line. In
// the stopped case 5 is still tenth 0 and 21 still tenth 2, so neither does.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressLineTest,
    ::testing::Values(
        Case{"LogGetsALineAtEachTenthNotAtEachPiece", false, 250, everyOneOf(250), linesAtEachTenthOf(250)},
        Case{"LogGetsOneLineForABigStep",
             false,
             3000,
             {0, 1024, 2048, 3000},
             "write  0/3000 words\nwrite  1024/3000 words\nwrite  2048/3000 words\nwrite  3000/3000 words\n"},
        Case{"LogOfARunThatStoppedEndsWhereItStopped",
             false,
             100,
             {0, 5, 19, 20, 21},
             "write  0/100 words\nwrite  19/100 words\nwrite  20/100 words\n"},
        Case{"LogOfNothingToDoSaysSoOnce", false, 0, {0, 0}, "write  0/0 words\n"},
        Case{"TerminalBarIsRedrawnAndEndsItsLine",
             true,
             4,
             {0, 2, 4},
             "\rwrite  [                                        ] 0/4 words"
             "\rwrite  [####################                    ] 2/4 words"
             "\rwrite  [########################################] 4/4 words\n"},
        Case{"TerminalBarOfAStoppedRunEndsItsLineWhenGone",
             true,
             4,
             {1},
             "\rwrite  [##########                              ] 1/4 words\n"}),
    [](const ::testing::TestParamInfo<Case>& row) { return row.param.name; });

}  // namespace

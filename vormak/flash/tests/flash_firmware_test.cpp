#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bytes_testing/scratch_dir.h"
#include "vdut/dut.h"
#include "vdut/serial_flash.h"
#include "vdut/uwb_firmware.h"
#include "vormak/flash.h"
#include "vormak/flash_program.h"
#include "vormak/library.h"
#include "vormak/zqcmd.h"
#include "vormak_testing/running_dut.h"
#include "xbvwriter/image_writer.h"

namespace flash_test {
namespace {

using Octets = std::vector<uint8_t>;

// One recorded erase or program command. The payload is kept whole, so its first four octets are
// the address that wordAddress holds decoded.
struct FlashCommand {
    uint16_t varId;
    uint32_t wordAddress;
    Octets payload;
};

// A running DUT whose flash commands are recorded on their way to the chip's
// flash, and a current folder of its own (the flash image is written there).
class FlashFirmware : public vormak_testing::RunningDut {
protected:
    void SetUp() override {
        RunningDut::SetUp();
        // The current folder belongs to the whole process, so the old one is saved here and put
        // back in TearDown(), before `dir` is destroyed.
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        flash = vdut::dut().serialFlash();
        for (uint16_t id : {vdut::kVarFlashErase, vdut::kVarFlashProgram}) {
            firmware->setVariableHandler(
                id, vdut::VariableHandler{nullptr, [this, id](vdut::UwbFirmware&, std::span<const uint8_t> octets) {
                    // The address arrives least significant octet first.
                    const uint32_t address = uint32_t{octets[0]} | uint32_t{octets[1]} << 8 |
                                             uint32_t{octets[2]} << 16 | uint32_t{octets[3]} << 24;
                    // Recorded before the flash acts, so attempts that fail are counted as well.
                    commands.push_back({id, address, Octets(octets.begin(), octets.end())});
                    return id == vdut::kVarFlashErase ? flash->eraseSector(address)
                                                      : flash->program(address, octets.subspan(4));
                }});
        }
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        RunningDut::TearDown();
    }

    // The path is the same on each call, so a second image overwrites the first; a test that needs
    // both has to rename the first.
    std::string image(const std::vector<xbvwriter::Chunk>& blocks) {
        const std::string path = dir.file_path("fw.xbv");
        std::string error;
        EXPECT_TRUE(xbvwriter::writeFile(
            path, xbvwriter::serialize(xbvwriter::image({xbvwriter::verf(1), xbvwriter::firmwareList(blocks)})), error))
            << error;
        return path;
    }
    Octets flashImageFile() const {
        const std::string text = dir.read("flashImage.bin");
        return {text.begin(), text.end()};
    }
    size_t count(uint16_t varId) const {
        size_t n = 0;
        for (const FlashCommand& c : commands) n += c.varId == varId;
        return n;
    }
    // The flash holds the file from address 0 and is erased after it.
    void expectFlashHoldsFile() const {
        const Octets file = flashImageFile();
        const Octets contents = flash->contents();
        ASSERT_GE(contents.size(), file.size());
        EXPECT_TRUE(std::equal(file.begin(), file.end(), contents.begin()));
        // The tail must be 0xFF throughout, which covers the fill of a short last piece as well as
        // flash that was erased and not programmed.
        EXPECT_EQ(std::count(contents.begin() + static_cast<long>(file.size()), contents.end(), 0xFF),
                  static_cast<long>(contents.size() - file.size()));
    }

    bytes_testing::ScratchDir dir;
    std::shared_ptr<vdut::SerialFlash> flash;
    std::vector<FlashCommand> commands;

private:
    std::filesystem::path previous_;
};

// The step of 7 is odd, so no value repeats within 65536 words and a piece written to the wrong
// place shows up in a comparison.
std::vector<uint16_t> ramp(size_t count) {
    std::vector<uint16_t> words(count);
    for (size_t i = 0; i < count; ++i) words[i] = static_cast<uint16_t>(0xA500 + i * 7);
    return words;
}

// The file is 8 header + 16 table + 200 data = 224 octets: one sector to erase, then three full
// pieces and one of 32 octets.
TEST_F(FlashFirmware, HundredWordBlockIsErasedOnceAndProgrammedInFourPieces) {
    ASSERT_EQ(vormak_flash_firmware(image({xbvwriter::fwdl(17, 0x200, ramp(100))}).c_str()), 0)
        << vormak_get_last_error();
    const Octets file = flashImageFile();
    ASSERT_EQ(file.size(), 224u);

    // Asserted, not just expected, because the lines below index the commands.
    ASSERT_EQ(commands.size(), 5u);
    EXPECT_EQ(commands[0].varId, vdut::kVarFlashErase);
    EXPECT_EQ(commands[0].wordAddress, 0u);
    EXPECT_EQ(commands[0].payload.size(), 8u);
    // Word addresses: pieces of 64 octets lie 32 words apart.
    const uint32_t addresses[] = {0, 32, 64, 96};
    for (size_t i = 0; i < 4; ++i) {
        const FlashCommand& piece = commands[1 + i];
        EXPECT_EQ(piece.varId, vdut::kVarFlashProgram);
        EXPECT_EQ(piece.wordAddress, addresses[i]);
        // Four address octets and 64 data octets, also for the short last piece, which is filled
        // up.
        ASSERT_EQ(piece.payload.size(), 68u);
        // The last piece carries 224 - 192 = 32 octets of the file; the fill behind them is not
        // compared here.
        const size_t data = i < 3 ? 64 : 32;
        EXPECT_TRUE(std::equal(piece.payload.begin() + 4, piece.payload.begin() + 4 + static_cast<long>(data),
                               file.begin() + 2 * addresses[i]))
            << "piece " << i;
    }
    expectFlashHoldsFile();
}

// 32756 words plus 24 octets of header and table make exactly 65536. The sector count is size /
// 65536 plus one, so a second sector is erased although no octet falls in it, and 65536 / 64 gives
// 1024 pieces.
TEST_F(FlashFirmware, FileOfExactly65536OctetsErasesTwoSectors) {
    ASSERT_EQ(vormak_flash_firmware(image({xbvwriter::fwdl(17, 0, ramp((65536 - 24) / 2))}).c_str()), 0)
        << vormak_get_last_error();
    EXPECT_EQ(flashImageFile().size(), 65536u);
    EXPECT_EQ(count(vdut::kVarFlashErase), 2u);
    EXPECT_EQ(commands[1].wordAddress, 0x8000u);
    EXPECT_EQ(count(vdut::kVarFlashProgram), 1024u);
    expectFlashHoldsFile();
}

TEST_F(FlashFirmware, ProgressIsReportedPerSectorAndAtMostPerPercentOfPieces) {
    struct Call {
        int phase;
        uint32_t done, total;
    };
    std::vector<Call> calls;
    vormak_set_flash_progress(
        [](int phase, uint32_t done, uint32_t total, void* context) {
            static_cast<std::vector<Call>*>(context)->push_back({phase, done, total});
        },
        &calls);
    const int status = vormak_flash_firmware(image({xbvwriter::fwdl(17, 0, ramp((65536 - 24) / 2))}).c_str());
    // Unregistered before the assertion: a failed ASSERT leaves the test, and the process-wide
    // sink would keep pointing at the dead local vector.
    vormak_set_flash_progress(nullptr, nullptr);
    ASSERT_EQ(status, 0) << vormak_get_last_error();

    // Three erase reports (0, 1 and 2 of 2) and at least the first and last programming reports.
    ASSERT_GE(calls.size(), 5u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[i].phase, VORMAK_FLASH_ERASE);
        EXPECT_EQ(calls[i].done, i);
        EXPECT_EQ(calls[i].total, 2u);
    }
    const std::vector<Call> programming(calls.begin() + 3, calls.end());
    // One report for each whole percent from 0 to 100 at most.
    EXPECT_LE(programming.size(), 101u);
    EXPECT_EQ(programming.front().done, 0u);
    EXPECT_EQ(programming.back().done, 1024u);
    for (size_t i = 0; i < programming.size(); ++i) {
        EXPECT_EQ(programming[i].phase, VORMAK_FLASH_PROGRAM);
        EXPECT_EQ(programming[i].total, 1024u);
        if (i > 0) {
            EXPECT_GT(programming[i].done, programming[i - 1].done);
        }
    }
}

// A stop request ends a run between two commands: where it stops, what it
// says, and what the flash holds then, asked by programFlash's stopRequested
// and by the stop hook registered for vormak_flash_firmware alike.  The
// image fills two sectors, 1024 pieces; each sector starts unerased.
TEST_F(FlashFirmware, AStopRequestEndsTheRunBetweenCommands) {
    struct Case {
        const char* name;
        int stopAtRequest;  // the stop request that says yes, counting from 1; 0: none does
        int status;
        int phase;
        uint64_t done, total;
        size_t erases, programs;
        const char* text;
    };
    const Case cases[] = {
        {"before any command", 1, 3, VORMAK_FLASH_ERASE, 0, 2, 0, 0, "0 of 2 sectors erased, nothing programmed"},
        {"between the sectors", 2, 3, VORMAK_FLASH_ERASE, 1, 2, 1, 0, "1 of 2 sectors erased, nothing programmed"},
        {"before the first piece", 3, 3, VORMAK_FLASH_PROGRAM, 0, 1024, 2, 0, "0 of 1024 pieces programmed"},
        {"after 500 pieces", 503, 3, VORMAK_FLASH_PROGRAM, 500, 1024, 2, 500, "500 of 1024 pieces programmed"},
        {"never", 0, 0, VORMAK_FLASH_PROGRAM, 1024, 1024, 2, 1024, ""},
    };
    const std::string path = image({xbvwriter::fwdl(17, 0, ramp((65536 - 24) / 2))});
    struct StopCounter {
        int requests = 0, stopAt = 0;
        static int ask(void* context) {
            auto* self = static_cast<StopCounter*>(context);
            return ++self->requests == self->stopAt ? 1 : 0;
        }
    };
    for (const bool throughCApi : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (throughCApi ? ", vormak_flash_firmware" : ", programFlash"));
            for (const uint32_t sector : {0u, 0x8000u})
                ASSERT_EQ(flash->program(sector, Octets{0x00}), vdut::kStatusOk);
            commands.clear();
            StopCounter counter{0, c.stopAtRequest};
            vormak_set_flash_progress(nullptr, nullptr);
            if (throughCApi) {
                vormak_set_flash_stop(&StopCounter::ask, &counter);
                EXPECT_EQ(vormak_flash_firmware(path.c_str()), c.status) << vormak_get_last_error();
                vormak_set_flash_stop(nullptr, nullptr);
            } else {
                const vormak::FlashProgramResult result =
                    vormak::programFlash(path.c_str(), nullptr, [&] { return StopCounter::ask(&counter) != 0; });
                EXPECT_EQ(result.status, c.status) << vormak_get_last_error();
                EXPECT_EQ(result.stopped, c.stopAtRequest != 0);
                EXPECT_EQ(result.phase, c.phase);
                EXPECT_EQ(result.done, c.done);
                EXPECT_EQ(result.total, c.total);
            }
            EXPECT_EQ(count(vdut::kVarFlashErase), c.erases);
            EXPECT_EQ(count(vdut::kVarFlashProgram), c.programs);
            if (c.stopAtRequest != 0) {
                EXPECT_EQ(std::string(vormak_get_last_error()),
                          std::string("Flash programming stopped on request: ") + c.text);
            }
            const Octets file = flashImageFile();
            const Octets contents = flash->contents();
            EXPECT_EQ(contents[0x10000], c.erases == 2 ? 0xFF : 0x00) << "the second sector";
            const size_t programmed = std::min<size_t>(c.programs * 64, file.size());
            EXPECT_TRUE(std::equal(file.begin(), file.begin() + static_cast<long>(programmed), contents.begin()));
            if (c.erases > 0) {
                const auto erasedEnd = contents.begin() + 0x10000;
                EXPECT_EQ(std::count(contents.begin() + static_cast<long>(programmed), erasedEnd, 0xFF),
                          static_cast<long>(0x10000 - programmed))
                    << "erased past the pieces programmed";
            }
        }
    }
}

// The flash image is empty here, yet one sector is still erased and nothing is programmed.
TEST_F(FlashFirmware, ImageWithoutBlocksErasesSectorZeroOnly) {
    // Written to the flash directly, so it is not recorded; without it, the 0xFF check below would
    // hold even if no erase took place.
    ASSERT_EQ(flash->program(0, Octets{0x00, 0x00}), vdut::kStatusOk);
    EXPECT_EQ(vormak_flash_firmware(image({}).c_str()), 0) << vormak_get_last_error();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].varId, vdut::kVarFlashErase);
    EXPECT_EQ(flash->contents()[0], 0xFF);
}

TEST_F(FlashFirmware, CommandsFailingFourTimesPassOnTheFifthAttempt) {
    flash->failErases(4);
    flash->failPrograms(4);
    ASSERT_EQ(vormak_flash_firmware(image({xbvwriter::fwdl(17, 0x200, ramp(100))}).c_str()), 0)
        << vormak_get_last_error();
    EXPECT_EQ(count(vdut::kVarFlashErase), 5u);
    // The first piece takes five attempts and the other three one each: 5 + 3 = 8.
    EXPECT_EQ(count(vdut::kVarFlashProgram), 4u + 4u);
    expectFlashHoldsFile();
}

// 1024 pieces go ten at a time; piece 15 (the second batch's sixth) fails
// `failures` times: it is tried again alone, with the attempts it has left,
// and the pieces after it follow.
TEST_F(FlashFirmware, APieceFailingInABatchIsTriedAgainAloneThenTheRestFollow) {
    struct Case {
        int failures;
        int status;
        size_t programs;    // program commands the firmware saw
        const char* text;   // last error ("" the success text left by the failed attempts)
    };
    const std::string path = image({xbvwriter::fwdl(17, 0, ramp((65536 - 24) / 2))});
    constexpr uint32_t kFailing = 15 * 32;  // flash word address of piece 15
    for (const Case c : {Case{1, 0, 1024 + 1, ""}, Case{4, 0, 1024 + 4, ""},
                         Case{5, 3, 15 + 5, "Unable to flash sectors"}}) {
        SCOPED_TRACE(c.failures);
        commands.clear();
        int failuresLeft = c.failures;
        firmware->setVariableHandler(
            vdut::kVarFlashProgram,
            vdut::VariableHandler{nullptr, [&](vdut::UwbFirmware&, std::span<const uint8_t> octets) -> uint16_t {
                const uint32_t address = uint32_t{octets[0]} | uint32_t{octets[1]} << 8 |
                                         uint32_t{octets[2]} << 16 | uint32_t{octets[3]} << 24;
                commands.push_back({vdut::kVarFlashProgram, address, Octets(octets.begin(), octets.end())});
                if (address == kFailing && failuresLeft > 0) {
                    --failuresLeft;
                    return vdut::kStatusBadRequest;
                }
                return flash->program(address, octets.subspan(4));
            }});
        vormak::commandSequenceCounter() = 0;
        EXPECT_EQ(vormak_flash_firmware(path.c_str()), c.status);
        EXPECT_STREQ(vormak_get_last_error(), *c.text != '\0' ? c.text : vormak::kMsgCommandFailed)
            << "a success after failed attempts leaves their text, as single commands do";
        ASSERT_EQ(count(vdut::kVarFlashProgram), c.programs);
        std::vector<uint32_t> order;
        for (const FlashCommand& command : commands)
            if (command.varId == vdut::kVarFlashProgram) order.push_back(command.wordAddress);
        for (size_t i = 0; i < order.size(); ++i) {
            const size_t piece = i <= 15 ? i : i < 15u + c.failures + 1 ? 15 : i - c.failures;
            EXPECT_EQ(order[i], piece * 32) << "command " << i;
        }
        EXPECT_EQ(vormak::commandSequenceCounter(), count(vdut::kVarFlashErase) + c.programs)
            << "a sequence number for each command sent";
        if (c.status == 0) {
            expectFlashHoldsFile();
        }
    }
}

// With five failures armed, the last allowed attempt fails too. A failed erase means no program
// command is sent; a failed first piece ends the run after one erase and five program attempts.
TEST_F(FlashFirmware, CommandStillFailingAfterFiveAttemptsFails) {
    struct Case {
        const char* name;
        bool erase;
        const char* text;
        size_t programs;
    };
    const Case cases[] = {{"erase", true, "Unable to erase flash sector", 0},
                          {"program", false, "Unable to flash sectors", 5}};
    const std::string path = image({xbvwriter::fwdl(17, 0x200, ramp(100))});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        commands.clear();
        if (c.erase) flash->failErases(5); else flash->failPrograms(5);
        // 3 is the value of VORMAK_WRITE_FAILED.
        EXPECT_EQ(vormak_flash_firmware(path.c_str()), 3);
        EXPECT_STREQ(vormak_get_last_error(), c.text);
        EXPECT_EQ(count(vdut::kVarFlashErase), c.erase ? 5u : 1u);
        EXPECT_EQ(count(vdut::kVarFlashProgram), c.programs);
        // Both counters are cleared so that no staged failure carries over into the next case.
        flash->failErases(0);
        flash->failPrograms(0);
    }
}

TEST_F(FlashFirmware, RefusalsComeBeforeAnythingIsErased) {
    // Known octets are put into the flash first, so an erase would change the contents compared
    // below. EXPECT is used because ASSERT cannot return from a lambda that yields a value.
    const Octets before = [&] {
        EXPECT_EQ(flash->program(0x100, Octets{0x12, 0x34}), vdut::kStatusOk);
        return flash->contents();
    }();
    struct Case {
        const char* name;
        std::string path;
        std::vector<std::string> inText;
    };
    std::filesystem::create_directory(dir.file_path("sub"));
    // 1048565 words take 2097130 octets; with 24 for header and table that is 2097154, the
    // smallest even size past the 2097152 limit.
    const std::string tooBig = image({xbvwriter::fwdl(17, 0, ramp((0x200000 - 24) / 2 + 1))});
    // Moved aside because the next image() call writes fw.xbv again.
    std::filesystem::rename(tooBig, dir.file_path("big.xbv"));
    // Block 0 is acceptable and block 1 is not, so the error text has to name the second block,
    // counted from 0.
    const std::string otherSpace = image({xbvwriter::fwdl(17, 0, {1}), xbvwriter::fwdl(1, 0x40, {2})});
    const Case cases[] = {
        {"unreadable image", dir.file_path("missing.xbv"), {"missing.xbv"}},
        {"block in space 1", otherSpace, {"space 1", "block 1"}},
        {"2 MiB + 2 octets", dir.file_path("big.xbv"), {"2097154", "2097152"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 7 is the value of VORMAK_IMAGE_OR_CHANNEL, shared by image, size and file errors.
        EXPECT_EQ(vormak_flash_firmware(c.path.c_str()), 7);
        for (const std::string& part : c.inText)
            EXPECT_NE(std::string(vormak_get_last_error()).find(part), std::string::npos) << vormak_get_last_error();
        EXPECT_TRUE(commands.empty());
        EXPECT_EQ(flash->contents(), before);
    }
}

TEST_F(FlashFirmware, FlashImageThatCannotBeCreatedFailsWithTheReason) {
    // A folder with the output file's name makes the open fail, while the firmware image itself is
    // fine.
    std::filesystem::create_directory(dir.file_path("flashImage.bin"));
    EXPECT_EQ(vormak_flash_firmware(image({xbvwriter::fwdl(17, 0, {1})}).c_str()), 7);
    const std::string text = vormak_get_last_error();
    EXPECT_NE(text.find("flashImage.bin"), std::string::npos) << text;
    EXPECT_NE(text.find("Is a directory"), std::string::npos) << text;
    EXPECT_TRUE(commands.empty());
}

TEST_F(FlashFirmware, WithoutConnectionNothingIsWritten) {
    vormak_disconnect();
    EXPECT_EQ(vormak_flash_firmware(image({xbvwriter::fwdl(17, 0, {1})}).c_str()), 1);
    EXPECT_STREQ(vormak_get_last_error(), "Unable to connect, object NULL pointer");
    // The connection is checked before the image is opened, so not even the flash image file
    // appears.
    EXPECT_FALSE(std::filesystem::exists(dir.file_path("flashImage.bin")));
}

TEST_F(FlashFirmware, SimFlashKeepsTheContentsInAFile) {
    const std::string kept = dir.file_path("flash.img");
    vormak_disconnect();
    ASSERT_EQ(vormak_connect(("SPITRANS=SIM SIMFLASH=" + kept).c_str()), 0) << vormak_get_last_error();
    ASSERT_EQ(vormak::library().connection->openFromSlut(), vormak::kZqcmdOk);
    ASSERT_EQ(vormak_flash_firmware(image({xbvwriter::fwdl(17, 0x200, ramp(100))}).c_str()), 0)
        << vormak_get_last_error();
    const Octets contents = flash->contents();
    std::string error;
    ASSERT_TRUE(flash->flush(error)) << error;
    const std::string text = dir.read("flash.img");
    EXPECT_EQ(Octets(text.begin(), text.end()), contents);

    // Another flash is refused the file while this one holds it, and gets
    // what it holds once it lets go.
    vdut::SerialFlash again;
    EXPECT_FALSE(again.attach(kept, error));
    EXPECT_NE(error.find("is held by this process"), std::string::npos) << error;
    ASSERT_TRUE(flash->attach("", error)) << error;
    ASSERT_TRUE(again.attach(kept, error)) << error;
    EXPECT_EQ(again.contents(), contents);
}

}  // namespace
}  // namespace flash_test

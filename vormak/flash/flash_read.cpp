// Reading flash back with the firmware's read command, piece by piece.
#include "vormak/flash_read.h"

#include <algorithm>
#include <memory>

#include "flash/flash_commands.h"
#include "flash/flash_image.h"
#include "vormak/library.h"
#include "vormak/zqcmd.h"
#include "zqcmd/command_steps.h"

namespace vormak {

namespace {

constexpr size_t kAnswerHeaderOctets = 6;  // the address and count the answer is for

struct OctetsDeleter {
    zqcmd_spi* owner;
    void operator()(uint8_t* octets) const { owner->release(octets); }
};

enum class Attempt { Read, Refused, Failed };

// One attempt at one piece: select it, read it, and check that the answer
// is the piece asked for.  `why` says what went wrong.
Attempt readPiece(zqcmd_spi& connection, uint32_t wordAddress, std::span<uint8_t> piece, std::string& why) {
    Payload<8> select;
    select.put32(wordAddress).put16(static_cast<uint16_t>(piece.size())).padToEnd();
    if (const int code = connection.set(kVarFlashRead, select.data(), select.size()); code != kZqcmdOk) {
        why = code == kZqcmdStatus ? "the firmware refused the flash read command"
                                   : "the command to select the piece failed (" + std::to_string(code) + ")";
        return code == kZqcmdStatus ? Attempt::Refused : Attempt::Failed;
    }
    uint8_t* raw = nullptr;
    uint16_t count = 0;
    const int code = connection.get(kVarFlashRead, &raw, &count);
    const std::unique_ptr<uint8_t[], OctetsDeleter> answer(raw, OctetsDeleter{&connection});
    if (code != kZqcmdOk) {
        why = code == kZqcmdStatus ? "the firmware refused to read the piece"
                                   : "the command to read the piece failed (" + std::to_string(code) + ")";
        return Attempt::Failed;
    }
    const std::span<const uint8_t> octets(answer.get(), answer ? count : 0);
    if (octets.size() != kAnswerHeaderOctets + piece.size()) {
        why = "the answer holds " + std::to_string(octets.size()) + " octets, not " +
              std::to_string(kAnswerHeaderOctets + piece.size());
        return Attempt::Failed;
    }
    if (octets32(octets, 0) != wordAddress || octets16(octets, 4) != piece.size()) {
        why = "the answer is for " + std::to_string(octets16(octets, 4)) + " octets at flash word " +
              std::to_string(octets32(octets, 0));
        return Attempt::Failed;
    }
    std::copy(octets.begin() + kAnswerHeaderOctets, octets.end(), piece.begin());
    return Attempt::Read;
}

}  // namespace

FlashReadResult readFlash(uint32_t offset, std::span<uint8_t> out, const FlashReadProgress& progress,
                          const std::function<bool()>& stopRequested) {
    zqcmd_spi* connection = library().connection.get();
    if (connection == nullptr) return {FlashReadStatus::NoConnection, "no connection to the DUT"};
    if (offset % 2 != 0 || offset + uint64_t{out.size()} > kFlashOctets)
        return {FlashReadStatus::Failed,
                "octets " + std::to_string(offset) + " to " + std::to_string(offset + uint64_t{out.size()}) +
                    " are no even range of the " + std::to_string(kFlashOctets) + "-octet flash"};
    PercentProgress reading(progress, out.size());
    for (size_t done = 0; done < out.size(); done += kFlashPieceOctets) {
        if (stopRequested && stopRequested())
            return {FlashReadStatus::Stopped,
                    "Flash read stopped on request after " + std::to_string(done) + " of " +
                        std::to_string(out.size()) + " octets",
                    done};
        const std::span<uint8_t> piece = out.subspan(done, std::min(kFlashPieceOctets, out.size() - done));
        const uint64_t at = offset + uint64_t{done};
        Attempt last = Attempt::Failed;
        std::string why;
        const auto attempt = [&] {
            last = readPiece(*connection, static_cast<uint32_t>(at / 2), piece, why);
            return last == Attempt::Read;
        };
        if (!withFlashRetries(attempt)) {
            const std::string where = "flash octet " + std::to_string(at) + ": " + why + " on each of " +
                                      std::to_string(kFlashAttempts) + " attempts";
            return {last == Attempt::Refused ? FlashReadStatus::NoReadCommand : FlashReadStatus::Failed,
                    "Unable to read " + where, done};
        }
        reading.advance(done + piece.size());
    }
    return {FlashReadStatus::Read, "", out.size()};
}

}  // namespace vormak

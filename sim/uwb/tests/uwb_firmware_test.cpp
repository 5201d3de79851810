// The firmware model driven by raw transport reads and writes on the DUT,
// the way the host's command transport drives a real chip.
#include "vdut/uwb_firmware.h"
#include "vdut/serial_flash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

using vdut::CommandState;
using Words = std::vector<uint16_t>;

// A write to this word makes the firmware look at the state word. The tests write 0.
constexpr uint16_t kDoorbell = 0x006B;

uint16_t st(CommandState s) { return static_cast<uint16_t>(s); }

// The fixture plays the host. The command buffer starts at base: the state word, then a length in
// words, then the address of the request or response, depending on the state.
class UwbFirmwareTest : public ::testing::Test {
protected:
    // The DUT is one object shared by all tests, so it is reset before the firmware starts, and
    // what an earlier test stored cannot reach this one.
    void SetUp() override {
        dut.resetForTest();
        firmware = vdut::startUwbFirmware(dut);
        base = firmware->layout().commandBufferWord;
    }
    void TearDown() override { dut.resetForTest(); }

    uint16_t read(uint16_t address) {
        uint16_t value = 0xDEAD;
        EXPECT_TRUE(dut.read(address, value)) << std::hex << address;
        return value;
    }
    void write(uint16_t address, uint16_t value) { EXPECT_TRUE(dut.write(address, value)); }

    // Writes a host state and rings the doorbell; returns the state seen next.
    uint16_t signal(CommandState state) {
        // The state must be in place before the doorbell rings, since the firmware reads it then.
        // The firmware acts within the doorbell write, so one read afterwards sees the result and
        // no polling is needed.
        write(base, st(state));
        write(kDoorbell, 0);
        return read(base);
    }

    // One complete exchange as the host performs it; the response words, or
    // an empty vector when a step did not reach its expected state.
    Words exchange(const Words& request) {
        // Ending first brings the firmware back to Idle from whatever state the previous test step
        // left.
        if (signal(CommandState::EndExchange) != st(CommandState::Idle)) return {};
        // The firmware checks this length against its capacity when the buffer is requested, so it
        // has to be written before that.
        write(static_cast<uint16_t>(base + 1), static_cast<uint16_t>(request.size()));
        if (signal(CommandState::BufferRequested) != st(CommandState::BufferGranted)) return {};
        const uint16_t pdu = read(static_cast<uint16_t>(base + 2));
        for (size_t i = 0; i < request.size(); ++i) write(static_cast<uint16_t>(pdu + i), request[i]);
        if (signal(CommandState::RequestWritten) != st(CommandState::ResponseReady)) return {};
        // The same two words that described the request buffer now describe the response, so both
        // are read again.
        const uint16_t length = read(static_cast<uint16_t>(base + 1));
        const uint16_t at = read(static_cast<uint16_t>(base + 2));
        Words response;
        for (uint16_t i = 0; i < length; ++i) response.push_back(read(static_cast<uint16_t>(at + i)));
        // The exchange is closed even though the words are already copied, which leaves the
        // firmware Idle for the next one.
        EXPECT_EQ(signal(CommandState::EndExchange), st(CommandState::Idle));
        return response;
    }

    vdut::Dut& dut = vdut::dut();
    std::shared_ptr<vdut::UwbFirmware> firmware;
    uint16_t base = 0;
};

// Word address that a packed pointer reaches (spaces 1, 4 and 16).
uint16_t wordOf(uint32_t packed) {
    // The top octet of a packed pointer names the space and the low 24 bits a byte offset within
    // it. For example 0x01000200 is space 1, byte 0x200, which lands on word 0x4100.
    uint16_t word = 0;
    EXPECT_TRUE(vdut::Dut::aliasToWordMap(packed >> 24, packed & 0xFFFFFF, word)) << std::hex << packed;
    return word;
}

// Follows the host's way to the command buffer: the two published words give the table, whose
// first word is 0xD397. Then come entries of a key and a two-word pointer, ended by a key of 0.
TEST_F(UwbFirmwareTest, BootPublishesTableWhoseKey9IsTheCommandBuffer) {
    const uint32_t pointer = uint32_t{read(vdut::kSlutPointerHighWord)} << 16 | read(vdut::kSlutPointerLowWord);
    EXPECT_EQ(pointer, firmware->slutPointer());
    const uint16_t table = wordOf(pointer);
    EXPECT_EQ(read(table), 0xD397);
    EXPECT_EQ(read(static_cast<uint16_t>(table + 1)), vdut::kCommandBufferKey);
    // Inside the table the low half of the pointer comes first, at table + 2, and the high half at
    // table + 3.
    const uint32_t buffer = uint32_t{read(static_cast<uint16_t>(table + 3))} << 16 | read(static_cast<uint16_t>(table + 2));
    EXPECT_EQ(wordOf(buffer), base);
    EXPECT_EQ(read(static_cast<uint16_t>(table + 4)), 0) << "terminator";
    EXPECT_EQ(read(base), st(CommandState::Idle));
    EXPECT_EQ(vdut::uwbFirmware(dut), firmware);
}

TEST_F(UwbFirmwareTest, WithoutFirmwareNothingIsPublishedOrServed) {
    dut.resetForTest();
    EXPECT_EQ(read(vdut::kSlutPointerLowWord), 0);
    EXPECT_EQ(read(vdut::kSlutPointerHighWord), 0);
    EXPECT_EQ(vdut::uwbFirmware(dut), nullptr);
    // With nobody serving the doorbell, the word reads back just as the host wrote it.
    EXPECT_EQ(signal(CommandState::EndExchange), st(CommandState::EndExchange));
}

TEST_F(UwbFirmwareTest, StatesMoveOnlyOnTheDoorbell) {
    write(base, st(CommandState::EndExchange));
    // The host may therefore prepare the buffer in any number of writes; the firmware acts on them
    // at the doorbell.
    EXPECT_EQ(read(base), st(CommandState::EndExchange)) << "a state write alone changes nothing";
    write(kDoorbell, 0);
    EXPECT_EQ(read(base), st(CommandState::Idle));

    // A buffer of six words is within the capacity, so the request is granted and the address of
    // the PDU area appears in the third word.
    write(static_cast<uint16_t>(base + 1), 6);
    EXPECT_EQ(signal(CommandState::BufferRequested), st(CommandState::BufferGranted));
    EXPECT_EQ(read(static_cast<uint16_t>(base + 2)), firmware->layout().pduWord);

    // Doorbells in the firmware's own states leave them alone.
    for (CommandState own : {CommandState::Idle, CommandState::BufferGranted, CommandState::Working,
                             CommandState::ResponseReady}) {
        EXPECT_EQ(signal(own), st(own)) << st(own);
    }
}

// Zero words and one word more than the capacity are the nearest lengths outside the valid range.
// Both put the state back to Idle instead of BufferGranted.
TEST_F(UwbFirmwareTest, BufferRequestsOutsideTheCapacityAreNotGranted) {
    for (uint16_t words : {uint16_t{0}, static_cast<uint16_t>(firmware->layout().pduCapacity + 1)}) {
        ASSERT_EQ(signal(CommandState::EndExchange), st(CommandState::Idle));
        write(static_cast<uint16_t>(base + 1), words);
        EXPECT_EQ(signal(CommandState::BufferRequested), st(CommandState::Idle)) << words;
    }
    // A request written without a granted buffer is dropped.
    EXPECT_EQ(signal(CommandState::RequestWritten), st(CommandState::Idle));
}

// A PDU starts with five words: type, sequence number, low and high octet of the variable id, and
// a word that holds the status in a response. Values follow, one octet per word. A get of type 3
// is answered by type 4 and a set of type 5 by type 6, so {3, 0x00, 0x34, 0x12, 0} asks for
// variable 0x1234.
struct ExchangeCase {
    const char* what;
    Words request;
    Words response;
};

// Run in order on one firmware: later cases see what earlier ones stored.
const ExchangeCase kExchanges[] = {
    {"get of an id never set", {3, 0x00, 0x34, 0x12, 0}, {4, 0x00, 0x34, 0x12, vdut::kStatusUnknownVariable}},
    {"set of 3 octets", {5, 0x01, 0x34, 0x12, 0, 0xA1, 0x1B2, 0xC3}, {6, 0x01, 0x34, 0x12, 0}},
    {"get returns the octets", {3, 0x02, 0x34, 0x12, 0}, {4, 0x02, 0x34, 0x12, 0, 0xA1, 0xB2, 0xC3}},
    {"set of 0 octets carries one word", {5, 0xFF, 0x07, 0x00, 0, 0x55}, {6, 0xFF, 0x07, 0x00, 0}},
    {"get after an empty set", {3, 0x00, 0x07, 0x00, 0}, {4, 0x00, 0x07, 0x00, 0, 0x55}},
    {"register write", {5, 0x10, 0x0E, 0x01, 0, 0x02, 0x01, 0xEF, 0xBE, 0x34, 0x12, 0, 0},
     {6, 0x10, 0x0E, 0x01, 0}},
    {"register select", {5, 0x11, 0x0F, 0x01, 0, 0x99, 0x00, 0, 0, 0, 0, 0, 0}, {6, 0x11, 0x0F, 0x01, 0}},
    {"read of a register never written", {3, 0x12, 0x0E, 0x01, 0},
     {4, 0x12, 0x0E, 0x01, 0, 0x99, 0x00, 0, 0, 0, 0, 0, 0}},
    {"select the written register", {5, 0x13, 0x0F, 0x01, 0, 0x02, 0x01, 0, 0, 0, 0, 0, 0}, {6, 0x13, 0x0F, 0x01, 0}},
    {"register read", {3, 0x14, 0x0E, 0x01, 0}, {4, 0x14, 0x0E, 0x01, 0, 0x02, 0x01, 0xEF, 0xBE, 0x34, 0x12, 0, 0}},
    {"register write too short", {5, 0x15, 0x0E, 0x01, 0, 1, 2, 3}, {6, 0x15, 0x0E, 0x01, vdut::kStatusBadLength}},
    {"unknown PDU type", {9, 0x16, 0x34, 0x12, 0}, {0, 0x16, 0x34, 0x12, vdut::kStatusBadRequest}},
    {"request shorter than its header", {3, 0x17}, {0, 0x17, 0, 0, vdut::kStatusBadRequest}},
};

// Only the low octet of a value word is kept: a set with 0x1B2 is read back as 0xB2. The register
// cases write address 0x0102 through variable 0x010E, select an address through 0x010F, and read
// the selected one back through 0x010E.
TEST_F(UwbFirmwareTest, ServesGetAndSetByVariableId) {
    for (const ExchangeCase& c : kExchanges) {
        EXPECT_EQ(exchange(c.request), c.response) << c.what;
    }
    // Refused requests count as served too, because each of them received a response.
    EXPECT_EQ(firmware->exchangesServed(), std::size(kExchanges));
    // The octets EF BE 34 12 make the two words 0xBEEF and 0x1234, low octet first.
    EXPECT_EQ(firmware->registerWords(0x0102), (std::pair<uint16_t, uint16_t>{0xBEEF, 0x1234}));
    EXPECT_EQ(firmware->mibValue(0x1234), (std::vector<uint8_t>{0xA1, 0xB2, 0xC3}));
    EXPECT_FALSE(firmware->mibValue(0x0E01).has_value()) << "registers do not land in the MIB store";
    // The request is kept as it arrived, here only two words long, while its response filled the
    // missing id with zeros.
    EXPECT_EQ(firmware->lastExchange().request, (Words{3, 0x17}));
}

// A handler takes over both directions for its id: the get answers with the handler's octets, and
// the set's return value becomes the status word, 7 here.
TEST_F(UwbFirmwareTest, HandlersTakePrecedenceOverTheMibStore) {
    std::vector<uint8_t> seen;
    firmware->setVariableHandler(0x0042, {[](vdut::UwbFirmware&) { return vdut::VariableReply{0, {9, 8}}; },
                                          [&seen](vdut::UwbFirmware&, std::span<const uint8_t> octets) {
                                              seen.assign(octets.begin(), octets.end());
                                              return uint16_t{7};
                                          }});
    EXPECT_EQ(exchange({5, 1, 0x42, 0, 0, 4, 5}), (Words{6, 1, 0x42, 0, 7}));
    EXPECT_EQ(seen, (std::vector<uint8_t>{4, 5}));
    EXPECT_EQ(exchange({3, 2, 0x42, 0, 0}), (Words{4, 2, 0x42, 0, 0, 9, 8}));
    // The handler received the set, so nothing was stored, and once it is removed the id is
    // unknown again.
    EXPECT_FALSE(firmware->mibValue(0x42).has_value());
    firmware->removeVariableHandler(0x0042);
    EXPECT_EQ(exchange({3, 3, 0x42, 0, 0}), (Words{4, 3, 0x42, 0, vdut::kStatusUnknownVariable}));

    // A value of no octets (only reachable through the test API) answers a bare header.
    firmware->setMibValue(0x0042, {});
    // Five words and no value, unlike the empty set over the transport, which stored the one word
    // it carried.
    EXPECT_EQ(exchange({3, 4, 0x42, 0, 0}), (Words{4, 4, 0x42, 0, 0}));
}

// Set 227 selects a flash read, get 227 answers it: the selection, then the octets.
const ExchangeCase kFlashReads[] = {
    {"get before any set", {3, 1, 0xE3, 0, 0}, {4, 1, 0xE3, 0, vdut::kStatusBadRequest}},
    {"select 3 octets at word 0x10", {5, 2, 0xE3, 0, 0, 0x10, 0, 0, 0, 3, 0, 0, 0}, {6, 2, 0xE3, 0, 0}},
    {"read them", {3, 3, 0xE3, 0, 0}, {4, 3, 0xE3, 0, 0, 0x10, 0, 0, 0, 3, 0, 0x12, 0x34, 0x56}},
    {"read them again", {3, 4, 0xE3, 0, 0}, {4, 4, 0xE3, 0, 0, 0x10, 0, 0, 0, 3, 0, 0x12, 0x34, 0x56}},
    {"64 octets, the most, at the flash's last 32 words", {5, 5, 0xE3, 0, 0, 0xE0, 0xFF, 0x0F, 0, 64, 0, 0, 0},
     {6, 5, 0xE3, 0, 0}},
    {"count 0", {5, 6, 0xE3, 0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0}, {6, 6, 0xE3, 0, vdut::kStatusBadRequest}},
    {"a refused set leaves nothing to read", {3, 7, 0xE3, 0, 0}, {4, 7, 0xE3, 0, vdut::kStatusBadRequest}},
    {"count 65", {5, 8, 0xE3, 0, 0, 0x10, 0, 0, 0, 65, 0, 0, 0}, {6, 8, 0xE3, 0, vdut::kStatusBadRequest}},
    {"payload of 6 octets", {5, 9, 0xE3, 0, 0, 0x10, 0, 0, 0, 3, 0}, {6, 9, 0xE3, 0, vdut::kStatusBadLength}},
    {"select past the flash's end", {5, 10, 0xE3, 0, 0, 0xE1, 0xFF, 0x0F, 0, 64, 0, 0, 0}, {6, 10, 0xE3, 0, 0}},
    {"its read is refused", {3, 11, 0xE3, 0, 0}, {4, 11, 0xE3, 0, vdut::kStatusBadRequest}},
};

// The selection is a 32-bit word address, a 16-bit octet count and two more octets, low octets
// first. Flash words hold two octets, so 64 octets from word 0x0FFFE0 end exactly at the flash's
// end, while from 0x0FFFE1 they run one word past it.
TEST_F(UwbFirmwareTest, FlashReadAnswersTheSelectedOctets) {
    ASSERT_EQ(dut.serialFlash()->program(0x10, std::vector<uint8_t>{0x12, 0x34, 0x56}), vdut::kStatusOk);
    for (const ExchangeCase& c : kFlashReads) EXPECT_EQ(exchange(c.request), c.response) << c.what;
    // The three are the two good reads and the one past the end, which reaches the flash and is
    // refused there. Gets without a valid selection do not get that far.
    EXPECT_EQ(dut.serialFlash()->readCommands(), 3u) << "only gets of a selection read the flash";

    const Words lastPiece = exchange({5, 12, 0xE3, 0, 0, 0xE0, 0xFF, 0x0F, 0, 64, 0, 0, 0});
    ASSERT_EQ(lastPiece, (Words{6, 12, 0xE3, 0, 0}));
    const Words answer = exchange({3, 13, 0xE3, 0, 0});
    // Five header words, the six octets that repeat address and count, then the 64 data octets.
    // The data therefore starts at word 11.
    ASSERT_EQ(answer.size(), 5u + 6 + 64);
    EXPECT_EQ(answer[4], 0);
    EXPECT_EQ(std::count(answer.begin() + 11, answer.end(), 0xFF), 64) << "erased flash";
}

TEST_F(UwbFirmwareTest, FirmwareBootedWithoutTheFlashReadCommandDoesNotKnowIt) {
    // The switch is set before the firmware is started again, in place of the one SetUp() booted,
    // so that the new boot sees it.
    dut.serialFlash()->setReadCommandServed(false);
    firmware = vdut::startUwbFirmware(dut);
    EXPECT_EQ(exchange({5, 1, 0xE3, 0, 0, 0x10, 0, 0, 0, 3, 0, 0, 0}),
              (Words{6, 1, 0xE3, 0, vdut::kStatusUnknownVariable}));
    EXPECT_EQ(exchange({3, 2, 0xE3, 0, 0}), (Words{4, 2, 0xE3, 0, vdut::kStatusUnknownVariable}));
    EXPECT_EQ(dut.serialFlash()->readCommands(), 0u);
}

// The three states are those after each doorbell of an exchange. When a case stops early, the
// later members are never compared, so they are simply 0.
struct FaultCase {
    const char* what;
    vdut::UwbFirmwareFaults faults;
    // Expected when the host ends, requests a buffer, and writes a get request.
    uint16_t afterEnd, afterRequest, afterWrite;
    // The words actually read back are compared separately from the announced length, so a wrong
    // length and wrong content can be told apart.
    Words response;  // read when afterWrite is ResponseReady
    uint16_t responseLength;
};

// Builds a fault set whose only fault is stalling in the given state.
vdut::UwbFirmwareFaults stallIn(CommandState state) {
    vdut::UwbFirmwareFaults f;
    f.stallIn = state;
    return f;
}

// Each case carries a single fault, which is why f is cleared before the next one is set. The
// request has sequence 0x2A and id 0x1234, whose proper answer is {4, 0x2A, 0x34, 0x12, 1}; the
// faulty answers differ from it in one place.
std::vector<FaultCase> faultCases() {
    const uint16_t idle = st(CommandState::Idle), granted = st(CommandState::BufferGranted),
                   ready = st(CommandState::ResponseReady);
    vdut::UwbFirmwareFaults f;
    std::vector<FaultCase> cases = {
        {"never leaves 7", stallIn(CommandState::EndExchange), 7, 0, 0, {}, 0},
        {"never leaves 1", stallIn(CommandState::BufferRequested), idle, 1, 0, {}, 0},
        {"never leaves 4", stallIn(CommandState::RequestWritten), idle, granted, 4, {}, 0},
        {"never leaves 5", stallIn(CommandState::Working), idle, granted, 5, {}, 0},
    };
    f = {};
    f.refuseBuffer = true;
    cases.push_back({"buffer not granted", f, idle, idle, 0, {}, 0});
    f = {};
    f.wrongSequence = true;
    cases.push_back({"wrong sequence", f, idle, granted, ready, {4, 0x2B, 0x34, 0x12, 1}, 5});
    f = {};
    f.wrongType = true;
    cases.push_back({"wrong type", f, idle, granted, ready, {3, 0x2A, 0x34, 0x12, 1}, 5});
    f = {};
    f.wrongVariableId = true;
    cases.push_back({"wrong variable id", f, idle, granted, ready, {4, 0x2A, 0x35, 0x12, 1}, 5});
    f = {};
    f.forcedStatus = 0x0D;
    cases.push_back({"forced status", f, idle, granted, ready, {4, 0x2A, 0x34, 0x12, 0x0D}, 5});
    f = {};
    f.emptyResponse = true;
    cases.push_back({"empty response", f, idle, granted, ready, {}, 0});
    f = {};
    // Four words leave out the fifth, the status, so the host receives a header it cannot finish
    // reading.
    f.announcedLength = 4;
    cases.push_back({"response shorter than its header", f, idle, granted, ready, {4, 0x2A, 0x34, 0x12}, 4});
    return cases;
}

// Walks the exchange by hand rather than through exchange(), because each intermediate state has
// to be checked and some cases stop halfway.
TEST_F(UwbFirmwareTest, FaultsBendTheExchangeAndClearingThemRecovers) {
    for (const FaultCase& c : faultCases()) {
        SCOPED_TRACE(c.what);
        firmware->setFaults(c.faults);
        ASSERT_EQ(signal(CommandState::EndExchange), c.afterEnd);
        // The firmware is stuck at the first step, so there is no buffer to ask for. Recovery is
        // checked here and the rest of the case is skipped.
        if (c.afterEnd != st(CommandState::Idle)) {
            firmware->clearFaults();
            EXPECT_EQ(exchange({3, 0x2A, 0x34, 0x12, 0}), (Words{4, 0x2A, 0x34, 0x12, 1}));
            continue;
        }
        write(static_cast<uint16_t>(base + 1), 5);
        ASSERT_EQ(signal(CommandState::BufferRequested), c.afterRequest);
        // A refused buffer goes straight to the recovery check below, since no PDU address was
        // handed out.
        if (c.afterRequest == st(CommandState::BufferGranted)) {
            const uint16_t pdu = read(static_cast<uint16_t>(base + 2));
            const Words request{3, 0x2A, 0x34, 0x12, 0};
            for (size_t i = 0; i < request.size(); ++i) write(static_cast<uint16_t>(pdu + i), request[i]);
            ASSERT_EQ(signal(CommandState::RequestWritten), c.afterWrite);
            // In the cases that stall in state 4 or 5 no response was announced, so there is
            // nothing to read.
            if (c.afterWrite == st(CommandState::ResponseReady)) {
                EXPECT_EQ(read(static_cast<uint16_t>(base + 1)), c.responseLength);
                const uint16_t at = read(static_cast<uint16_t>(base + 2));
                Words response;
                for (size_t i = 0; i < c.response.size(); ++i) response.push_back(read(static_cast<uint16_t>(at + i)));
                EXPECT_EQ(response, c.response);
            }
        }
        // Whatever state the fault left behind, a cleared firmware answers the next exchange.
        firmware->clearFaults();
        // The status 1 is the normal answer for an id never set, so this shows a complete exchange
        // and not another fault.
        EXPECT_EQ(exchange({3, 0x2A, 0x34, 0x12, 0}), (Words{4, 0x2A, 0x34, 0x12, 1}));
    }
}

TEST_F(UwbFirmwareTest, FailingStateReadComesFromTheDutFaults) {
    dut.addFault(vdut::Fault::failRead(base, 1));
    uint16_t value = 0;
    // Reads the DUT directly because the fixture's read() expects success. This uses up the one
    // planned failure, so the exchange after it runs normally.
    EXPECT_FALSE(dut.read(base, value));
    EXPECT_EQ(exchange({3, 1, 0x34, 0x12, 0}), (Words{4, 1, 0x34, 0x12, 1})) << "the fault fired once";
}

// This test does not use the fixture, so it resets the shared DUT itself, before and after.
TEST(UwbFirmwareLayout, StructuresMustFitTheWordMap) {
    vdut::UwbFirmwareLayout pastTheEnd;
    pastTheEnd.responseWord = 0xFF00;  // 0x400 words from here run past 0xFFFF
    EXPECT_THROW(vdut::UwbFirmware{pastTheEnd}, std::invalid_argument);
    vdut::UwbFirmwareLayout tiny;
    // Four words would not even hold the five words of a get request.
    tiny.pduCapacity = 4;
    EXPECT_THROW(vdut::UwbFirmware{tiny}, std::invalid_argument);

    // A layout elsewhere in the map is published and served the same way.
    vdut::UwbFirmwareLayout moved;
    moved.slutWord = 0x4100;
    moved.commandBufferWord = 0x4200;
    vdut::Dut& dut = vdut::dut();
    dut.resetForTest();
    auto firmware = vdut::startUwbFirmware(dut, moved);
    // Space 1 starts at word 0x4000 and counts bytes, so word 0x4100 is byte (0x4100 - 0x4000) * 2
    // = 0x200.
    EXPECT_EQ(firmware->slutPointer(), (1u << 24) | 0x200u) << "space 1, byte 0x200";
    EXPECT_EQ(dut.peek(vdut::kSlutPointerLowWord), 0x0200);
    EXPECT_EQ(dut.peek(vdut::kSlutPointerHighWord), 0x0100);
    // State 7 is EndExchange and the 0 expected after the doorbell is Idle, so the moved buffer is
    // really being served.
    ASSERT_TRUE(dut.write(0x4200, 7));
    ASSERT_TRUE(dut.write(kDoorbell, 0));
    EXPECT_EQ(dut.peek(0x4200), 0);
    dut.resetForTest();
}

// Stopping and resetting differ: after a stop, go() resumes the firmware, but after a reset only
// boot() does. Both matter only while the radio processor is selected.
TEST_F(UwbFirmwareTest, RadioProcessorResetStopsServingAndStopPauses) {
    ASSERT_TRUE(dut.selectProcType(vdut::kProcTypeWifi));
    ASSERT_TRUE(dut.resetAndStop());
    EXPECT_TRUE(firmware->running()) << "the Wi-Fi processor does not run this firmware";

    ASSERT_TRUE(dut.selectProcType(vdut::kProcTypeRadio));
    ASSERT_TRUE(dut.stop());
    EXPECT_FALSE(firmware->running());
    // The doorbell rung while stopped is ignored and the state word stays as written.
    EXPECT_EQ(signal(CommandState::EndExchange), st(CommandState::EndExchange));
    ASSERT_TRUE(dut.go());
    EXPECT_TRUE(firmware->running());
    // signal() writes the state and rings again, so this does not depend on the doorbell rung
    // during the stop.
    EXPECT_EQ(signal(CommandState::EndExchange), st(CommandState::Idle));

    ASSERT_TRUE(dut.resetAndStop());
    ASSERT_TRUE(dut.go());
    EXPECT_FALSE(firmware->running()) << "after a reset the firmware must be booted again";
    EXPECT_EQ(signal(CommandState::EndExchange), st(CommandState::EndExchange));
    // The same firmware object can be booted again; base still points to its command buffer.
    firmware->boot(dut);
    EXPECT_EQ(exchange({3, 1, 0x34, 0x12, 0}), (Words{4, 1, 0x34, 0x12, 1}));
}

}  // namespace

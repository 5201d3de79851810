// The radio test variables in the firmware's handler table: payload
// decoding and answers, with the radio's state in UwbRadio.
#include <functional>
#include <span>

#include "vdut/uwb_firmware.h"
#include "vdut/uwb_radio.h"

namespace vdut {
namespace {

using Octets = std::span<const uint8_t>;
using SetAction = std::function<uint16_t(Octets)>;

// Reads a 16-bit word, low octet first, with `index` counted in words: octets 0x34 0x12 at index 0
// give 0x1234. The length is not checked here, so the caller must already hold at least 2 * index
// + 2 octets, which the minimum passed to setOnly() ensures.
uint16_t word(Octets octets, size_t index) {
    return static_cast<uint16_t>(octets[2 * index] | octets[2 * index + 1] << 8);
}

// Mirrors word(): the low octet goes first, so a value that was set reads back as the same two
// octets.
void append16(std::vector<uint8_t>& octets, uint16_t value) {
    octets.push_back(static_cast<uint8_t>(value & 0xFF));
    octets.push_back(static_cast<uint8_t>(value >> 8));
}

// A set whose payload must hold `minimum` octets.
VariableHandler setOnly(size_t minimum, SetAction action) {
    VariableHandler handler;
    // The length is checked before the action runs, so an action may index the first `minimum`
    // octets without looking at the size. A longer payload is accepted.
    handler.set = [minimum, action = std::move(action)](UwbFirmware&, Octets octets) -> uint16_t {
        if (octets.size() < minimum) return kStatusBadLength;
        return action(octets);
    };
    return handler;
}

// The start/stop commands: the start octets, 1 followed by seven 0.
VariableHandler startCommand(std::function<uint16_t()> action) {
    // The first octet alone decides; the other seven must be present but are not looked at. Eight
    // octets starting with 1 run the action and answer its status, eight starting with 0 answer
    // kStatusBadRequest, and seven octets answer kStatusBadLength.
    return setOnly(8, [action = std::move(action)](Octets octets) -> uint16_t {
        return octets[0] == 1 ? action() : kStatusBadRequest;
    });
}

// A 16-bit setting that a get reads back.
VariableHandler setting(std::function<void(uint16_t)> store, std::function<std::optional<uint16_t>()> load) {
    VariableHandler handler = setOnly(2, [store = std::move(store)](Octets octets) -> uint16_t {
        store(word(octets, 0));
        return kStatusOk;
    });
    handler.get = [load = std::move(load)](UwbFirmware&) {
        const std::optional<uint16_t> value = load();
        // An empty optional means there is no value to report, so the get answers as for an
        // unknown id, without octets.
        if (!value) return VariableReply{kStatusUnknownVariable, {}};
        VariableReply reply;
        append16(reply.octets, *value);
        return reply;
    };
    return handler;
}

// The radio's reads return an empty optional when there is no link to read; that becomes
// kStatusRadioState here.
VariableReply answerOrState(const std::optional<std::vector<uint8_t>>& octets) {
    if (!octets) return {kStatusRadioState, {}};
    return {kStatusOk, *octets};
}

// The lambdas capture the shared_ptr by value, so the radio lives at least as long as the handlers
// that use it.
void registerRadioCommands(UwbFirmware& firmware, const std::shared_ptr<UwbRadio>& radio) {
    firmware.setVariableHandler(kVarInitRadio, startCommand([radio] { return radio->init(); }));
    firmware.setVariableHandler(kVarDeinitRadio, startCommand([radio] { return radio->deinit(); }));
    firmware.setVariableHandler(kVarCwStart, setOnly(8, [radio](Octets octets) {
        return radio->startCarrier({word(octets, 0), word(octets, 1), word(octets, 2), word(octets, 3)});
    }));
    firmware.setVariableHandler(kVarCwStop, startCommand([radio] { return radio->stopCarrier(); }));
    firmware.setVariableHandler(kVarTxSetParams, setOnly(20, [radio](Octets octets) {
        RadioTxParams params;
        // The order of this list is the payload's order: octets 0-1 go to interval, 2-3 to
        // bandGroup and 18-19 to dataParam. Ten words need the 20 octets demanded above, so the
        // list and that minimum must change together.
        uint16_t* members[] = {&params.interval, &params.bandGroup, &params.tfc,      &params.rate,  &params.power,
                               &params.length,   &params.destAddr,  &params.srcAddr, &params.flags, &params.dataParam};
        for (size_t i = 0; i < std::size(members); ++i) *members[i] = word(octets, i);
        return radio->setTxParams(params);
    }));
    firmware.setVariableHandler(kVarTxStart, startCommand([radio] { return radio->startTx(); }));
    firmware.setVariableHandler(kVarTxStop, startCommand([radio] { return radio->stopTx(); }));
    firmware.setVariableHandler(kVarRxStart, setOnly(10, [radio](Octets octets) {
        return radio->startRx({word(octets, 0), word(octets, 1), word(octets, 2), word(octets, 3), word(octets, 4)});
    }));
    firmware.setVariableHandler(kVarRxStop, startCommand([radio] { return radio->stopRx(); }));

    VariableHandler counters;
    // This get has a side effect: while the radio is receiving, readCounters() lets link time pass
    // before it answers.
    counters.get = [radio](UwbFirmware&) {
        const std::optional<RadioCounters> read = radio->readCounters();
        return answerOrState(read ? std::optional(read->octets()) : std::nullopt);
    };
    firmware.setVariableHandler(kVarRxRead, std::move(counters));
    for (int band = 1; band <= 3; ++band) {
        VariableHandler bins;
        bins.get = [radio, band](UwbFirmware&) {
            const std::optional<RadioGainBins> read = radio->readGainBins(band);
            if (!read) return answerOrState(std::nullopt);
            std::vector<uint8_t> octets;
            for (uint32_t bin : *read) {
                // Low word first, and append16() puts the low octet first, so a bin of 0x00010002
                // travels as 02 00 01 00.
                append16(octets, static_cast<uint16_t>(bin & 0xFFFF));
                append16(octets, static_cast<uint16_t>(bin >> 16));
            }
            return answerOrState(octets);
        };
        // The ids of the three bands must be consecutive: band 1 uses the constant itself, band 3
        // the id two above it.
        firmware.setVariableHandler(static_cast<uint16_t>(kVarRxGainBinsBand1 + band - 1), std::move(bins));
    }
}

void registerLineAndClockSettings(UwbFirmware& firmware, const std::shared_ptr<UwbRadio>& radio) {
    // The direction is wrapped in an optional to fit setting(), so its get has a value even before
    // the first set.
    firmware.setVariableHandler(
        kVarGpioAssign, setting([radio](uint16_t direction) { radio->assignGpio(direction); },
                                [radio] { return std::optional(radio->snapshot().gpioDirection); }));

    // Set: mask and value of the output latch.  Get: direction, then the lines' levels.
    VariableHandler levels = setOnly(4, [radio](Octets octets) {
        radio->setGpio(word(octets, 0), word(octets, 1));
        return kStatusOk;
    });
    levels.get = [radio](UwbFirmware&) {
        VariableReply reply;
        append16(reply.octets, radio->snapshot().gpioDirection);
        append16(reply.octets, radio->gpioLevels());
        return reply;
    };
    firmware.setVariableHandler(kVarGpioLevels, std::move(levels));

    firmware.setVariableHandler(kVarXtalTrim, setting([radio](uint16_t trim) { radio->setXtalTrim(trim); },
                                                      [radio] { return radio->snapshot().xtalTrim; }));
    firmware.setVariableHandler(kVarPcieTxLevel, setting([radio](uint16_t level) { radio->setPcieTxLevel(level); },
                                                         [radio] { return radio->snapshot().pcieTxLevel; }));
    firmware.setVariableHandler(kVarPcieDeEmphasis,
                                setting([radio](uint16_t value) { radio->setPcieDeEmphasis(value); },
                                        [radio] { return radio->snapshot().pcieDeEmphasis; }));
}

}  // namespace

// The handlers and the caller share ownership of the new radio.
std::shared_ptr<UwbRadio> installUwbRadio(UwbFirmware& firmware) {
    auto radio = std::make_shared<UwbRadio>();
    registerRadioCommands(firmware, radio);
    registerLineAndClockSettings(firmware, radio);
    return radio;
}

// There is no null check, so radio_ must point to a radio before the first call.
UwbRadio& UwbFirmware::radio() const { return *radio_; }

}  // namespace vdut

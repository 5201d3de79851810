// Radio test commands: records filled from a parameter structure, plain
// start/stop commands, and reading commands that return a structure.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "handlers.h"
#include "testfront/arguments.h"
#include "vormak/radio.h"

namespace orxvormak {
namespace {

using testfront::Call;

// One 16-bit record member and the script field it is read from.
template <typename Record>
struct Member {
    const char* field;
    std::uint16_t Record::*member;
};

// Argument 2 must be a structure; its element 0 fills the record in member
// order (absent fields give 0).  Fields the record does not name, and values
// that do not fit their member, are passed over with a warning.
template <typename Record, std::size_t N>
void runStructureCommand(Call& call, const char* command, const Member<Record> (&members)[N],
                         int (*operation)(const Record*)) {
    const ovaArray* parameters = testfront::structureArgument(call, command);
    std::array<const char*, N> names{};
    for (std::size_t k = 0; k < N; ++k) names[k] = members[k].field;
    testfront::warnUnreadFields(call, command, parameters, names);
    Record record{};
    for (const Member<Record>& m : members)
        record.*m.member = testfront::checkedFieldWord(call, command, parameters, m.field);
    call.reportStatus(operation(&record), 0);
}

// Result field names and how each is read from the library's record.
template <typename Record>
struct ResultField {
    const char* name;
    double (*read)(const Record&);
};

// Creates the result structure in slot 0 before the call, reports the
// status in slot 1, and fills the fields only when the call succeeded.
// `record` enters with what the operation reads from it (gpio_get's mask).
template <typename Record, std::size_t N>
void runReadingCommand(Call& call, const ResultField<Record> (&fields)[N], Record& record,
                       int (*operation)(Record*)) {
    std::array<const char*, N> names{};
    for (std::size_t k = 0; k < N; ++k) names[k] = fields[k].name;
    ovaArray* result = testfront::createResultStructure(call, names);
    const int status = operation(&record);
    call.reportStatus(status, 1);
    if (status != VORMAK_OK) return;
    for (const ResultField<Record>& field : fields) testfront::setNumberField(result, field.name, field.read(record));
}

constexpr Member<vormak_xtal_trim> kXtalTrim[] = {{"trim", &vormak_xtal_trim::trim}};

constexpr Member<vormak_cw_params> kCwParams[] = {
    {"band_num", &vormak_cw_params::band_num},
    {"type", &vormak_cw_params::type},
    {"amplitude", &vormak_cw_params::amplitude},
    {"carrier_num", &vormak_cw_params::carrier_num},
};

constexpr Member<vormak_tx_params> kTxParams[] = {
    {"interval", &vormak_tx_params::interval},   {"band_group", &vormak_tx_params::band_group},
    {"tfc", &vormak_tx_params::tfc},             {"rate", &vormak_tx_params::rate},
    {"power", &vormak_tx_params::power},         {"length", &vormak_tx_params::length},
    {"dest_addr", &vormak_tx_params::dest_addr}, {"src_addr", &vormak_tx_params::src_addr},
    {"flags", &vormak_tx_params::flags},         {"data_param", &vormak_tx_params::data_param},
};

constexpr Member<vormak_rx_params> kRxParams[] = {
    {"band_group", &vormak_rx_params::band_group}, {"tfc", &vormak_rx_params::tfc},
    {"flags", &vormak_rx_params::flags},           {"src_addr", &vormak_rx_params::src_addr},
    {"dest_addr", &vormak_rx_params::dest_addr},
};

constexpr Member<vormak_gpio_assignment> kGpioAssignment[] = {{"direction", &vormak_gpio_assignment::direction}};

constexpr Member<vormak_gpio_levels> kGpioLevels[] = {
    {"mask", &vormak_gpio_levels::mask},
    {"value", &vormak_gpio_levels::value},
};

using Counters = vormak_rx_counters;

// Word 5 is not passed to scripts; sum_snr is the one signed word.
constexpr ResultField<Counters> kCounterFields[] = {
    {"count_total", [](const Counters& c) { return double(c.count_total); }},
    {"count_error_all", [](const Counters& c) { return double(c.count_error_all); }},
    {"count_error_fcs", [](const Counters& c) { return double(c.count_error_fcs); }},
    {"count_error_hcs", [](const Counters& c) { return double(c.count_error_hcs); }},
    {"count_error_discard", [](const Counters& c) { return double(c.count_error_discard); }},
    {"count_rate53", [](const Counters& c) { return double(c.count_rate53); }},
    {"count_rate80", [](const Counters& c) { return double(c.count_rate80); }},
    {"count_rate106", [](const Counters& c) { return double(c.count_rate106); }},
    {"count_rate160", [](const Counters& c) { return double(c.count_rate160); }},
    {"count_rate200", [](const Counters& c) { return double(c.count_rate200); }},
    {"count_rate320", [](const Counters& c) { return double(c.count_rate320); }},
    {"count_rate400", [](const Counters& c) { return double(c.count_rate400); }},
    {"count_rate480", [](const Counters& c) { return double(c.count_rate480); }},
    {"fail_map", [](const Counters& c) { return double(c.fail_map); }},
    {"sum_snr", [](const Counters& c) { return double(c.sum_snr); }},
    {"sum_lna_gain_index", [](const Counters& c) { return double(c.sum_lna_gain_index); }},
    {"sum_band_1_gain_index", [](const Counters& c) { return double(c.sum_band_1_gain_index); }},
    {"sum_band_2_gain_index", [](const Counters& c) { return double(c.sum_band_2_gain_index); }},
    {"sum_band_3_gain_index", [](const Counters& c) { return double(c.sum_band_3_gain_index); }},
    {"pkt_len_bytes", [](const Counters& c) { return double(c.pkt_len_bytes); }},
};

using GainBins = vormak_rx_gain_bins;

template <std::size_t Bin>
constexpr ResultField<GainBins> binField(const char* name) {
    return {name, [](const GainBins& b) { return double(b.rx_gain_index_bin[Bin]); }};
}

constexpr ResultField<GainBins> kGainBinFields[] = {
    binField<0>("rx_gain_index_bin_0"),   binField<1>("rx_gain_index_bin_1"),   binField<2>("rx_gain_index_bin_2"),
    binField<3>("rx_gain_index_bin_3"),   binField<4>("rx_gain_index_bin_4"),   binField<5>("rx_gain_index_bin_5"),
    binField<6>("rx_gain_index_bin_6"),   binField<7>("rx_gain_index_bin_7"),   binField<8>("rx_gain_index_bin_8"),
    binField<9>("rx_gain_index_bin_9"),   binField<10>("rx_gain_index_bin_10"), binField<11>("rx_gain_index_bin_11"),
    binField<12>("rx_gain_index_bin_12"), binField<13>("rx_gain_index_bin_13"), binField<14>("rx_gain_index_bin_14"),
    binField<15>("rx_gain_index_bin_15"), binField<16>("rx_gain_index_bin_16"), binField<17>("rx_gain_index_bin_17"),
    binField<18>("rx_gain_index_bin_18"),
};
static_assert(std::size(kGainBinFields) == VORMAK_RX_GAIN_BINS);

constexpr ResultField<vormak_gpio_levels> kGpioLevelFields[] = {
    {"mask", [](const vormak_gpio_levels& l) { return double(l.mask); }},
    {"value", [](const vormak_gpio_levels& l) { return double(l.value); }},
};

void readGainBins(Call& call, int (*operation)(GainBins*)) {
    GainBins bins{};
    runReadingCommand(call, kGainBinFields, bins, operation);
}

}  // namespace

void initRadio(Call& call) { call.reportStatus(vormak_init_radio(), 0); }
void deinitRadio(Call& call) { call.reportStatus(vormak_deinit_radio(), 0); }
void cwStop(Call& call) { call.reportStatus(vormak_cw_stop(), 0); }
void txStart(Call& call) { call.reportStatus(vormak_tx_start(), 0); }
void txStop(Call& call) { call.reportStatus(vormak_tx_stop(), 0); }
void rxStop(Call& call) { call.reportStatus(vormak_rx_stop(), 0); }

void setXtalTrim(Call& call) { runStructureCommand(call, "set_xtal_trim", kXtalTrim, vormak_set_xtal_trim); }
void cwStart(Call& call) { runStructureCommand(call, "cw_start", kCwParams, vormak_cw_start); }
void txSetParams(Call& call) { runStructureCommand(call, "tx_set_params", kTxParams, vormak_tx_set_params); }
void rxStart(Call& call) { runStructureCommand(call, "rx_start", kRxParams, vormak_rx_start); }
void gpioAssign(Call& call) { runStructureCommand(call, "gpio_assign", kGpioAssignment, vormak_gpio_assign); }
void gpioSet(Call& call) { runStructureCommand(call, "gpio_set", kGpioLevels, vormak_gpio_set); }

void rxRead(Call& call) {
    Counters counters{};
    runReadingCommand(call, kCounterFields, counters, vormak_rx_read);
}

void rxReadBand1(Call& call) { readGainBins(call, vormak_rx_read_band_1); }
void rxReadBand2(Call& call) { readGainBins(call, vormak_rx_read_band_2); }
void rxReadBand3(Call& call) { readGainBins(call, vormak_rx_read_band_3); }

// All lines unless the script passes a structure whose field mask names the
// lines to read; the library returns the levels ANDed with the mask.
void gpioGet(Call& call) {
    vormak_gpio_levels levels{};
    levels.mask = 0xFFFF;
    const ovaArray* selection = call.argument(2);
    if (selection != nullptr && ovaIsStruct(selection)) {
        static constexpr const char* kRead[] = {"mask"};
        testfront::warnUnreadFields(call, "gpio_get", selection, kRead);
        if (ovaGetField(selection, 0, "mask") != nullptr)
            levels.mask = testfront::checkedFieldWord(call, "gpio_get", selection, "mask");
    }
    runReadingCommand(call, kGpioLevelFields, levels, vormak_gpio_get);
}

}  // namespace orxvormak

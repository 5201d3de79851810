// Radio, GPIO and debug commands: records filled from a parameter
// structure, and reading commands that return a structure.  The plain start
// and stop commands are the kit's statusOf handlers in the table.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "brisel.h"
#include "handlers.h"
#include "records.h"
#include "kit/arguments.h"
#include "kit/records.h"

namespace orxbrisel {

using namespace records;
using kit::Call;
using kit::ResultField;
using kit::runReadingCommand;
using kit::runStructureCommand;

void setXtalTrim(Call& call) { runStructureCommand(call, "set_xtal_trim", kXtalTrim, brisel_set_xtal_trim); }
void cwStart(Call& call) { runStructureCommand(call, "cw_start", kCwParams, brisel_cw_start); }
void setFemTxRxEn(Call& call) { runStructureCommand(call, "set_fem_txrx_en", kFemTxRxEn, brisel_set_fem_txrx_en); }
void setDeepSleepCoex(Call& call) {
    runStructureCommand(call, "set_deep_sleep_coex", kDeepSleepCoex, brisel_set_deep_sleep_coex);
}
void deepSleep(Call& call) { runStructureCommand(call, "deep_sleep", kDeepSleep, brisel_deep_sleep); }
void txSetPersistData(Call& call) {
    runStructureCommand(call, "tx_set_persist_data", kTxPersistData, brisel_tx_set_persist_data);
}
void txSetParams(Call& call) { runStructureCommand(call, "tx_set_params", kTxParams, brisel_tx_set_params); }
void rxStart(Call& call) { runStructureCommand(call, "rx_start", kRxParams, brisel_rx_start); }
void gpioAssign(Call& call) { runStructureCommand(call, "gpio_assign", kGpioAssignment, brisel_gpio_assign); }
void gpioSet(Call& call) { runStructureCommand(call, "gpio_set", kGpioSetLevels, brisel_gpio_set); }

void txRead(Call& call) {
    brisel_tx_counters counters{};
    runReadingCommand(call, kTxCounterFields, counters, brisel_tx_read);
}

void rxRead(Call& call) {
    brisel_rx_counters counters{};
    runReadingCommand(call, kRxCounterFields, counters, brisel_rx_read);
}

// The record starts cleared; a structure argument with field mask chooses
// the lines to read (the library reads all for mask 0).  Anything else in
// its place is refused rather than read as "all lines".
void gpioGet(Call& call) {
    brisel_gpio_levels levels{};
    if (const ovaArray* selection = call.argument(2)) {
        if (!ovaIsStruct(selection)) kit::raise("Brisel 'gpio_get': if present, the parameter must be a structure");
        kit::warnUnreadFields(call, "gpio_get", selection, kit::fieldNames(kGpioSelection));
        kit::fillRecord(call, "gpio_get", selection, kGpioSelection, levels);
    }
    runReadingCommand(call, kGpioLevelFields, levels, brisel_gpio_get);
}

// debug_cmd(command [, parameters]): the reply's values and a row of at
// most BRISEL_DEBUG_REPLY_WORDS buffer words, whatever count it claims.
void debugCmd(Call& call) {
    ovaArray* result = kit::createResultStructure(call, kDebugResultNames);
    const ovaArray* command = call.argument(2);
    if (command == nullptr || !ovaIsNumeric(command) || ovaIsEmpty(command)) {
        kit::raise("Brisel 'debug_cmd': numeric parameter required");
    }
    // A NaN, a fraction or a second number is a mistake, not command 0 or the first number.
    const double number = ovaGetScalar(command);
    if (ovaGetNumberOfElements(command) != 1 || !std::isfinite(number) || number != std::trunc(number) || number < 0 ||
        number > 0xFFFF) {
        kit::raise("Brisel 'debug_cmd': the command (argument 2) must be one whole number from 0 to 65535");
    }
    brisel_debug_request request{};
    request.command = static_cast<std::uint16_t>(number);
    if (const ovaArray* parameters = call.argument(3)) {
        if (!ovaIsStruct(parameters)) kit::raise("Brisel 'debug_cmd': if present, the second parameter must be a structure");
        kit::warnUnreadFields(call, "debug_cmd", parameters, kit::fieldNames(kDebugParams));
        kit::fillRecord(call, "debug_cmd", parameters, kDebugParams, request);
    }

    brisel_debug_reply reply{};
    const int status = brisel_debug_cmd(&request, &reply);
    call.reportStatus(status, 1);
    if (status != BRISEL_OK) return;
    for (const ResultField<brisel_debug_reply>& field : kDebugReplyFields) {
        kit::setNumberField(result, field.name, field.read(reply));
    }
    const std::size_t count = std::min<std::size_t>(reply.count, BRISEL_DEBUG_REPLY_WORDS);
    ovaArray* buffer = ovaCreateDoubleMatrix(1, count, 0);
    if (double* values = ovaGetPr(buffer)) std::copy_n(reply.buf, count, values);
    ovaSetField(result, 0, "buf", buffer);
}

}  // namespace orxbrisel

// The records keep the layout callers compile against.
#include <cstddef>

#include "brisel.h"

static_assert(sizeof(brisel_version) == 8);
static_assert(sizeof(brisel_cw_params) == 18);
static_assert(sizeof(brisel_tx_persist_data) == 4);
// The offsets pin the places where padding or a reordered member would shift what follows. The
// six-octet addresses sit back to back: 32, 38, then custom_data at 44.
static_assert(offsetof(brisel_tx_params, dest_addr) == 14);
static_assert(offsetof(brisel_tx_params, flags) == 20);
static_assert(offsetof(brisel_tx_params, interval) == 24);
static_assert(offsetof(brisel_tx_params, src_addr) == 32);
static_assert(offsetof(brisel_tx_params, bssid) == 38);
static_assert(offsetof(brisel_tx_params, custom_data) == 44);
// The payload is 1180 words of 16 bits, directly after the 44-byte header.
static_assert(sizeof(brisel_tx_params) == 44 + 2 * 1180);
static_assert(sizeof(brisel_tx_counters) == 8);
static_assert(offsetof(brisel_rx_params, mac_addr) == 10 && sizeof(brisel_rx_params) == 16);
// rateCounter in radio_test.cpp copies this record as 39 words and relies on the last rate, 27,
// being word 11 + 27 = 38.
static_assert(sizeof(brisel_rx_counters) == 39 * 4);
static_assert(offsetof(brisel_rx_counters, ctr_rate11nsg_72m2bps) == 38 * 4);
static_assert(sizeof(brisel_gpio_assignment) == 32);
static_assert(sizeof(brisel_gpio_set_levels) == 6 && sizeof(brisel_gpio_levels) == 4);
static_assert(offsetof(brisel_config_value, buf) == 8 && sizeof(brisel_config_value) == 8 + 2 * 2048);
static_assert(sizeof(brisel_debug_request) == 2068);
static_assert(offsetof(brisel_debug_request, param0) == 10 && offsetof(brisel_debug_request, buf) == 18);
static_assert(offsetof(brisel_debug_reply, count) == 16);
// The 230 words here are the limit that debug_cmd names when it refuses a longer buffer.
static_assert(offsetof(brisel_debug_reply, buf) == 20 && sizeof(brisel_debug_reply) == 20 + 2 * 230);

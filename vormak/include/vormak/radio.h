/* Radio test commands of the radio test library: radio on and off, carrier
 * wave, test frame transmission, reception with counters and gain bins,
 * GPIO lines, crystal trim, PCIe transmit settings and raw firmware
 * configuration values.  Each export is one zqcmd command to the running
 * firmware; records travel as their members' octets in member order, least
 * significant octet first.  The firmware keeps the radio's state and
 * decides whether a command is allowed; the library checks only lengths.
 *
 * Every export returns VORMAK_OK (0) or a status from vormak.h with a
 * last-error text written first:
 *   1  no connection, or a missing record: "Object NULL pointer"
 *      (vormak_init_radio: "Unable to connect, object NULL pointer")
 *   2  a get command failed: "Failed to communicate to chip or bad command,
 *      check correct firmware loaded", or its answer had the wrong length:
 *      "Bad read length, check correct firmware version loaded"
 *   3  a set command failed or the firmware refused it: "Failed to
 *      communicate to chip or bad command, check correct firmware loaded"
 * A result record is written only on success. */
#ifndef VORMAK_RADIO_H
#define VORMAK_RADIO_H

#include <stdint.h>

#include "vormak/vormak.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Carrier wave parameters; sent as 16 octets, the last 8 zero. */
typedef struct vormak_cw_params {
    uint16_t band_num;
    uint16_t type;
    uint16_t amplitude;
    uint16_t carrier_num;
} vormak_cw_params;

/* Transmit parameters, 20 octets. */
typedef struct vormak_tx_params {
    uint16_t interval;
    uint16_t band_group;
    uint16_t tfc;
    uint16_t rate;
    uint16_t power;
    uint16_t length;
    uint16_t dest_addr;
    uint16_t src_addr;
    uint16_t flags;
    uint16_t data_param;
} vormak_tx_params;

/* Receive parameters, 10 octets. */
typedef struct vormak_rx_params {
    uint16_t band_group;
    uint16_t tfc;
    uint16_t flags;
    uint16_t src_addr;
    uint16_t dest_addr;
} vormak_rx_params;

/* GPIO direction bits; sent followed by 6 zero octets. */
typedef struct vormak_gpio_assignment {
    uint16_t direction;
} vormak_gpio_assignment;

/* GPIO levels.  vormak_gpio_set sends mask and value followed by 4 zero
 * octets; vormak_gpio_get reads mask and writes value (the lines' levels
 * ANDed with mask). */
typedef struct vormak_gpio_levels {
    uint16_t mask;
    uint16_t value;
} vormak_gpio_levels;

/* Crystal trim; sent followed by 6 zero octets. */
typedef struct vormak_xtal_trim {
    uint16_t trim;
} vormak_xtal_trim;

/* PCIe transmit level; sent followed by 6 zero octets. */
typedef struct vormak_pcie_tx_level {
    uint16_t pcieTxLevel;
} vormak_pcie_tx_level;

/* PCIe transmit de-emphasis; sent followed by 6 zero octets. */
typedef struct vormak_pcie_de_emphasis {
    uint16_t pcieDeEmphasis;
} vormak_pcie_de_emphasis;

/* Receive counters, decoded from exactly 82 octets: the twenty 32-bit words
 * in this order, then pkt_len_bytes.  sum_snr is a signed sum; every other
 * word is unsigned.  word5 has no meaning to scripts. */
typedef struct vormak_rx_counters {
    uint32_t count_total;
    uint32_t count_error_all;
    uint32_t count_error_fcs;
    uint32_t count_error_hcs;
    uint32_t count_error_discard;
    uint32_t word5;
    uint32_t count_rate53;
    uint32_t count_rate80;
    uint32_t count_rate106;
    uint32_t count_rate160;
    uint32_t count_rate200;
    uint32_t count_rate320;
    uint32_t count_rate400;
    uint32_t count_rate480;
    uint32_t fail_map;
    int32_t sum_snr;
    uint32_t sum_lna_gain_index;
    uint32_t sum_band_1_gain_index;
    uint32_t sum_band_2_gain_index;
    uint32_t sum_band_3_gain_index;
    uint16_t pkt_len_bytes;
} vormak_rx_counters;

/* Octets of the receive counters answer. */
#define VORMAK_RX_COUNTERS_OCTETS 82

/* Gain index histogram of one band, decoded from exactly 76 octets. */
#define VORMAK_RX_GAIN_BINS 19
#define VORMAK_RX_GAIN_BINS_OCTETS 76
typedef struct vormak_rx_gain_bins {
    uint32_t rx_gain_index_bin[VORMAK_RX_GAIN_BINS]; /* rx_gain_index_bin_0 .. _18 */
} vormak_rx_gain_bins;

/* Radio on and off. */
VORMAK_API int vormak_init_radio(void);
VORMAK_API int vormak_deinit_radio(void);

/* Carrier wave. */
VORMAK_API int vormak_cw_start(const vormak_cw_params* params);
VORMAK_API int vormak_cw_stop(void);

/* Test frame transmission: parameters first, then start. */
VORMAK_API int vormak_tx_set_params(const vormak_tx_params* params);
VORMAK_API int vormak_tx_start(void);
VORMAK_API int vormak_tx_stop(void);

/* Reception and its counters. */
VORMAK_API int vormak_rx_start(const vormak_rx_params* params);
VORMAK_API int vormak_rx_stop(void);
VORMAK_API int vormak_rx_read(vormak_rx_counters* counters);
VORMAK_API int vormak_rx_read_band_1(vormak_rx_gain_bins* bins);
VORMAK_API int vormak_rx_read_band_2(vormak_rx_gain_bins* bins);
VORMAK_API int vormak_rx_read_band_3(vormak_rx_gain_bins* bins);

/* GPIO lines.  vormak_gpio_get needs an answer of at least 4 octets, else
 * status 2 with "Bad read length, check correct firmware version loaded". */
VORMAK_API int vormak_gpio_assign(const vormak_gpio_assignment* assignment);
VORMAK_API int vormak_gpio_set(const vormak_gpio_levels* levels);
VORMAK_API int vormak_gpio_get(vormak_gpio_levels* levels);

/* Crystal trim and PCIe transmit settings. */
VORMAK_API int vormak_set_xtal_trim(const vormak_xtal_trim* trim);
VORMAK_API int vormak_set_pcie_tx_level(const vormak_pcie_tx_level* level);
VORMAK_API int vormak_set_pcie_de_emphasis(const vormak_pcie_de_emphasis* deEmphasis);

/* Raw firmware configuration values.
 * vormak_mib_set sends `length` octets; octets may be NULL only when length
 * is 0.  A varId or length outside 0..65535 is refused with status 1 and a
 * text naming it, and nothing is sent.
 * vormak_mib_get: on entry *length is the room in buffer, in octets; on
 * success it is the number of octets written.  An answer longer than the
 * room fails with status 2 and "the answer of N octets does not fit the
 * buffer of M octets", nothing is written, and *length is set to the N
 * octets needed, so that the call can be repeated with a larger buffer.  An
 * empty answer writes nothing and sets *length to 0. */
VORMAK_API int vormak_mib_set(int varId, const uint8_t* octets, int length);
VORMAK_API int vormak_mib_get(int varId, uint8_t* buffer, uint16_t* length);

#ifdef __cplusplus
}
#endif

#endif

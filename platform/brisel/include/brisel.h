/* brisel: the Wi-Fi test library.  One connection with one Wi-Fi DUT per
 * process: connect, firmware load, radio, carrier wave, frame transmission
 * and reception with counters, GPIO, crystal trim, configuration values and
 * debug commands.
 *
 * Every operation but brisel_get_firmware_version and brisel_get_last_error
 * returns a status, 0 for success; a failure first writes a text into the
 * library's last-error buffer.  Records are plain structures whose members
 * are 16-bit unless their type says otherwise; multi-member values are most
 * significant first.
 *
 * Order of work: brisel_connect, brisel_load_firmware, brisel_init_radio,
 * then one radio activity at a time (carrier wave, transmission, reception),
 * brisel_deinit_radio, brisel_disconnect.  Commands out of this order fail
 * with a text that names the command to call first. */
#ifndef BRISEL_H
#define BRISEL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BRISEL_API __attribute__((visibility("default")))

/* Status codes. */
enum {
    BRISEL_OK = 0,
    BRISEL_NOT_CONNECTED = 1, /* no connection, or the connect settings were refused */
    BRISEL_FIRMWARE = 2,      /* no firmware loaded, or the firmware file could not be used */
    BRISEL_WRONG_STATE = 3,   /* command out of order (radio off, activity running or not started) */
    BRISEL_BAD_ARGUMENT = 4,  /* a record member is out of its range */
    BRISEL_DUT_ERROR = 5      /* the DUT refused the command */
};

/* Configuration value id that sends a buffer: val0 is the number of buf words. */
#define BRISEL_VID_EXTENDED 0xF111u

#define BRISEL_ADDRESS_WORDS 3        /* MAC address: three 16-bit words */
#define BRISEL_CUSTOM_DATA_WORDS 1180 /* custom payload words of tx_set_params */
#define BRISEL_GPIO_LINES 16
#define BRISEL_VALUE_BUFFER_WORDS 2048
#define BRISEL_DEBUG_REQUEST_BUFFER_WORDS 1025 /* makes the request 2068 octets */
#define BRISEL_DEBUG_REPLY_WORDS 230

/* Library version, most significant part first. */
typedef struct brisel_version {
    uint16_t major;
    uint16_t minor;
    uint16_t release;
    uint16_t build;
} brisel_version;

typedef struct brisel_xtal_trim {
    uint16_t trim; /* crystal load trim, 0..127 (64 is the centre) */
} brisel_xtal_trim;

/* iface: 0 the 2.4 GHz radio, 1 the 5 GHz radio.  channel: 1..14 at
 * 2.4 GHz; 36..64, 100..144, 149..165 (multiples of 4, and 165) at 5 GHz.
 * freq: 0 for the channel's centre, else that centre in MHz.  sfactor is
 * handed to the radio unchanged. */
typedef struct brisel_cw_params {
    uint16_t iface;
    uint16_t channel;
    uint16_t sfactor;
    uint16_t freq;
    uint16_t type; /* 0 unmodulated carrier, 1 single tone, 2 two tones */
    uint16_t amplitude;
    uint16_t freq1; /* tone offsets, kHz */
    uint16_t freq2;
    uint16_t phase;
} brisel_cw_params;

typedef struct brisel_fem_txrx_en {
    uint16_t wl_tx_en_2g5;
    uint16_t wl_rx_en_2g5;
    uint16_t wl_tx_en_5g;
    uint16_t wl_rx_en_5g;
} brisel_fem_txrx_en;

typedef struct brisel_deep_sleep_coex {
    uint16_t deep_sleep_on;
} brisel_deep_sleep_coex;

typedef struct brisel_deep_sleep_params {
    uint16_t enter_deep_sleep; /* 1 enters deep sleep, 0 wakes the chip */
} brisel_deep_sleep_params;

/* Frames a transmission sends before it stops; 0 sends until tx_stop.  Kept
 * across transmissions; tx_set_params takes it over. */
typedef struct brisel_tx_persist_data {
    uint32_t num_frames_to_send;
} brisel_tx_persist_data;

/* rate: index into the rate table, in the order of the receive counters
 * ctr_rate1 .. ctr_rate11nsg_72m2bps (0..27); the 11b rates 0..3 exist only
 * at 2.4 GHz.  length: payload octets, 1..2304.  interval: microseconds from
 * the start of one frame to the start of the next (at least the frame's
 * airtime). */
typedef struct brisel_tx_params {
    uint16_t iface;
    uint16_t channel;
    uint16_t sfactor;
    uint16_t freq;
    uint16_t rate;
    uint16_t power;
    uint16_t length;
    uint16_t dest_addr[BRISEL_ADDRESS_WORDS];
    uint16_t flags;
    uint16_t data_param;
    uint32_t interval;
    uint16_t ana_thresh;
    uint16_t dig_thresh;
    uint16_t src_addr[BRISEL_ADDRESS_WORDS];
    uint16_t bssid[BRISEL_ADDRESS_WORDS];
    uint16_t custom_data[BRISEL_CUSTOM_DATA_WORDS];
} brisel_tx_params;

/* Transmit counters: flags bit 0 transmitting, bit 1 sends until tx_stop. */
#define BRISEL_TX_ACTIVE 0x1u
#define BRISEL_TX_CONTINUOUS 0x2u
typedef struct brisel_tx_counters {
    uint32_t flags;
    uint32_t ctr_frames_left_to_send;
} brisel_tx_counters;

/* Receive flags: bit 0 takes 802.11n frames, bit 1 with the short guard
 * interval (11nsg rates instead of 11n). */
#define BRISEL_RX_HT 0x1u
#define BRISEL_RX_SHORT_GI 0x2u
typedef struct brisel_rx_params {
    uint16_t iface;
    uint16_t channel;
    uint16_t sfactor;
    uint16_t freq;
    uint16_t flags;
    uint16_t mac_addr[BRISEL_ADDRESS_WORDS];
} brisel_rx_params;

/* Receive counters since rx_start.  ctr_total = ctr_no_error + ctr_crc_error
 * + ctr_bad_signal; the rate counters count the frames received without
 * error.  Frequency offsets in Hz, RSSI in dBm, SNR in dB, interval in ms
 * since rx_start. */
typedef struct brisel_rx_counters {
    uint32_t ctr_total;
    uint32_t ctr_no_error;
    uint32_t ctr_crc_error;
    uint32_t ctr_bad_signal;
    int32_t freq_offset_cur;
    int32_t freq_offset_avg;
    int32_t rssi_cur;
    int32_t rssi_avg;
    int32_t snr_cur;
    int32_t snr_avg;
    uint32_t interval;
    uint32_t ctr_rate1;
    uint32_t ctr_rate2;
    uint32_t ctr_rate5;
    uint32_t ctr_rate11;
    uint32_t ctr_rate6;
    uint32_t ctr_rate9;
    uint32_t ctr_rate12;
    uint32_t ctr_rate18;
    uint32_t ctr_rate24;
    uint32_t ctr_rate36;
    uint32_t ctr_rate48;
    uint32_t ctr_rate54;
    uint32_t ctr_rate11n_6m5bps;
    uint32_t ctr_rate11n_13mbps;
    uint32_t ctr_rate11n_19m5bps;
    uint32_t ctr_rate11n_26mbps;
    uint32_t ctr_rate11n_39mbps;
    uint32_t ctr_rate11n_52mbps;
    uint32_t ctr_rate11n_58m5bps;
    uint32_t ctr_rate11n_65mbps;
    uint32_t ctr_rate11nsg_7m2bps;
    uint32_t ctr_rate11nsg_14m4bps;
    uint32_t ctr_rate11nsg_21m7bps;
    uint32_t ctr_rate11nsg_28m9bps;
    uint32_t ctr_rate11nsg_43m3bps;
    uint32_t ctr_rate11nsg_57m8bps;
    uint32_t ctr_rate11nsg_65mbps;
    uint32_t ctr_rate11nsg_72m2bps;
} brisel_rx_counters;

/* usage per line: 0 input, 1 output, 2 radio function (FEM control). */
typedef struct brisel_gpio_assignment {
    uint16_t usage[BRISEL_GPIO_LINES];
} brisel_gpio_assignment;

/* Output lines in mask take value; lines in toggle are inverted after that. */
typedef struct brisel_gpio_set_levels {
    uint16_t mask;
    uint16_t value;
    uint16_t toggle;
} brisel_gpio_set_levels;

/* In: mask selects the lines to read (0 reads all).  Out: mask the lines
 * read, value their levels. */
typedef struct brisel_gpio_levels {
    uint16_t mask;
    uint16_t value;
} brisel_gpio_levels;

/* A configuration value: vid with val0..val2, or with vid
 * BRISEL_VID_EXTENDED the first val0 words of buf. */
typedef struct brisel_config_value {
    uint16_t vid;
    uint16_t val0;
    uint16_t val1;
    uint16_t val2;
    uint16_t buf[BRISEL_VALUE_BUFFER_WORDS];
} brisel_config_value;

/* Debug commands: 0 ping, 1 a buffer of uparam0 words counting up from
 * uparam1, 2 the number of debug commands since the firmware was loaded
 * (uval0 and uval1, low word first).  Every reply echoes uparam0..3 and param0..3 into
 * uval0..3 and val0..3. */
typedef struct brisel_debug_request {
    uint16_t command;
    uint16_t uparam0;
    uint16_t uparam1;
    uint16_t uparam2;
    uint16_t uparam3;
    int16_t param0;
    int16_t param1;
    int16_t param2;
    int16_t param3;
    uint16_t buf[BRISEL_DEBUG_REQUEST_BUFFER_WORDS];
} brisel_debug_request;

typedef struct brisel_debug_reply {
    uint16_t uval0;
    uint16_t uval1;
    uint16_t uval2;
    uint16_t uval3;
    int16_t val0;
    int16_t val1;
    int16_t val2;
    int16_t val3;
    uint16_t count; /* words of buf filled */
    uint16_t reserved;
    uint16_t buf[BRISEL_DEBUG_REPLY_WORDS];
} brisel_debug_reply;

/* Opens the transport with `settings` (NULL, "" or blanks: the transport's
 * default; else blank-separated NAME=VALUE items beginning with SPITRANS=)
 * and selects the Wi-Fi chip; fails when the DUT is not one.  On the virtual
 * DUT SIMPER=<percent> sets the simulated peer's packet error rate (0..100)
 * and SIMSEED=<number> its random seed.  A new connect drops the connection
 * held before; brisel_disconnect closes the transport connect opened. */
BRISEL_API int brisel_connect(const char* settings);
BRISEL_API int brisel_disconnect(void* reserved);
/* The file must exist, be readable and begin with a firmware header line
 * "brisel-wifi-firmware A.B.C.D"; it is downloaded into the chip and started. */
BRISEL_API int brisel_load_firmware(const char* path);

BRISEL_API int brisel_get_version(brisel_version* version);
/* Packed version of the loaded firmware, most significant byte first; 0
 * without firmware. */
BRISEL_API uint32_t brisel_get_firmware_version(void);
/* The library's last-error buffer (256 characters). */
BRISEL_API const char* brisel_get_last_error(void);

BRISEL_API int brisel_set_value(const brisel_config_value* value);
BRISEL_API int brisel_init_radio(void* reserved);
BRISEL_API int brisel_deinit_radio(void* reserved);

BRISEL_API int brisel_set_xtal_trim(const brisel_xtal_trim* trim);
BRISEL_API int brisel_cw_start(const brisel_cw_params* params);
BRISEL_API int brisel_cw_stop(void* reserved);
BRISEL_API int brisel_set_fem_txrx_en(const brisel_fem_txrx_en* enables);
BRISEL_API int brisel_set_deep_sleep_coex(const brisel_deep_sleep_coex* coex);
BRISEL_API int brisel_deep_sleep(const brisel_deep_sleep_params* sleep);

BRISEL_API int brisel_tx_set_persist_data(const brisel_tx_persist_data* data);
BRISEL_API int brisel_tx_set_params(const brisel_tx_params* params);
BRISEL_API int brisel_tx_start(void* reserved);
BRISEL_API int brisel_tx_stop(void* reserved);
BRISEL_API int brisel_tx_read(brisel_tx_counters* counters);

BRISEL_API int brisel_rx_start(const brisel_rx_params* params);
BRISEL_API int brisel_rx_stop(void* reserved);
BRISEL_API int brisel_rx_read(brisel_rx_counters* counters);

BRISEL_API int brisel_gpio_assign(const brisel_gpio_assignment* assignment);
BRISEL_API int brisel_gpio_get(brisel_gpio_levels* levels);
BRISEL_API int brisel_gpio_set(const brisel_gpio_set_levels* levels);

BRISEL_API int brisel_debug_cmd(const brisel_debug_request* request, brisel_debug_reply* reply);

#ifdef __cplusplus
}
#endif

#endif

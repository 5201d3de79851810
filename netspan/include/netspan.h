/* netspan: the remote plug-in of the REMOTE transport.  One TCP connection
 * per process to the machine named by SPIREMOTEIP (an IPv4 address or a host
 * name), port SPIREMOTEPORT (10122); each request is sent as a 4-byte
 * big-endian length and the bytes, and answered by one reply framed the same
 * way.  One request is outstanding at a time.
 *
 * Functions return 0 when done and 1 when they failed; the failure's code
 * and text stay for spifns_get_last_error until the next failure. */
#ifndef NETSPAN_H
#define NETSPAN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NETSPAN_API __attribute__((visibility("default")))

enum {
    NETSPAN_NO_ERROR = 1280,
    NETSPAN_BAD_ADDRESS = 1281,
    NETSPAN_NO_SOCKETS = 1282,
    NETSPAN_NO_SOCKET = 1283,
    NETSPAN_CONNECT_FAILED = 1284,
    NETSPAN_NOT_CONNECTED = 1285,
    NETSPAN_SEND_FAILED = 1286,
    NETSPAN_RECEIVE_FAILED = 1287,
    /* Found before a request was sent, which then is not sent; the socket is
     * closed.  *reply holds the first whole message that was waiting (the
     * server's parting notice, or a stale reply), reply length 0 when none. */
    NETSPAN_CLOSED_BY_PEER = 1288, /* the server had closed the connection */
    NETSPAN_OUT_OF_STEP = 1289,    /* bytes were waiting that no request asked for */
    NETSPAN_BAD_SETTING = 1290,    /* a variable's value is out of its range */
};

/* Largest reply payload in bytes; a reply announcing more is refused. */
#define NETSPAN_REPLY_CAPACITY 32768u
#define NETSPAN_PORT 10122
/* Longest reply wait a request may ask for: one hour. */
#define NETSPAN_MAX_REPLY_MS 3600000u

/* A variable the plug-in knows: name, default value text, flags (1).
 * SPIREMOTEIP      address or host name of the remote machine (127.0.0.1)
 * SPIREMOTEPORT    its TCP port, 1 to 65535 (10122)
 * SPIREMOTETIMEOUT seconds a connect may take, 0.001 to 600 (5)
 * SPIREMOTEWAIT    seconds the first reply of a connection may take beyond
 *                  the reply time-out, 0 to 3600 (0): the server holds it
 *                  while it serves another client */
typedef struct spifns_variable {
    const char* name;
    const char* default_value;
    uint32_t flags;
} spifns_variable;

/* Kind of a sequence item that sets a variable. */
#define SPIFNS_SET_VARIABLE 2u

typedef struct spifns_sequence_item {
    uint32_t kind;
    const char* name;
    const char* value;
} spifns_sequence_item;

typedef int (*spifns_port_callback)(uint32_t port, const char* name, void* context);

NETSPAN_API void spifns_getvarlist(const spifns_variable** list, uint32_t* count);
/* Reports the one port (0, "remote"); when not connected, only if a trial
 * connection to 127.0.0.1 at SPIREMOTEPORT succeeds (else 1). */
NETSPAN_API int spifns_enumerate_ports(spifns_port_callback callback, void* context);
/* Sets the items' variables (any case) in order; the first item setting
 * SPIREMOTEIP connects to that address and ends the walk.  1 when a value is
 * out of range or the connection fails. */
NETSPAN_API int spifns_sequence(const spifns_sequence_item* items, uint32_t count);
/* Connects to a.b.c.d (low 8 bits of each), closing an earlier connection. */
NETSPAN_API int spifns_remote_ip(int a, int b, int c, int d);
/* Connects again to the address and port of the latest connection (no new
 * name look-up), closing the earlier one. */
NETSPAN_API int spifns_reconnect(void);
/* Sends one request and waits for its reply; *reply points into the
 * plug-in's reply buffer, valid until the next command.  Before sending, it
 * checks that nothing unread is waiting (NETSPAN_CLOSED_BY_PEER,
 * NETSPAN_OUT_OF_STEP). */
NETSPAN_API int spifns_remote_cmd(const uint8_t* request, uint32_t length, const uint8_t** reply, uint32_t* reply_length);
/* As spifns_remote_cmd, for a request the server may take long to carry
 * out: its reply may take reply_ms (1 to NETSPAN_MAX_REPLY_MS) instead of
 * the usual 30 s. */
NETSPAN_API int spifns_remote_cmd_within(const uint8_t* request, uint32_t length, uint32_t reply_ms,
                                         const uint8_t** reply, uint32_t* reply_length);
NETSPAN_API int spifns_close(void);
/* Returns the last failure's code (1280 when none yet). */
NETSPAN_API int spifns_get_last_error(int ignored, const char** text);

#ifdef __cplusplus
}
#endif

#endif

// The process's one transport, held open by an object (benchkit.Transport,
// benchkit.Eeprom).
#ifndef BENCHKIT_PYTHON_TRANSPORT_SESSION_H
#define BENCHKIT_PYTHON_TRANSPORT_SESSION_H

#include <optional>
#include <string>

namespace benchkit::python {

// Text of the refusal while another object holds the transport.
inline constexpr const char* kTransportAlreadyOpen =
    "a transport is already open in this process (one at a time); close the other benchkit.Transport, Dut or "
    "Eeprom first, or use Dut.transport";

class TransportSession {
public:
    // Opens the transport (no settings: the default, the virtual DUT);
    // TransportError with the transport's reason when it does not open, or
    // when a transport is open already.
    explicit TransportSession(const std::optional<std::string>& settings);
    ~TransportSession() { close(); }
    TransportSession(const TransportSession&) = delete;
    TransportSession& operator=(const TransportSession&) = delete;

    void close();
    bool closed() const { return !open_; }

private:
    bool open_ = false;
};

}  // namespace benchkit::python

#endif

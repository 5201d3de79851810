"""The DUT through the radio test library: connection and firmware download,
radio test commands, registers, firmware configuration values, the MIB
store and flash programming."""
import inspect
import os

from . import _benchkit
from ._errors import DutError
from ._holder import Holder
from ._paths import SAMPLE_FIRMWARE
from ._records import Register, RxCounters
from ._transport import Transport

# The record of every radio command: its members, in order, are the keyword
# arguments of the method of that name.
_FIELDS = _benchkit.record_fields()


def _record_command(method):
    """Gives a record command's method the signature of its record (keyword
    arguments named like the record's members, each 0 when left out) and
    lists them in its docstring; the call sends them through the library,
    which refuses unknown names and values outside 0 to 65535 with
    ValueError."""
    fields = _FIELDS[method.__name__]
    parameters = [inspect.Parameter("self", inspect.Parameter.POSITIONAL_OR_KEYWORD)]
    parameters += [inspect.Parameter(f, inspect.Parameter.KEYWORD_ONLY, default=0, annotation=int) for f in fields]
    method.__signature__ = inspect.Signature(parameters, return_annotation=None)
    method.__doc__ = (method.__doc__ or "") + f"\n\n        Fields (16-bit words, 0 to 65535, default 0): {', '.join(fields)}."
    return method


class Dut(Holder):
    """The device under test: connected, with its firmware downloaded and
    started, while the object is open (one at a time).

    firmware -- XBV image to download; None: the toolkit's sample firmware
                for the virtual DUT (SAMPLE_FIRMWARE).
    settings -- transport settings beginning with "SPITRANS="; None: the
                transport's default, the virtual DUT.

    A transport that does not open raises TransportError with its reason; a
    download that fails raises DutError with the library's status and text
    (and the connection is closed again).  Use it as a context manager, or
    call close().  Every command raises DutError when the library or the
    firmware refuses it; the GIL is released during every command, the
    download and the flashing.
    """

    SAMPLE_FIRMWARE = SAMPLE_FIRMWARE

    def __init__(self, firmware=None, settings=None):
        self.firmware = os.fspath(firmware) if firmware is not None else SAMPLE_FIRMWARE
        self._session = _benchkit.DutSession(settings)
        try:
            self._session.download(self.firmware)
        except BaseException:
            self._session.close()
            raise

    def __repr__(self):
        return f"<benchkit.Dut {'closed' if self.closed else 'open'} {self.firmware!r}>"

    def close(self):
        """Disconnects from the DUT and closes its transport."""
        self._session.close()

    @property
    def transport(self):
        """The DUT's transport, a Transport for raw word access while the Dut
        is open (it closes with the Dut)."""
        self._require_open()
        return Transport._borrowed(self)

    def _require_open(self):
        if self._session.closed:
            raise DutError(None, "this Dut is closed")

    # Versions and ids.

    @property
    def build_id(self):
        """The build id of the firmware downloaded last."""
        return _benchkit.build_id(None)

    @property
    def library_version(self):
        """The radio test library's version, e.g. "3.0.3.0"."""
        v = _benchkit.library_version()
        return ".".join(str(v >> shift & 0xFF) for shift in (24, 16, 8, 0))

    @property
    def firmware_version(self):
        """The firmware's version as "a.b.c.d", or None when the firmware
        does not report one."""
        v = _benchkit.firmware_version()
        return None if v == 0xFFFFFFFF else ".".join(str(v >> shift & 0xFF) for shift in (24, 16, 8, 0))

    @property
    def chip_id(self):
        """The 16-bit chip identifier (0 when it cannot be read)."""
        self._require_open()
        return _benchkit.chip_id()

    # Radio test commands.

    def _command(self, name, fields):
        self._require_open()
        _benchkit.command(name, fields)

    def init_radio(self):
        """Switches the radio on."""
        self._command("init_radio", {})

    def deinit_radio(self):
        """Switches the radio off."""
        self._command("deinit_radio", {})

    @_record_command
    def cw_start(self, **fields):
        """Starts a carrier wave."""
        self._command("cw_start", fields)

    def cw_stop(self):
        """Stops the carrier wave."""
        self._command("cw_stop", {})

    @_record_command
    def tx_set_params(self, **fields):
        """Sets the test frame transmission parameters (on the virtual DUT,
        the simulated peer sends frames with them, one every ``interval``
        microseconds)."""
        self._command("tx_set_params", fields)

    def tx_start(self):
        """Starts transmitting test frames."""
        self._command("tx_start", {})

    def tx_stop(self):
        """Stops transmitting."""
        self._command("tx_stop", {})

    @_record_command
    def rx_start(self, **fields):
        """Starts receiving and counting frames."""
        self._command("rx_start", fields)

    def rx_stop(self):
        """Stops receiving; the counters keep their values."""
        self._command("rx_stop", {})

    def rx_read(self):
        """The receive counters, as RxCounters."""
        self._require_open()
        return RxCounters(**_benchkit.rx_read())

    def rx_read_band(self, band):
        """The gain index histogram of band 1, 2 or 3: a numpy uint32 array
        of 19 bins (rx_gain_index_bin_0 to _18)."""
        self._require_open()
        return _benchkit.rx_read_band(band)

    @_record_command
    def gpio_assign(self, **fields):
        """Sets the GPIO lines' directions."""
        self._command("gpio_assign", fields)

    @_record_command
    def gpio_set(self, **fields):
        """Drives the GPIO lines in ``mask`` to the levels of ``value``."""
        self._command("gpio_set", fields)

    def gpio_get(self, mask=0xFFFF):
        """The levels of the GPIO lines in ``mask`` (other bits 0)."""
        self._require_open()
        return _benchkit.gpio_get(mask)

    @_record_command
    def set_xtal_trim(self, **fields):
        """Trims the crystal."""
        self._command("set_xtal_trim", fields)

    @_record_command
    def set_pcie_tx_level(self, **fields):
        """Sets the PCIe transmit level."""
        self._command("set_pcie_tx_level", fields)

    @_record_command
    def set_pcie_de_emphasis(self, **fields):
        """Sets the PCIe transmit de-emphasis."""
        self._command("set_pcie_de_emphasis", fields)

    # Registers and firmware configuration values.

    def register_get(self, regId):
        """Register ``regId`` as the firmware reports it: a Register."""
        self._require_open()
        word1, word2 = _benchkit.register_get(regId)
        return Register(regId, word1, word2)

    @_record_command
    def register_set(self, **fields):
        """Sets register ``regId`` to ``regWord1`` and ``regWord2``."""
        self._command("register_set", fields)

    def firmware_mib_get(self, key):
        """The octets of firmware configuration value ``key`` (a variable id
        0 to 65535, or the name of a loaded MIB definition) as bytes."""
        self._require_open()
        return _benchkit.firmware_mib_get(self._mib_id(key))

    def firmware_mib_set(self, key, octets):
        """Sends ``octets`` (bytes, at most 65535) as firmware configuration
        value ``key`` (an id or a definition's name)."""
        self._require_open()
        _benchkit.firmware_mib_set(self._mib_id(key), bytes(octets))

    # The MIB store: definitions and values held by the library (no DUT
    # access); entries by id or by their definition's name.

    @staticmethod
    def mib_load(definitions=None, values=None):
        """Loads a definitions file and then a values file into the MIB store
        (either may be None); a file that cannot be read raises DutError."""
        if definitions is not None:
            _benchkit.mib_load_defs(os.fspath(definitions))
        if values is not None:
            _benchkit.mib_load_values(os.fspath(values))

    @staticmethod
    def mib_save(path):
        """Writes every value of the MIB store to a values file."""
        _benchkit.mib_save_values(os.fspath(path))

    @staticmethod
    def mib_definitions():
        """The loaded definitions: {name: (id, "integer" or "string")}."""
        kinds = {0: "integer", 1: "string"}
        return {name: (id_, kinds.get(kind, str(kind))) for id_, name, kind in _benchkit.mib_definitions()}

    @classmethod
    def _mib_id(cls, key):
        if isinstance(key, str):
            found = cls.mib_definitions().get(key)
            if found is None:
                raise ValueError(f"no MIB definition is named {key!r}; load a definitions file, or give an id")
            return found[0]
        return key

    @classmethod
    def mib_get(cls, key):
        """The stored value of entry ``key``: an int for an integer entry,
        bytes for a string entry, None when it has no value."""
        return _benchkit.mib_get(cls._mib_id(key))

    @classmethod
    def mib_set(cls, key, value):
        """Stores ``value`` (an int for an integer entry, bytes for a string
        entry) for entry ``key``; it is read back, and a value that does not
        read back as set raises DutError."""
        _benchkit.mib_set(cls._mib_id(key), value)

    @classmethod
    def mib_text(cls, key):
        """The value of entry ``key`` as a values file writes it ("" for none)."""
        return _benchkit.mib_text(cls._mib_id(key))

    @classmethod
    def mib_clear(cls, key=None):
        """Removes the value of entry ``key``; every value when key is None
        (the definitions stay)."""
        if key is None:
            _benchkit.mib_clear_all()
        else:
            _benchkit.mib_clear(cls._mib_id(key))

    # Flash programming.

    def flash(self, firmware=None, progress=None):
        """Programs the DUT's serial flash with the firmware of an XBV image
        (None: the firmware downloaded) through the running firmware.

        Writes the flash image "flashImage.bin" into the current folder, as
        the library does.  progress -- called as progress(phase, done, total)
        with phase "erase" (sectors) or "program" (64-octet pieces), at most
        once per percent of each phase.  An exception in progress, or Ctrl-C,
        stops the flashing before its next command (a sector erase or a
        piece) and is raised with a note that says what the flash holds
        ("Flash programming stopped on request: 500 of 1024 pieces
        programmed; run flash again").
        """
        self._require_open()
        path = self.firmware if firmware is None else os.fspath(firmware)
        _benchkit.flash(path, progress)

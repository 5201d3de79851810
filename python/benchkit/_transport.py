"""The debug transport: raw word reads and writes on the chip, transport
variables and adapter lists."""
from . import _benchkit
from ._errors import TransportError
from ._holder import Holder
from ._words import as_words

ADAPTER_KINDS = ("LPT", "USB", "PCI", "SDIO", "REMOTE", "DSPEMU")


def adapters(kind=None):
    """The adapters the transport finds, as dictionaries with the keys
    ``kind``, ``port`` and ``name``.

    kind -- one of "LPT", "USB", "PCI", "SDIO", "REMOTE", "DSPEMU";
            None lists every kind.
    """
    if kind is not None and kind not in ADAPTER_KINDS:
        raise ValueError(f"adapters: kind must be one of {', '.join(ADAPTER_KINDS)} or None, not {kind!r}")
    kinds = ADAPTER_KINDS if kind is None else (kind,)
    return [{"kind": k, "port": port, "name": name} for one in kinds for k, port, name in _benchkit.adapters(one)]


class Transport(Holder):
    """The process's debug transport, open while the object is (one at a time).

    ``Transport(settings="SPITRANS=SIM")`` opens it with blank-separated
    ``NAME=VALUE`` settings beginning with ``SPITRANS=`` (SIM, REMOTE, LPT,
    USB, PCI, SDIO, DSPEMU); ``None`` opens the default transport, the
    in-process virtual DUT.  A transport that does not open raises
    TransportError with the transport's reason.  Use it as a context
    manager, or call close().

    Addresses are 16-bit chip word addresses (0 to 0xFFFF), data 16-bit
    words; blocks are numpy ``uint16`` arrays and must end by word 0xFFFF.
    The GIL is released during every access.
    """

    def __init__(self, settings=None, *, _owner=None):
        self._owner = _owner
        self._session = None if _owner is not None else _benchkit.TransportSession(settings)

    @classmethod
    def _borrowed(cls, owner):
        """The transport an open Dut holds: usable while that Dut is open."""
        return cls(_owner=owner)

    @property
    def closed(self):
        """True once this object's transport is closed."""
        if self._owner is not None:
            return self._owner.closed
        return self._session.closed

    def close(self):
        """Closes the transport (a transport borrowed from a Dut closes with the Dut)."""
        if self._session is not None:
            self._session.close()

    def _require_open(self):
        if self.closed:
            raise TransportError(None, "this Transport is closed")

    def read(self, address, count=1, verify=False):
        """Reads ``count`` words from word ``address``; returns a numpy uint16
        array.  verify=True reads every block twice and compares."""
        self._require_open()
        return _benchkit.read(address, count, verify)

    def write(self, address, words, verify=False):
        """Writes ``words`` (an int, a sequence or a uint16 array) from word
        ``address``.  verify=True reads them back and compares."""
        self._require_open()
        _benchkit.write(address, as_words(words, "write"), verify)

    def write_space(self, space, address, words):
        """Writes ``words`` at byte ``address`` of memory space ``space``
        through the transport's pointer-based verified write, the only way
        into the processors' memories (spaces 17, 32, 33); spaces 1, 4 and 16
        reach the word map."""
        self._require_open()
        _benchkit.write_space(space, address, as_words(words, "write_space"))

    def getvar(self, name):
        """The text of transport variable ``name`` ("" for a name the
        transport does not know)."""
        self._require_open()
        return _benchkit.getvar(name)

    def setvar(self, name, value):
        """Sets transport variable ``name`` to ``value`` (a str, or a number
        written as text); a value the transport refuses raises TransportError."""
        self._require_open()
        _benchkit.setvar(name, str(value))

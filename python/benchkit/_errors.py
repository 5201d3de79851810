"""The exceptions of benchkit: every failure of a call is raised, none is returned."""


class Error(Exception):
    """A call into the toolkit failed.

    ``status`` is the library's status code (``None`` where the failure has
    none, e.g. a refusal of benchkit itself) and ``text`` says what failed
    and why, in the library's words where it gave any.
    """

    def __init__(self, status, text):
        super().__init__(status, text)
        self.status = status
        self.text = text

    def __str__(self):
        return self.text if self.status is None else f"{self.text} (status {self.status})"


class TransportError(Error):
    """The debug transport failed: it did not open, or an access failed.
    ``text`` carries the transport's own reason."""


class DutError(Error):
    """The radio test library failed a command to the DUT (``status`` is its
    status code, ``text`` its last-error text), or the MIB store failed."""


class EepromError(DutError):
    """An EEPROM operation failed (``status`` is romlet's error code), or a
    write did not read back as written."""


class DesignError(Error):
    """A filter design failed: ``status`` is the design's status (negative),
    ``text`` what it means and what to try."""


class ConvergenceWarning(RuntimeWarning):
    """A design ended without converging; its result is usable but not
    optimal (the taps still reproduce the designed response)."""

"""What Transport, Dut and Eeprom share: each holds a session of the
extension module (the process's transport, the DUT's connection) while it is
open, as a context manager."""


class Holder:
    """Holds ``self._session`` open until close() or the end of a with block."""

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __repr__(self):
        return f"<benchkit.{type(self).__name__} {'closed' if self.closed else 'open'}>"

    @property
    def closed(self):
        """True once closed."""
        return self._session.closed

    def close(self):
        """Closes what the object holds (closing twice does nothing)."""
        self._session.close()

"""The Wi-Fi chip's serial EEPROM, through the boot program that romlet
downloads into the chip."""
import numpy as np

from . import _benchkit
from ._errors import EepromError
from ._holder import Holder
from ._words import as_words

# romlet's error code of a failed write.
_WRITE_FAILED = 3


class Eeprom(Holder):
    """The EEPROM of the Wi-Fi chip, with the process's transport open while
    the object is (one transport at a time).

    settings -- transport settings; None: the transport's default, the
                virtual DUT, whose Wi-Fi chip answers once romlet selects it
                ("SPITRANS=SIM SIMEEPROM=FILE" keeps its EEPROM in a file).

    Addresses and sizes count 16-bit words.  Long transfers move in steps of
    1024 words with the GIL released; Ctrl-C stops them between steps.
    Failures raise EepromError with romlet's error code.
    """

    def __init__(self, settings=None):
        self._session = _benchkit.EepromSession(settings)

    def size(self):
        """The EEPROM's size in words, as its boot program reports it."""
        return self._session.size()

    def read(self, address=0, count=None):
        """Reads ``count`` words from word ``address`` (None: up to the end)
        as a numpy uint16 array."""
        return self._session.read(address, count)

    def write(self, words, address=0):
        """Writes ``words`` from word ``address``, reads them back and
        compares: a word that differs raises EepromError naming it."""
        data = as_words(words, "write")
        self._session.write(address, data)
        back = self._session.read(address, data.size)
        differs = np.flatnonzero(back != data)
        if differs.size:
            at = int(differs[0])
            raise EepromError(
                _WRITE_FAILED,
                f"write: word 0x{address + at:04X} reads back as 0x{int(back[at]):04X}, "
                f"not the 0x{int(data[at]):04X} written ({differs.size} of {data.size} words differ)",
            )

    def verify(self, words, address=0):
        """True when the EEPROM holds ``words`` from word ``address``."""
        data = as_words(words, "verify")
        return bool(np.array_equal(self._session.read(address, data.size), data))

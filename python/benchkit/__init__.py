"""benchkit: the bench toolkit from Python.

    Transport, adapters  -- the debug transport: raw word reads and writes
    Dut                  -- the DUT through the radio test library: firmware
                            download, radio test commands, MIB, flash
    Eeprom               -- the Wi-Fi chip's serial EEPROM
    filters              -- remez, remez_design and iir_lp with scipy's conventions
    pytest_plugin        -- fixtures dut and transport (-p benchkit.pytest_plugin)

Every failure is raised as an Error (TransportError, DutError, EepromError,
DesignError); none is returned as a value.  The libraries hold one state per
process: one transport (and one DUT connection) is open at a time.
"""
from . import _benchkit, filters
from ._dut import Dut
from ._eeprom import Eeprom
from ._errors import ConvergenceWarning, DesignError, DutError, EepromError, Error, TransportError
from ._paths import SAMPLE_FIRMWARE
from ._records import Register, RxCounters
from ._transport import Transport, adapters

# The public classes show as benchkit's own in help, reprs and tracebacks.
for _public in (ConvergenceWarning, DesignError, Dut, DutError, Eeprom, EepromError, Error, Register, RxCounters,
                Transport, TransportError):
    _public.__module__ = __name__
del _public

__version__ = ".".join(str(_benchkit.library_version() >> shift & 0xFF) for shift in (24, 16, 8, 0))

__all__ = [
    "ConvergenceWarning",
    "DesignError",
    "Dut",
    "DutError",
    "Eeprom",
    "EepromError",
    "Error",
    "Register",
    "RxCounters",
    "SAMPLE_FIRMWARE",
    "Transport",
    "TransportError",
    "adapters",
    "filters",
]

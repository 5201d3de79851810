"""The records the DUT's commands return."""
import dataclasses


@dataclasses.dataclass(frozen=True)
class RxCounters:
    """The receive counters since rx_start (Dut.rx_read)."""

    count_total: int
    count_error_all: int
    count_error_fcs: int
    count_error_hcs: int
    count_error_discard: int
    count_rate53: int
    count_rate80: int
    count_rate106: int
    count_rate160: int
    count_rate200: int
    count_rate320: int
    count_rate400: int
    count_rate480: int
    fail_map: int
    sum_snr: int  # signed
    sum_lna_gain_index: int
    sum_band_1_gain_index: int
    sum_band_2_gain_index: int
    sum_band_3_gain_index: int
    pkt_len_bytes: int

    @property
    def packet_error_rate(self) -> float:
        """count_error_all / count_total, 0.0 before any frame."""
        return self.count_error_all / self.count_total if self.count_total else 0.0


@dataclasses.dataclass(frozen=True)
class Register:
    """A chip register as the firmware's register command reports it (Dut.register_get)."""

    regId: int
    regWord1: int
    regWord2: int

"""benchkit.Transport on the virtual DUT: block reads and writes, their
limits, the transport's failures with its reasons, variables and adapters."""
import threading

import numpy as np
import pytest

import benchkit
from benchkit._words import as_words


@pytest.fixture
def transport():
    with benchkit.Transport() as opened:
        yield opened


@pytest.mark.parametrize(
    "address, count, verify",
    [(0x0100, 1, False), (0x0200, 3, True), (0x1000, 0x8000, False), (0xFFFF, 1, True)],
    ids=["one_word", "verified", "32k_words", "last_word"],
)
def test_words_read_back_as_written(transport, address, count, verify):
    words = (np.arange(count, dtype=np.uint32) * 7 + 3).astype(np.uint16)
    transport.write(address, words, verify=verify)
    back = transport.read(address, count, verify=verify)
    assert back.dtype == np.uint16 and back.shape == (count,)
    assert np.array_equal(back, words)


def test_the_whole_word_space_reads_in_two_calls(transport):
    # 65536 words are one more than a transport call moves.
    whole = transport.read(0, 0x10000)
    assert np.array_equal(whole, np.concatenate([transport.read(0, 0x8000), transport.read(0x8000, 0x8000)]))


def test_chip_id_of_the_virtual_dut(transport):
    assert transport.read(0xFE81).tolist() == [0x0020]


@pytest.mark.parametrize(
    "address, count, message",
    [(-1, 1, "outside the chip's word addresses"), (0x10000, 1, "outside the chip's word addresses"),
     (0xFFFF, 2, "1 to 1 words"), (0x0100, 0, "do not fit")],
    ids=["negative", "past_the_space", "runs_past_0xffff", "no_words"],
)
def test_blocks_outside_the_word_space_are_refused(transport, address, count, message):
    with pytest.raises(ValueError, match=message):
        transport.read(address, count)
    if count > 0:
        with pytest.raises(ValueError, match=message):
            transport.write(address, np.zeros(count, dtype=np.uint16))


@pytest.mark.parametrize(
    "words, error, message",
    [([1, 70000], ValueError, "word 1 is 70000"), ([-1], ValueError, "word 0 is -1"),
     ([1.5], TypeError, "integers"), ([[1, 2], [3, 4]], ValueError, "one-dimensional"), ([], ValueError, "no words"),
     (["1"], TypeError, "integers")],
    ids=["above_16_bits", "negative", "fraction", "two_dimensional", "empty", "text"],
)
def test_words_outside_16_bits_are_refused(transport, words, error, message):
    with pytest.raises(error, match=message):
        transport.write(0x0100, words)


def test_uint16_arrays_pass_without_a_copy():
    words = np.arange(10, dtype=np.uint16)
    assert as_words(words, "write") is words
    assert as_words(words[::2], "write").flags.c_contiguous


@pytest.mark.parametrize(
    "space, byte_address, word_address",
    [(1, 0x20, 0x4010), (4, 0x200, 0x0100), (16, 0x10, 0x8008)],
    ids=["space_1", "space_4", "space_16"],
)
def test_memory_space_writes_reach_the_word_map(transport, space, byte_address, word_address):
    transport.write_space(space, byte_address, [0x1234, 0xABCD])
    assert transport.read(word_address, 2).tolist() == [0x1234, 0xABCD]


@pytest.mark.parametrize(
    "space, byte_address, message",
    [(256, 0, "memory space code"), (4, 3, "even byte address"), (4, 0xFFFFFE + 2, "even byte address")],
    ids=["space_code", "odd_address", "past_the_space"],
)
def test_memory_space_writes_check_their_pointer(transport, space, byte_address, message):
    with pytest.raises(ValueError, match=message):
        transport.write_space(space, byte_address, [1])


def test_an_unreachable_space_fails_with_the_transports_reason(transport):
    with pytest.raises(benchkit.TransportError, match="memory space 2 cannot be reached") as caught:
        transport.write_space(2, 0x200, [1])
    assert caught.value.status == 1


@pytest.mark.parametrize(
    "settings, reason",
    [("SPITRANS=SIM SIMBOGUS=1", "unknown setting 'SIMBOGUS'"), ("SPITRANS=SIM SIMPER=abc", "SIMPER=abc"),
     ("SPITRANS=LPT", "no LPT adapter found")],
    ids=["unknown_sim_setting", "unparsable_value", "missing_adapter"],
)
def test_a_failed_open_raises_the_transports_reason(settings, reason):
    with pytest.raises(benchkit.TransportError, match=reason) as caught:
        benchkit.Transport(settings)
    assert caught.value.status == 1
    assert settings in caught.value.text
    assert not benchkit._benchkit.transport_is_open()


@pytest.mark.parametrize(
    "access",
    [lambda t: t.read(0x0100, 4), lambda t: t.read(0x00FE, 4, verify=True), lambda t: t.write(0x0300, [1]),
     lambda t: t.write(0x02FF, [1, 2], verify=True)],
    ids=["read", "verified_read", "write", "verified_write"],
)
def test_failed_accesses_raise_the_transports_reason(access):
    with benchkit.Transport("SPITRANS=SIM SIMFAILREAD=0x100 SIMFAILWRITE=0x300") as faulty:
        with pytest.raises(benchkit.TransportError, match=r"quell_\w+: .* failed") as caught:
            access(faulty)
        assert caught.value.status == 1


def test_one_transport_at_a_time():
    with benchkit.Transport():
        with pytest.raises(benchkit.TransportError, match="already open"):
            benchkit.Transport()
    with benchkit.Transport() as again:
        assert not again.closed


def test_a_closed_transport_refuses_accesses():
    t = benchkit.Transport()
    t.close()
    t.close()
    assert t.closed
    for access in (lambda: t.read(0), lambda: t.write(0, [1]), lambda: t.getvar("SPITRANS")):
        with pytest.raises(benchkit.TransportError, match="closed"):
            access()


def test_variables_are_set_and_read(transport):
    assert transport.getvar("SPITRANS") == "SIM"
    transport.setvar("SIMPER", 2.5)
    assert transport.getvar("simper") == "2.5"
    assert transport.getvar("NOSUCHVARIABLE") == ""
    with pytest.raises(benchkit.TransportError, match="unknown setting 'SIMNOPE'"):
        transport.setvar("SIMNOPE", 1)


def test_adapters_the_virtual_dut_declares(monkeypatch):
    assert benchkit.adapters() == []
    monkeypatch.setenv("QUELLINK_SIM_ADAPTERS", "LPT:0;USB:3:Bench adapter")
    assert benchkit.adapters() == [{"kind": "LPT", "port": 0, "name": "Virtual DUT LPT 0"},
                                   {"kind": "USB", "port": 3, "name": "Bench adapter"}]
    assert benchkit.adapters("USB") == [{"kind": "USB", "port": 3, "name": "Bench adapter"}]
    monkeypatch.setenv("QUELLINK_SIM_ADAPTERS", "LPT")
    with pytest.raises(benchkit.TransportError, match="KIND:PORT"):
        benchkit.adapters("LPT")
    with pytest.raises(ValueError, match="kind must be one of"):
        benchkit.adapters("SERIAL")


def test_threads_share_the_transport_one_call_at_a_time(transport):
    # Each thread writes and reads back its own block many times while the
    # others do; the accesses release the GIL and must not interleave inside one.
    failures = []

    def work(index):
        words = np.full(512, index, dtype=np.uint16)
        for _ in range(50):
            transport.write(0x2000 + 0x400 * index, words)
            if not np.array_equal(transport.read(0x2000 + 0x400 * index, 512), words):
                failures.append(index)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []

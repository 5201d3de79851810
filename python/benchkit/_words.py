"""16-bit words from what a caller passes: numpy arrays of uint16 as they are
(no copy when contiguous), any other integers converted once and range-checked."""
import numpy as np


def as_words(words, what):
    """A contiguous one-dimensional uint16 array of ``words`` (an int, a
    sequence of ints or an integer array).

    Raises ValueError naming ``what`` and the first value outside 0 to 65535,
    and TypeError for values that are not integers.
    """
    if isinstance(words, np.ndarray) and words.dtype == np.uint16 and words.ndim == 1:
        return np.ascontiguousarray(words)
    array = np.asarray(words)
    if array.ndim == 0:
        array = array.reshape(1)
    if array.ndim != 1:
        raise ValueError(f"{what}: words must be one-dimensional, not of shape {array.shape}")
    if array.size == 0:
        raise ValueError(f"{what}: no words given")
    if array.dtype.kind not in "iu":
        raise TypeError(f"{what}: words must be integers from 0 to 65535, not {array.dtype} values")
    outside = np.flatnonzero((array < 0) | (array > 0xFFFF))
    if outside.size:
        index = int(outside[0])
        raise ValueError(f"{what}: word {index} is {array[index]}, outside 0 to 65535 (a 16-bit word)")
    return array.astype(np.uint16)

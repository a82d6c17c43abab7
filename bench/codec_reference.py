#!/usr/bin/env python3
"""Flip, Decode and Encode of a system.cfg in plain Python: the yardstick that
the program's own conversions are held against.

    python3 bench/codec_reference.py FILE...    median times for each file
    python3 bench/codec_reference.py --serve    driven by syscfg-bench-codec

Under --serve the benchmark asks for one timed run at a time over a pipe, so
that every run of the script lies right beside one of the program's, in the
same process state as the program's own (the data loaded, nothing else
running). Commands, one a line; each reply is one line:

    load PATH           read a stored file           -> number of lines
    time flip|decode|encode   one run                -> nanoseconds
    write flip|encode PATH    the result, for checking -> ok
"""

import gc
import statistics
import sys
import time

CR, LF = 0x0D, 0x0A

# Every byte complemented except CR and LF.
FLIP_TABLE = bytes(b if b in (CR, LF) else 0xFF - b for b in range(256))


def body_start(data):
    """Where the body begins: after the third CR, or at the end."""
    at = -1
    for _ in range(3):
        at = data.find(b"\r", at + 1)
        if at < 0:
            return len(data)
    return at + 1


def flip(data):
    start = body_start(data)
    return data[:start] + data[start:].translate(FLIP_TABLE)


def decode(stored):
    return flip(stored).decode("cp1252").splitlines()


def encode(lines):
    if not lines:
        return b""
    return flip(("\r\n".join(lines) + "\r\n").encode("cp1252"))


def timed_once(step, data):
    """Nanoseconds of one run; its result is freed after the clock stops, and
    the cycle collector stays out of the way, as timeit keeps it."""
    gc.disable()
    try:
        start = time.perf_counter_ns()
        result = step(data)
        elapsed = time.perf_counter_ns() - start
    finally:
        gc.enable()
    del result
    return elapsed


class Data:
    def __init__(self, path):
        with open(path, "rb") as file:
            self.stored = file.read()
        self.lines = decode(self.stored)

    def run(self, step):
        if step == "flip":
            return timed_once(flip, self.stored)
        if step == "decode":
            return timed_once(decode, self.stored)
        if step == "encode":
            return timed_once(encode, self.lines)
        raise ValueError("unknown step " + step)


def serve():
    data = None
    for command in sys.stdin:
        word, _, rest = command.strip().partition(" ")
        try:
            if word == "load":
                data = Data(rest)
                reply = str(len(data.lines))
            elif word == "time":
                reply = str(data.run(rest))
            elif word == "write":
                step, _, path = rest.partition(" ")
                result = flip(data.stored) if step == "flip" else encode(data.lines)
                with open(path, "wb") as file:
                    file.write(result)
                reply = "ok"
            else:
                reply = "error unknown command " + word
        except Exception as error:  # the benchmark shows it and stops
            reply = "error " + str(error).replace("\n", " ")
        print(reply, flush=True)


def report(paths, runs=11):
    for path in paths:
        data = Data(path)
        print(f"{path}: {len(data.stored)} bytes, {len(data.lines)} lines")
        for step in ("flip", "decode", "encode"):
            median = statistics.median(data.run(step) for _ in range(runs))
            print(f"  {step:6} {median / 1e6:10.3f} ms (median of {runs})")


if __name__ == "__main__":
    if sys.argv[1:] == ["--serve"]:
        serve()
    elif len(sys.argv) > 1:
        report(sys.argv[1:])
    else:
        sys.exit(__doc__)

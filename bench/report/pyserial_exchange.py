#!/usr/bin/python3
"""The reference exchanges done with pyserial, for the benchmark report.

Usage: pyserial_exchange.py DEVICE BITRATE KIND COUNT [HEXFRAME REPLYLEN]
  KIND open      open + configure + close, COUNT times
  KIND exchange  purge input, write HEXFRAME, read REPLYLEN bytes, COUNT times
  KIND idle      one read of 5 bytes that waits 1 s for nothing
Prints one line: "<median wall us> <cpu us per run>" (CPU of this process only).
"""
import fcntl
import os
import statistics
import struct
import sys
import time

import serial

TCGETS2, TCSETS2 = 0x802C542A, 0x402C542B
CBAUD, CIBAUD, B115200 = 0o010017, 0o010017 << 16, 0o010002


def reset_to_standard_rate(device):
    """pyserial cannot open a port whose current rate is a custom one (its
    tcsetattr refuses BOTHER), and the other runs leave 1250000 set; put a
    standard rate back first, outside the timed part."""
    fd = os.open(device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        raw = bytearray(fcntl.ioctl(fd, TCGETS2, bytes(44)))
        iflag, oflag, cflag, lflag = struct.unpack_from("4I", raw)
        struct.pack_into("I", raw, 8, (cflag & ~(CBAUD | CIBAUD)) | B115200)
        fcntl.ioctl(fd, TCSETS2, bytes(raw))
    finally:
        os.close(fd)


def open_port(device, bitrate, timeout=1.0):
    return serial.Serial(device, bitrate, bytesize=serial.EIGHTBITS, parity=serial.PARITY_EVEN,
                         stopbits=serial.STOPBITS_TWO, timeout=timeout)


def timed(runs, once, before=lambda: None):
    """Median wall time and CPU time per run, both in microseconds."""
    walls, cpu = [], 0.0
    for _ in range(runs):
        before()
        cpu_start, start = time.process_time(), time.perf_counter()
        once()
        walls.append(time.perf_counter() - start)
        cpu += time.process_time() - cpu_start
    return statistics.median(walls) * 1e6, cpu / runs * 1e6


def main():
    device, bitrate, kind, count = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
    if kind == "open":
        wall, cpu = timed(count, lambda: open_port(device, bitrate).close(), lambda: reset_to_standard_rate(device))
    else:
        reset_to_standard_rate(device)
        port = open_port(device, bitrate)
        if kind == "exchange":
            frame, reply_length = bytes.fromhex(sys.argv[5]), int(sys.argv[6])

            def exchange():
                port.reset_input_buffer()
                port.write(frame)
                if len(port.read(reply_length)) != reply_length:
                    sys.exit("pyserial: short reply")

            wall, cpu = timed(count, exchange)
        else:
            wall, cpu = timed(1, lambda: port.read(5))
        port.close()
    print(f"{wall:.1f} {cpu:.1f}")


if __name__ == "__main__":
    main()

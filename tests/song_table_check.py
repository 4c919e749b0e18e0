"""The position track --song-table writes, against the WAV of the same run and
the song itself: one entry per tick of the WAV and one before, the orders
rising from the first to the song's last, and the repeat taking over just
before the song's restart order begins.
Usage: song_table_check.py TABLE WAV SONG"""
import struct
import sys

table, wav, xm = (open(f, "rb").read() for f in sys.argv[1:4])
assert table[:8] == b"VLSONGT1", "signature"
tick, count, loop_from = struct.unpack("<III", table[8:20])
orders = [table[20 + 4 * i] for i in range(count)]
length, restart = struct.unpack("<HH", xm[64:68])  # the XM header's song length and restart
assert tick == 672, f"a tick of {tick} frames"
assert (len(wav) - 44) // 4 == (count - 1) * tick, "the WAV is not the table's ticks"
assert all(a <= b for a, b in zip(orders, orders[1:])), "the orders go back inside the pass"
assert orders[0] == 0 and orders[-1] == length - 1, f"orders {orders[0]}..{orders[-1]}"
assert orders[loop_from] < orders[loop_from + 1] == restart, "the repeat starts elsewhere"

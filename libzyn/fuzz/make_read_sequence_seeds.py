#!/usr/bin/python3
# Writes the read-sequence target's seeds into seeds/gen56_read_sequence/:
# on every board of the rig, four inputs of the longest length the target
# takes, which together hold every step kind. An input is the board's
# number, then four bytes a step (its kind and its arguments a, b, c); the
# numbers are those of kSeqBoards and Op in tests/gen6/ReadSequence.h, which
# only ever grow at the end. Run it again after a new board or step kind.
import os

BOARDS = ["zyn318_usb2", "zyn318_pcie", "zyn721_usb3", "zyn721_usb2", "zyn721_pcie", "zyn326_usb2",
          "zyn326_pcie", "zyn517_usb2", "zyn517_pcie", "zyn509_usb2", "zyn509_pcie"]

(DUMP, DUMP_PAST_END, GET_DATA, RECORDS, DISARM, ARM_AND_TRIGGER, STOP_STREAMING, SLOW_BOARD, BOARD_WELL,
 LATE_SEND, PART_SENT, FAILED_TRANSFER, CLOSE, TWO_READS, PAGES, GET_DATA_PAST_END, HELD_PAST_PATH,
 SHORT_TRANSFER, CLOSE_INSIDE_READ, DISARM_INSIDE_READ, STOP_INSIDE_READ) = range(21)
KINDS = 21
MAX_STEPS = 8  # kMaxSteps of the target

SEQUENCES = {
    "reads": [(DUMP, 1, 2, 20), (DUMP_PAST_END, 0, 0, 0), (GET_DATA, 0x21, 1, 0x12), (RECORDS, 2, 1, 0),
              (PAGES, 3, 0, 0), (GET_DATA_PAST_END, 0, 1, 0), (TWO_READS, 0, 20, 30), (STOP_STREAMING, 0, 0, 0)],
    "slow_board": [(SLOW_BOARD, 0, 0, 0), (DUMP, 4, 0, 100), (BOARD_WELL, 0, 0, 0), (DISARM, 0, 0, 0),
                   (ARM_AND_TRIGGER, 0, 0, 0), (PART_SENT, 0, 0, 0), (DUMP, 10, 0, 200), (LATE_SEND, 0, 0, 0)],
    "failed_short_held": [(FAILED_TRANSFER, 0, 0, 0), (DUMP, 13, 0, 50), (SHORT_TRANSFER, 1, 0, 0),
                          (GET_DATA, 0x12, 1, 0x10), (LATE_SEND, 0, 0, 0), (HELD_PAST_PATH, 1, 0, 0),
                          (DUMP, 24, 0, 100), (HELD_PAST_PATH, 0, 0, 0)],
    "inside_read": [(CLOSE_INSIDE_READ, 0, 0, 50), (DISARM_INSIDE_READ, 0, 1, 0x12), (STOP_INSIDE_READ, 5, 0, 30),
                    (CLOSE, 1, 0, 0), (GET_DATA, 0x40, 3, 0x21), (CLOSE_INSIDE_READ, 2, 1, 0x21), (DUMP, 17, 0, 10),
                    (RECORDS, 5, 3, 0)],
}

assert all(len(steps) == MAX_STEPS for steps in SEQUENCES.values())
assert {s[0] for steps in SEQUENCES.values() for s in steps} == set(range(KINDS))

folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds", "gen56_read_sequence")
for number, board in enumerate(BOARDS):
    for name, steps in SEQUENCES.items():
        with open(os.path.join(folder, f"{name}_{board}"), "wb") as f:
            f.write(bytes([number] + [v for step in steps for v in step]))

"""The solver's answers beside numpy.linalg.solve on the same systems."""
import os
import sys

import numpy as np

folder = sys.argv[1]


def load(name, n=None):
    v = np.fromfile(os.path.join(folder, name), dtype=np.float64)
    return v.reshape(n, n) if n else v


failed = False
for matrix, rhs, solution, n in (("R.bin", "b.bin", "h.bin", 49), ("A.bin", "c.bin", "g.bin", 9)):
    want = np.linalg.solve(load(matrix, n), load(rhs))
    got = load(solution)
    error = np.max(np.abs(got - want)) / max(np.max(np.abs(want)), 1e-300)
    print(f"{n} x {n}: relative deviation {error:.3g}")
    if not error < 1e-6:
        failed = True
sys.exit(1 if failed else 0)

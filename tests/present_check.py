"""Reads a present log (one line a present: when it returned and when the
pass was told its picture was due, steady-clock ns; 0 for no due; any more
columns are left) and prints
the presents a second, the intervals and the step between passes with its
CV. Checks, each when asked:
  --rate HZ --within PCT     presents a second within PCT % of HZ
  --like LOG[,LOG] --within PCT   ... of other logs' presents a second (their mean)
  --max-step-off FRACTION    no step differs from the mean step by more
  --due-within MS            pictures shown within MS of when they were due
                             (the median; the spread is printed)
The first second is left out: the window is still being shown.
Usage: present_check.py NAME LOG [checks]"""
import sys


def load(path):
    rows = []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2 and parts[0] != "#":
                rows.append((int(parts[0]), int(parts[1])))
    if not rows:
        return rows
    start = rows[0][0] + 1_000_000_000
    return [r for r in rows if r[0] >= start]


def rate(rows):
    if len(rows) < 2:
        return 0.0
    return (len(rows) - 1) / ((rows[-1][0] - rows[0][0]) / 1e9)


def stats(values):
    n = len(values)
    mean = sum(values) / n
    var = sum((v - mean) ** 2 for v in values) / n
    return mean, (var ** 0.5) / mean if mean else 0.0


def main(argv):
    name, path, checks = argv[1], argv[2], argv[3:]
    rows = load(path)
    if len(rows) < 10:
        print(f"FAIL: {name}: only {len(rows)} presents logged after the first second")
        return 1
    got = rate(rows)
    shown = [b[0] - a[0] for a, b in zip(rows, rows[1:])]
    mean_i, cv_i = stats(shown)
    print(f"{name}: {len(rows)} presents, {got:.2f} a second; interval mean {mean_i / 1e6:.3f} ms, "
          f"CV {cv_i:.4f}, min {min(shown) / 1e6:.3f}, max {max(shown) / 1e6:.3f} ms")
    dued = [r for r in rows if r[1]]
    worst_step = worst_due = None
    if len(dued) > 2:
        steps = [b[1] - a[1] for a, b in zip(dued, dued[1:])]
        mean_s, cv_s = stats(steps)
        worst_step = max(abs(s - mean_s) for s in steps) / mean_s
        lateness = sorted(r[0] - r[1] for r in dued)
        worst_due = abs(lateness[len(lateness) // 2]) / 1e6
        print(f"{name}: step mean {mean_s / 1e6:.3f} ms, CV {cv_s:.4f}, largest off the mean "
              f"{worst_step * 100:.1f} %; shown minus due: median "
              f"{lateness[len(lateness) // 2] / 1e6:.3f} ms, from {lateness[0] / 1e6:.3f} "
              f"to {lateness[-1] / 1e6:.3f} ms")
    fails = 0
    i = 0
    while i < len(checks):
        what = checks[i]
        if what in ("--rate", "--like"):
            if what == "--rate":
                want = float(checks[i + 1])
            else:
                others = [rate(load(p)) for p in checks[i + 1].split(",")]
                want = sum(others) / len(others)
            pct = float(checks[i + 3])
            off = abs(got - want) / want * 100 if want else 100
            ok = off <= pct
            print(f"{name}: {got:.2f} a second against {want:.2f}: {off:.2f} % off "
                  f"(at most {pct} %) {'ok' if ok else 'FAIL'}")
            fails += not ok
            i += 4
        elif what == "--max-step-off":
            limit = float(checks[i + 1])
            ok = worst_step is not None and worst_step <= limit
            print(f"{name}: steps off the mean by at most {limit * 100:.0f} % "
                  f"{'ok' if ok else 'FAIL'}")
            fails += not ok
            i += 2
        elif what == "--due-within":
            limit = float(checks[i + 1])
            ok = worst_due is not None and worst_due <= limit
            print(f"{name}: shown within {limit} ms of due {'ok' if ok else 'FAIL'}")
            fails += not ok
            i += 2
        else:
            print(f"FAIL: unknown check {what}")
            return 2
    return 1 if fails else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

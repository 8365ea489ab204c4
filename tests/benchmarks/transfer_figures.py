#!/usr/bin/env python3
"""The transfer benchmark's figures, from the lines that transfer_bench.exe and native_loop printed.

  transfer_figures.py size RESULTS MIB PASSES SERVER_PID VERDICTS
      prints one size's figures and appends its targets' verdicts to VERDICTS
  transfer_figures.py shares-size RESULTS
      prints the size in MiB of each file of the shares run: eight transfers share about the bare 1 MiB loop's
      speed (its median in RESULTS), so each moves near an eighth of it, and each should last SHARES_SECONDS or
      more with a quarter to spare; 256 to 768 MiB
  transfer_figures.py shares LINE MIB VERDICTS
      prints the shares run's figures and appends their verdicts
  transfer_figures.py table VERDICTS
      prints every target with met, not met or "too short to judge"

A figure with too few samples to say anything gets no verdict: no samples at all, fewer than MIN_SAMPLES key
presses, repaints or counter samples, fewer than MIN_TICKS expected timer ticks, a shares run whose quickest
transfer took less than SHARES_SECONDS.
"""
import math
import statistics
import sys

MIN_SAMPLES = 8
MIN_TICKS = 40
SHARES_SECONDS = 3.0
# A whole transfer is judged by its speed from this size on; smaller ones by their pace from the first bytes.
WHOLE_MIB = 512
TOO_SHORT = "too short to judge"


def verdict(met):
    return "met" if met else "not met"


class Verdicts:
    def __init__(self, path):
        self.path = path

    def add(self, target, figure, result):
        with open(self.path, "a") as out:
            out.write("%s\t%s\t%s\n" % (target, figure, result))


def size_figures(results, mib, passes, server_pid, verdicts):
    mib_size = int(mib)
    rows, users, firsts, floors = {}, {}, {}, []
    bad = 0
    pass_no = {}
    for line in open(results):
        fields = line.split()
        if not fields:
            continue
        if fields[0] == "floor":
            floors.append(float(fields[1]))
            continue
        _, kind, seconds, cpu, moved, ok = fields[:6]
        bad += ok != "ok"
        n = pass_no.get(kind, 0)
        pass_no[kind] = n + 1
        rows.setdefault(kind, []).append((float(seconds), float(cpu), float(moved), n))
        if "ticks" in fields:
            at = fields.index("ticks")
            users.setdefault(kind, []).append([int(x) for x in fields[at + 1:at + 3]] +
                                              [int(x) for x in fields[at + 4:at + 6]] +
                                              [int(x) for x in fields[at + 7:at + 9]] +
                                              [int(x) for x in fields[at + 10:at + 12]])
        if "first" in fields:
            firsts.setdefault(kind, []).append((float(fields[fields.index("first") + 1]) / 1000.0, n))
    order = ["module", "module-send", "bare-1MiB", "bare-64KiB", "bare-498/4096", "native-64KiB"]
    print()
    print("%s MiB, %s passes" % (mib, passes))
    print("%-14s %6s %28s %30s" % ("kind", "passes", "MiB/s median (min..max)", "CPU s/MiB median (min..max)"))
    for kind in order:
        if kind not in rows:
            continue
        speed = [m / s for s, c, m, n in rows[kind]]
        cpu = [c / m for s, c, m, n in rows[kind]]
        print("%-14s %6d %10.1f (%7.1f ..%7.1f) %12.4f (%7.4f ..%7.4f)" % (
            kind, len(speed), statistics.median(speed), min(speed), max(speed),
            statistics.median(cpu), min(cpu), max(cpu)))
    print()

    def paired(kind, base):
        a = {n: (m / s, c / m) for s, c, m, n in rows.get(kind, [])}
        b = {n: (m / s, c / m) for s, c, m, n in rows.get(base, [])}
        both = sorted(set(a) & set(b))
        if not both:
            return None
        return (statistics.median([a[n][0] / b[n][0] for n in both]),
                statistics.median([a[n][1] / b[n][1] for n in both]), len(both))

    whole = mib_size >= WHOLE_MIB
    for kind in ["module", "module-send"]:
        for base, target in [("bare-1MiB", "speed at least 0.80, CPU per MiB at most 1.50" if whole else
                              "printed; judged by the pace from the first bytes"),
                             ("bare-64KiB", ""), ("bare-498/4096", "")]:
            r = paired(kind, base)
            if r:
                print("%-11s / %-13s paired over %d passes: speed %.2f, CPU per MiB %.2f%s" % (
                    kind, base, r[2], r[0], r[1], ("   (target: %s)" % target) if target else ""))
        r = paired(kind, "bare-1MiB")
        name = "receiving" if kind == "module" else "sending"
        if whole:
            if r:
                verdicts.add("%s MiB %s: speed at least 0.80 of the bare 1 MiB loop" % (mib, name),
                             "%.2f" % r[0], verdict(r[0] >= 0.80))
                verdicts.add("%s MiB %s: CPU per MiB at most 1.50 of the loop's" % (mib, name),
                             "%.2f" % r[1], verdict(r[1] <= 1.50))
            else:
                verdicts.add("%s MiB %s: speed at least 0.80 of the bare 1 MiB loop" % (mib, name), "none",
                             TOO_SHORT)
    # From the first bytes on: the module's pace once its window and the handshake are done, against the whole
    # bare pass of the same pass number.
    bare = {n: m / s for s, c, m, n in rows.get("bare-1MiB", [])}
    for kind in ["module", "module-send"]:
        name = "receiving" if kind == "module" else "sending"
        own = {n: (s, m) for s, c, m, n in rows.get(kind, [])}
        paces = [(n, own[n][1] / (own[n][0] - first)) for first, n in firsts.get(kind, [])
                 if n in own and 0 < first < own[n][0]]
        ratios = [p / bare[n] for n, p in paces if n in bare]
        starts = [f * 1000 for f, n in firsts.get(kind, []) if f > 0]
        if ratios:
            print("%-11s first bytes after %.0f ms (median; %.0f..%.0f)%s; from there %.1f MiB/s, paired with the "
                  "whole bare-1MiB pass: %.2f (target at least 0.90)" % (
                      kind, statistics.median(starts), min(starts), max(starts),
                      (", the window's floor %.0f ms (median; %.0f..%.0f)" % (
                          statistics.median(floors), min(floors), max(floors))) if kind == "module" and floors
                      else (" of the peer's Yes" if kind == "module-send" else ""),
                      statistics.median([p for n, p in paces]), statistics.median(ratios)))
            verdicts.add("%s MiB %s: pace from the first bytes at least 0.90 of the loop's" % (mib, name),
                         "%.2f" % statistics.median(ratios), verdict(statistics.median(ratios) >= 0.90))
        else:
            verdicts.add("%s MiB %s: pace from the first bytes at least 0.90 of the loop's" % (mib, name), "none",
                         TOO_SHORT)
        if kind == "module":
            figure = "%.0f ms (floor %s)" % (statistics.median(starts), "%.0f ms" % statistics.median(floors)
                                             if floors else "not measured") if starts else "none"
            verdicts.add("%s MiB: from Yes to the first byte at most 50 ms" % mib, figure,
                         verdict(statistics.median(starts) <= 50) if starts else TOO_SHORT)
    print()
    for kind in ["module", "module-send"]:
        if kind not in users:
            continue
        u = users[kind]
        got, expected = sum(x[0] for x in u), sum(x[1] for x in u)
        worst_key, keys = max(x[2] for x in u), sum(x[3] for x in u)
        worst_paint, paints = max(x[4] for x in u), sum(x[5] for x in u)
        changed, samples = sum(x[6] for x in u), sum(x[7] for x in u)

        def judged(count, least, figure, good):
            return (figure, verdict(good)) if count >= least else (figure, TOO_SHORT)

        ticks = judged(expected, MIN_TICKS, "%d of %d ticks" % (got, expected), got >= 0.8 * expected)
        key = judged(keys, MIN_SAMPLES, "at most %d ms (%d pressed)" % (worst_key, keys), worst_key <= 100)
        paint = judged(paints, MIN_SAMPLES, "at most %d ms (%d asked)" % (worst_paint, paints), worst_paint <= 100)
        counter = judged(samples, MIN_SAMPLES, "%d of %d samples" % (changed, samples), changed == samples)
        print("%-11s while it ran: 50 ms timer %s: %s (target at least 80%%, judged from %d expected); key press "
              "%s: %s; repaint %s: %s (targets within 100 ms, judged from %d); counter changed within the last "
              "second at %s: %s (target every sample, judged from %d)" % (
                  kind, ticks[0], ticks[1], MIN_TICKS, key[0], key[1], paint[0], paint[1], MIN_SAMPLES,
                  counter[0], counter[1], MIN_SAMPLES))
        name = "receiving" if kind == "module" else "sending"
        verdicts.add("%s MiB %s: the host's 50 ms timer got at least 80%% of its ticks" % (mib, name), *ticks)
        verdicts.add("%s MiB %s: key press handled within 100 ms" % (mib, name), *key)
        verdicts.add("%s MiB %s: repaint within 100 ms" % (mib, name), *paint)
        verdicts.add("%s MiB %s: counter changed within every second sampled" % (mib, name), *counter)
    if server_pid != "0":
        print("CPU counts both Wine processes of a pass and Wine's server (from its /proc stat, 10 ms steps).")
    else:
        print("CPU counts both Wine processes of a pass; Wine's server was not found and is not included.")
    verdicts.add("%s MiB: every file arrived intact" % mib, "%d different" % bad, verdict(bad == 0))
    if bad:
        print("%d transfer(s) arrived different from the source" % bad)
    return 1 if bad else 0


def shares_size(results):
    speeds = []
    for line in open(results):
        fields = line.split()
        if len(fields) > 4 and fields[0] == "result" and fields[1] == "bare-1MiB":
            speeds.append(float(fields[4]) / float(fields[2]))
    speed = statistics.median(speeds) if speeds else 0
    return min(768, max(256, 64 * math.ceil(speed * SHARES_SECONDS * 1.25 / 8 / 64)))


def shares_figures(line, mib, verdicts):
    print()
    fields = line.split()
    if not fields or fields[0] != "shares":
        print("4 downloads and 4 uploads at once: the run did not finish")
        verdicts.add("shares: each at least 0.50 of an even share", "none", TOO_SHORT)
        return 1
    down, up, windows, ok = float(fields[1]), float(fields[2]), int(fields[3]), fields[4]
    shortest = int(fields[fields.index("shortest") + 1]) / 1000.0
    starts = fields[fields.index("starts") + 1:]
    print("4 downloads and 4 uploads of %s MiB at once: over any second once all had started (of %d), the least"
          % (mib, windows))
    print("download had %.2f and the least upload %.2f of an even share (target at least 0.50); files %s;" % (
        down, up, ok))
    print("the quickest transfer took %.1f s from its first bytes to its last (judged from %.0f s); started "
          "after (ms): %s" % (shortest, SHARES_SECONDS, " ".join(starts)))
    long_enough = shortest >= SHARES_SECONDS and windows > 0
    for name, least in [("download", down), ("upload", up)]:
        verdicts.add("shares: each %s at least 0.50 of an even share over any second" % name,
                     "%.2f (quickest %.1f s)" % (least, shortest), verdict(least >= 0.5) if long_enough else TOO_SHORT)
    verdicts.add("shares: every file arrived intact", ok, verdict(ok == "ok"))
    return 0 if ok == "ok" else 1


def table(path):
    rows = [line.rstrip("\n").split("\t") for line in open(path) if line.strip()]
    print()
    print("Targets")
    width = max(len(r[0]) for r in rows) if rows else 0
    figure_width = max(len(r[1]) for r in rows) if rows else 0
    for target, figure, result in rows:
        print("  %-*s  %-*s  %s" % (width, target, figure_width, figure, result))
    counts = {}
    for r in rows:
        counts[r[2]] = counts.get(r[2], 0) + 1
    print("  %s" % ", ".join("%d %s" % (counts[k], k) for k in ["met", "not met", TOO_SHORT] if k in counts))


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "size":
        sys.exit(size_figures(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], Verdicts(sys.argv[6])))
    if mode == "shares-size":
        print(shares_size(sys.argv[2]))
    if mode == "shares":
        sys.exit(shares_figures(sys.argv[2], sys.argv[3], Verdicts(sys.argv[4])))
    if mode == "table":
        table(sys.argv[2])

#!/usr/bin/env python3
"""What the transposition table and the threads give an analyst, measured on
pelgrin-uci (a benchmark, not a test; figures mean something on idle cores).
Each engine runs in a folder of its own with book and learning off.

    table_bench.py depth --engine E [--engine E2 ...] [--positions FILE]
                   [--depths 10,12] [--threads 1,2,4,8] [--hash MB]
        Time to each depth: "go depth MAX" from each position of FILE
        (default tools/match/middlegames.epd), in a fresh engine per
        position, for each thread count, the engines taking turns. The time of a depth is that of the
        last line of its iteration. Prints each position's times, then per
        thread count and depth the median and the worst ratio to one thread.
        --json FILE also saves each depth's time, nodes, move and score.

    table_bench.py merge --engine RUN.json [--engine RUN2.json ...]
        The ratios of "depth" from runs saved with --json FILE (each thread
        count or Hash may come from a run of its own, so that runs that need
        few cores can share a machine). Each slower position is named with its
        reason: another result at that depth, or the same result reached
        with more nodes or at a lower speed per thread.

    table_bench.py solve --engine E [--positions tools/match/tactics.epd]
                   [--threads 1,2,4,8] [--hash MB] [--limit 20]
        Time to solution: the time from which the reported best move is the
        file's "bm" move and stays so until the end of the search: --limit
        seconds for the first thread count (the base), twice the base's time
        and a second for the others, which is all that decides whether they
        lose the position. Prints the times, the positions lost (not solved
        within twice the base's time) and the median gain against the base.

    table_bench.py step --engine E [--positions FILE] [--depth 12] [--hash MB]
        Stepping forward and back: in one engine, "go depth D" on a position,
        then on the position after its best move, then on the position again;
        against the time of a fresh engine's search of the position.

    table_bench.py repeat --engine E [--positions FILE] [--depth 12]
        The same "go depth D" twice in one engine: nodes and time of each.

--hash 0 leaves the engine's default.
"""
import argparse
import json
import os
import re
import shutil
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uci_pipe import UciPipe  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


class Engine(UciPipe):
    def __init__(self, path, threads=1, hash_mb=0):
        self.dir = tempfile.mkdtemp(prefix="table-bench-")
        for name in os.listdir(os.path.dirname(os.path.abspath(path))):
            if name.endswith(".bk"):
                shutil.copy(os.path.join(os.path.dirname(os.path.abspath(path)), name), self.dir)
        exe = os.path.join(self.dir, os.path.basename(path))
        shutil.copy(path, exe)
        super().__init__([exe], cwd=self.dir)
        self.send("uci")
        self.wait("uciok")
        self.send("setoption name OwnBook value false")
        self.send("setoption name Learning value false")
        self.send(f"setoption name Threads value {threads}")
        if hash_mb:
            self.send(f"setoption name Hash value {hash_mb}")
        self.send("isready")
        self.wait("readyok")

    def search(self, position, go):
        self.send(f"position {position}")
        self.send(f"go {go}")
        return self.wait("bestmove")

    def close(self):
        try:
            self.send("quit")
            self.p.wait(timeout=10)
        except Exception:
            self.p.kill()
        shutil.rmtree(self.dir, ignore_errors=True)


def pv_lines(lines):
    for line in lines:
        if line.startswith("info depth") and " pv " in line:
            depth = int(line.split()[2])
            t = int(re.search(r" time (\d+)", line).group(1))
            nodes = int(re.search(r" nodes (\d+)", line).group(1))
            yield depth, t, nodes, line.split(" pv ")[1].split()


def depth_records(lines):
    """What each completed depth gave, from its last line: time (ms), nodes,
    best move and score (cp, or "mate N")."""
    out = {}
    for line in lines:
        if not (line.startswith("info depth") and " pv " in line) or "bound" in line:
            continue
        depth = int(line.split()[2])
        score = re.search(r" score (cp -?\d+|mate -?\d+)", line)
        out[depth] = {"ms": int(re.search(r" time (\d+)", line).group(1)),
                      "nodes": int(re.search(r" nodes (\d+)", line).group(1)),
                      "move": line.split(" pv ")[1].split()[0],
                      "score": score.group(1) if score else "?"}
    return out


def totals(lines):
    for line in reversed(lines):
        m = re.match(r"info nodes (\d+) nps \d+(?: hashfull \d+)? time (\d+)", line)
        if m:
            return int(m.group(1)), int(m.group(2))
    return None, None


def read_positions(path):
    out = []
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = line.split(";")
            fen = fields[0].strip()
            bm = None
            for field in fields[1:]:
                field = field.strip()
                if field.startswith("bm "):
                    bm = field[3:].strip()
            out.append((fen, bm))
    return out


def ratio_summary(label, ratios):
    if not ratios:
        return f"{label}: none"
    worst = max(ratios)
    return (f"{label}: median {statistics.median(ratios):.2f}, worst {worst:.2f} (position "
            f"{ratios.index(worst) + 1}), faster on {sum(r < 1 for r in ratios)} of {len(ratios)}")


def run_depth(args):
    depths = [int(d) for d in args.depths.split(",")]
    threads = [int(t) for t in args.threads.split(",")]
    positions = read_positions(args.positions)
    # The engines take turns on each position, so that a machine whose load
    # changes weighs on them alike.
    table = {}   # (engine, threads) -> one record of depths per position
    for t in threads:
        for path in args.engine:
            table[path, t] = []
        for fen, _ in positions:
            for path in args.engine:
                e = Engine(path, t, args.hash)
                table[path, t].append(depth_records(e.search(f"fen {fen}", f"depth {max(depths)}")))
                e.close()
        for path in args.engine:
            for d in depths:
                row = " ".join(f"{r[d]['ms'] if d in r else -1:7d}" for r in table[path, t])
                print(f"{path} threads {t} depth {d} ms: {row}", flush=True)
    runs = [{"engine": path, "threads": t, "hash": args.hash, "depths": depths, "positions": table[path, t]}
            for (path, t) in table]
    if args.json:
        with open(args.json, "w") as f:
            json.dump(runs, f, indent=1)
    report_depth_ratios(runs, depths)


def report_depth_ratios(runs, depths):
    """Per engine and Hash: against its one-thread run, each thread count's
    median and worst ratio of time to each depth, and for every position
    slower with more threads the reason the records show."""
    groups = {}
    for run in runs:
        groups.setdefault((run["engine"], run["hash"]), {})[run["threads"]] = run["positions"]
    for (engine, hash_mb), by_threads in groups.items():
        print(f"== {engine}, Hash {hash_mb or 'default'}")
        if 1 not in by_threads:
            print("no one-thread run to compare with")
            continue
        base = by_threads[1]
        for d in depths:
            for t in sorted(by_threads):
                if t == 1:
                    continue
                more = by_threads[t]
                pairs = [(k, b[d], m[d]) for k, (b, m) in enumerate(zip(base, more)) if d in b and d in m]
                ratios = [m["ms"] / max(b["ms"], 1) for _, b, m in pairs]
                if not ratios:
                    continue
                print(ratio_summary(f"depth {d}, {t} threads against 1", ratios) +
                      f"; sums {sum(b['ms'] for _, b, _ in pairs)} / {sum(m['ms'] for _, _, m in pairs)} ms",
                      flush=True)
                for k, b, m in pairs:
                    if m["ms"] > b["ms"]:
                        print(f"  position {k + 1}: {m['ms'] / max(b['ms'], 1):.2f}x, {slower_reason(b, m, t)}")


def slower_reason(one, more, threads):
    """Why a search with more threads reached a depth later, as its records
    tell: another best move or score means another tree was proved; the same
    result with more nodes per thread means the helpers' entries led the main
    search the longer way; fewer nodes per thread, that each thread was slower."""
    same = one["move"] == more["move"] and one["score"] == more["score"]
    result = (f"same move and score ({one['move']} {one['score']})" if same else
              f"another result ({one['move']} {one['score']} against {more['move']} {more['score']})")
    nodes = more["nodes"] / threads / max(one["nodes"], 1)
    speed = (more["nodes"] / max(more["ms"], 1)) / threads / max(one["nodes"] / max(one["ms"], 1), 1e-9)
    work = f"{nodes:.2f} of one thread's nodes per thread, {speed:.2f} of its speed per thread"
    return f"{result}; {work}"


def run_merge(args):
    runs = []
    for path in args.engine:
        with open(path) as f:
            for run in json.load(f):
                # JSON keeps the depths of each position's records as strings.
                run["positions"] = [{int(d): r for d, r in records.items()} for records in run["positions"]]
                runs.append(run)
    depths = sorted({d for run in runs for d in run["depths"]})
    report_depth_ratios(runs, depths)


def solve_time(lines, bm, limit_ms):
    since = None
    for _, t, _, pv in pv_lines(lines):
        if t > limit_ms:
            break
        if pv[0] == bm:
            if since is None:
                since = t
        else:
            since = None
    return since


def run_solve(args):
    threads = [int(t) for t in args.threads.split(",")]
    positions = read_positions(args.positions)
    for path in args.engine:
        print(f"== {path}, Hash {args.hash or 'default'}")
        times = {}
        for t in threads:
            for k, (fen, bm) in enumerate(positions):
                # Past the base run, a position needs searching as long as
                # decides whether it is lost: twice the base's time (and a
                # second), also beyond --limit; not at all when the base did
                # not solve it.
                limit_ms = args.limit * 1000
                if t != threads[0]:
                    base_ms = times[threads[0], k]
                    if base_ms is None:
                        times[t, k] = None
                        continue
                    limit_ms = 2 * base_ms + 1000
                e = Engine(path, t, args.hash)
                times[t, k] = solve_time(e.search(f"fen {fen}", f"movetime {int(limit_ms)}"), bm, limit_ms)
                e.close()
            row = " ".join(f"{times[t, k] if times[t, k] is not None else '-':>6}" for k in range(len(positions)))
            print(f"threads {t} ms: {row}", flush=True)
        base = threads[0]
        solved = [k for k in range(len(positions)) if times[base, k] is not None]
        print(f"{len(solved)} of {len(positions)} solved by {base} thread(s) within {args.limit} s")
        for t in threads[1:]:
            lost = [k + 1 for k in solved if times[t, k] is None or times[t, k] > 2 * max(times[base, k], 1)]
            gains = [max(times[base, k], 1) / max(times[t, k], 1) for k in solved if times[t, k] is not None]
            print(f"{t} threads: lost {lost or 'none'}, median gain {statistics.median(gains):.2f}x"
                  if gains else f"{t} threads: nothing solved", flush=True)


def run_step(args):
    positions = read_positions(args.positions)
    for path in args.engine:
        print(f"== {path}, depth {args.depth}, Hash {args.hash or 'default'}")
        fresh, back, forward, forward_fresh = [], [], [], []
        for fen, _ in positions:
            e = Engine(path, 1, args.hash)
            lines = e.search(f"fen {fen}", f"depth {args.depth}")
            fresh.append(totals(lines)[1])
            move = lines[-1].split()[1]
            forward.append(totals(e.search(f"fen {fen} moves {move}", f"depth {args.depth}"))[1])
            back.append(totals(e.search(f"fen {fen}", f"depth {args.depth}"))[1])
            e.close()
            e = Engine(path, 1, args.hash)
            forward_fresh.append(totals(e.search(f"fen {fen} moves {move}", f"depth {args.depth}"))[1])
            e.close()
            print(f"fresh {fresh[-1]:7d} ms, forward {forward[-1]:7d} (fresh there {forward_fresh[-1]:7d}), "
                  f"back {back[-1]:7d}", flush=True)
        print(f"back against fresh: median {statistics.median([b / max(f, 1) for b, f in zip(back, fresh)]):.3f}, "
              f"sums {sum(back)} / {sum(fresh)} ms")
        print(f"forward against fresh there: median "
              f"{statistics.median([b / max(f, 1) for b, f in zip(forward, forward_fresh)]):.3f}, "
              f"sums {sum(forward)} / {sum(forward_fresh)} ms", flush=True)


def run_repeat(args):
    positions = read_positions(args.positions)
    for path in args.engine:
        print(f"== {path}, depth {args.depth}")
        for fen, _ in positions:
            e = Engine(path, 1, args.hash)
            a = totals(e.search(f"fen {fen}", f"depth {args.depth}"))
            b = totals(e.search(f"fen {fen}", f"depth {args.depth}"))
            e.close()
            print(f"first {a[0]:>11} nodes {a[1]:>7} ms, again {b[0]:>11} nodes {b[1]:>7} ms", flush=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("what", choices=["depth", "merge", "solve", "step", "repeat"])
    ap.add_argument("--engine", action="append", required=True)
    ap.add_argument("--positions")
    ap.add_argument("--depths", default="10,12")
    ap.add_argument("--depth", type=int, default=12)
    ap.add_argument("--threads", default="1,2,4,8")
    ap.add_argument("--hash", type=int, default=0)
    ap.add_argument("--limit", type=float, default=20)
    ap.add_argument("--json")
    args = ap.parse_args()
    if not args.positions:
        args.positions = os.path.join(HERE, "tactics.epd" if args.what == "solve" else "middlegames.epd")
    {"depth": run_depth, "merge": run_merge, "solve": run_solve, "step": run_step, "repeat": run_repeat}[args.what](args)


if __name__ == "__main__":
    main()

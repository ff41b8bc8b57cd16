#!/usr/bin/env python3
"""Writes the position files of the table and threads benchmarks
(tools/match/middlegames.epd and tools/match/tactics.epd), with a reference
engine (any UCI engine strong enough to judge a position; /usr/games has one)
and pelgrin-uci.

    make_positions.py middlegames --reference ENGINE [--count 20] [--plies 14]
        From --count openings of tools/match/openings.epd, spread over the
        file, the reference engine plays --plies more plies (20,000 nodes a
        move): one middlegame each.

    make_positions.py tactics --reference ENGINE --engine PELGRIN_UCI
                      [--games 40] [--jobs 8] [--min 1 --max 10]
        Candidates: the positions of games in which the reference engine at
        full strength meets itself at its weakest level, after each weak move.
        A candidate is kept when the reference engine, at depth 20 with two
        lines, finds a best move at least 100 cp better than the second and
        at least +100 cp for the side to move, another best move at depth 8,
        and one thread of pelgrin-uci
        (Hash 64) settles on that move after --min to --max seconds (the last
        change of its reported best move). Each line: the FEN, "bm MOVE"
        (UCI notation), the reference score and pelgrin-uci's time.
"""
import argparse
import concurrent.futures
import os
import random
import re
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from uci_pipe import UciPipe  # noqa: E402


class Uci(UciPipe):
    def __init__(self, command, options=()):
        super().__init__([command], cwd=os.path.dirname(os.path.abspath(command)) or None)
        self.send("uci")
        self.wait("uciok")
        for name, value in options:
            self.send(f"setoption name {name} value {value}")
        self.send("isready")
        self.wait("readyok")

    def fen_after(self, fen, moves):
        self.send(f"position fen {fen} moves {' '.join(moves)}" if moves else f"position fen {fen}")
        self.send("d")
        for line in self.wait("Checkers"):
            if line.startswith("Fen: "):
                return line[5:]
        raise RuntimeError("no FEN")

    def close(self):
        try:
            self.send("quit")
            self.p.wait(timeout=5)
        except Exception:
            self.p.kill()


def openings():
    with open(os.path.join(HERE, "openings.epd")) as f:
        return [" ".join(l.split()[:4]) + " 0 1" for l in f if l.strip() and not l.startswith("#")]


def middlegames(args):
    ref = Uci(args.reference, [("Threads", 1), ("Hash", 64)])
    all_openings = openings()
    step = len(all_openings) / args.count
    for k in range(args.count):
        fen = all_openings[int(k * step)]
        moves = []
        for _ in range(args.plies):
            ref.send(f"position fen {fen} moves {' '.join(moves)}")
            ref.send("go nodes 20000")
            best = ref.wait("bestmove")[-1].split()[1]
            if best == "(none)":
                break
            moves.append(best)
        print(ref.fen_after(fen, moves))
        sys.stdout.flush()
    ref.close()


def score_of(line):
    m = re.search(r" score (cp|mate) (-?\d+)", line)
    if not m:
        return None
    value = int(m.group(2))
    return value if m.group(1) == "cp" else (100000 - abs(value)) * (1 if value > 0 else -1)


def game_candidates(args, seed):
    """The positions of one game after each of the weak side's moves."""
    rng = random.Random(seed)
    strong = Uci(args.reference, [("Threads", 1), ("Hash", 16)])
    weak = Uci(args.reference, [("Threads", 1), ("Hash", 16), ("Skill Level", 0)])
    start = rng.choice(openings())
    weak_white = seed % 2 == 0
    moves = []
    found = []
    for ply in range(120):
        white_to_move = (ply % 2 == 0) == (" w " in start)
        engine = weak if white_to_move == weak_white else strong
        engine.send(f"position fen {start} moves {' '.join(moves)}")
        engine.send("go nodes 20000")
        best = engine.wait("bestmove")[-1].split()[1]
        if best == "(none)":
            break
        moves.append(best)
        if engine is weak and ply >= 6:
            found.append(strong.fen_after(start, moves))
    strong.close()
    weak.close()
    return found


SHALLOW_DEPTH = 8   # a best move found already at this depth is too easy
MIN_SCORE = 100     # centipawns for the side to move with the best move
MIN_MARGIN = 100    # over the second best move


def judge(args, fen):
    """The reference verdict: (best move, its score) when it is unique and winning."""
    ref = Uci(args.reference, [("Threads", 1), ("Hash", 64), ("MultiPV", 2)])
    ref.send(f"position fen {fen}")
    ref.send("go depth 20")
    lines = ref.wait("bestmove")
    ref.close()
    last = {}
    shallow = None
    for line in lines:
        m = re.search(r" multipv (\d) ", line)
        if line.startswith("info depth") and m and " pv " in line:
            last[m.group(1)] = line
            if m.group(1) == "1" and int(line.split()[2]) <= SHALLOW_DEPTH:
                shallow = line.split(" pv ")[1].split()[0]
    if "1" not in last or "2" not in last:
        return None
    s1, s2 = score_of(last["1"]), score_of(last["2"])
    best = last["1"].split(" pv ")[1].split()[0]
    if s1 is None or s2 is None or s1 < MIN_SCORE or s1 - s2 < MIN_MARGIN or s1 > 50000 or best == shallow:
        return None
    return best, s1


def solve_time(engine, fen, move, limit):
    """pelgrin-uci's time (s) to settle on move within limit seconds, else None."""
    e = Uci(engine, [("Threads", 1), ("Hash", 64), ("OwnBook", "false"), ("Learning", "false")])
    e.send(f"position fen {fen}")
    e.send(f"go movetime {int(limit * 1000)}")
    lines = e.wait("bestmove")
    e.close()
    since = None
    for line in lines:
        if line.startswith("info depth") and " pv " in line:
            first = line.split(" pv ")[1].split()[0]
            t = int(re.search(r" time (\d+)", line).group(1)) / 1000
            if first == move:
                if since is None:
                    since = t
            else:
                since = None
    if lines[-1].split()[1] != move:
        return None
    return since


def tactics(args):
    with concurrent.futures.ProcessPoolExecutor(args.jobs) as pool:
        seeds = range(args.first_seed, args.first_seed + args.games)
        candidates = [f for game in pool.map(game_candidates, [args] * args.games, seeds) for f in game]
        print(f"# {len(candidates)} candidates", file=sys.stderr)
        sys.stderr.flush()
        verdicts = list(pool.map(judge, [args] * len(candidates), candidates))
        kept = [(f, v) for f, v in zip(candidates, verdicts) if v]
        print(f"# {len(kept)} with a unique winning move", file=sys.stderr)
        sys.stderr.flush()
        times = list(pool.map(solve_time, [args.engine] * len(kept), [f for f, _ in kept],
                              [v[0] for _, v in kept], [args.max * 1.5] * len(kept)))
    for (fen, (move, score)), t in zip(kept, times):
        if t is not None and args.min <= t <= args.max:
            print(f"{fen}; bm {move}; ref {score}; one_thread {t:.2f}")
    sys.stdout.flush()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("what", choices=["middlegames", "tactics"])
    ap.add_argument("--reference", required=True)
    ap.add_argument("--engine")
    ap.add_argument("--count", type=int, default=20)
    ap.add_argument("--plies", type=int, default=14)
    ap.add_argument("--games", type=int, default=40)
    ap.add_argument("--jobs", type=int, default=8)
    ap.add_argument("--first-seed", type=int, default=0)
    ap.add_argument("--min", type=float, default=1)
    ap.add_argument("--max", type=float, default=10)
    args = ap.parse_args()
    if args.what == "middlegames":
        middlegames(args)
    else:
        tactics(args)


if __name__ == "__main__":
    main()

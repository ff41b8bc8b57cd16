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
                      [--games 40] [--first-seed 0] [--both-sides] [--jobs 8]
                      [--min 1 --max 10] [--screen-depth 12] [--quick-depth 8]
                      [--ref-shallow] [--want N]
        Candidates: the positions of games in which the reference engine at
        full strength meets itself at its weakest level, after each weak move
        (after every move with --both-sides). Each candidate goes through the
        filters cheapest first, on --jobs workers of one thread each:
        - the reference engine at --screen-depth with two lines puts a first
          line at least 40 cp ahead of the second (a fraction of a second);
        - pelgrin-uci at --quick-depth (Hash 64, at most 0.5 s) does not
          already play that move: the moves it finds there it settles on well
          under a second;
        - the reference engine at depth 20 with two lines: a best move at
          least 100 cp better than the second and at least +100 cp for the
          side to move, or at least 200 cp better than the second and no
          worse than -50 cp (a move that alone holds the game); with
          --ref-shallow also another best move at depth 8;
        - one thread of pelgrin-uci (Hash 64, book and learning off) has not
          settled on that move for good before --min seconds in a run of 1.5
          times --min, and then settles on it after --min to --max seconds
          (the last change of its reported best move) in a run of 1.5 times
          --max.
        Each line kept is printed as it is found: the FEN, "bm MOVE" (UCI
        notation), the reference score and pelgrin-uci's time; the run stops
        after --want of them.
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
        if (engine is weak or args.both_sides) and ply >= 6:
            found.append(strong.fen_after(start, moves))
    strong.close()
    weak.close()
    return found


SHALLOW_DEPTH = 8   # a best move found already at this depth is too easy
MIN_SCORE = 100     # centipawns for the side to move with the best move
MIN_MARGIN = 100    # over the second best move
HOLD_SCORE = -50    # or a move that alone keeps the game about level ...
HOLD_MARGIN = 200   # ... this far above the second best move
SCREEN_MARGIN = 40  # the first line ahead at the screening depth


def judge(args, fen, depth=20, screen=False):
    """The reference verdict at depth: (best move, its score) when it is unique and
    winning, or alone holds the game. The screen only asks for a first line ahead
    of the second: a move that is hard to find often leads clearly only deeper."""
    ref = Uci(args.reference, [("Threads", 1), ("Hash", 64), ("MultiPV", 2)])
    ref.send(f"position fen {fen}")
    ref.send(f"go depth {depth}")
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
    if s1 is None or s2 is None or s1 > 50000:
        return None
    if screen:
        return (best, s1) if s1 >= HOLD_SCORE - 50 and s1 - s2 >= SCREEN_MARGIN else None
    # a winning move clearly above the rest, or a move that alone holds the game
    if not (s1 >= MIN_SCORE and s1 - s2 >= MIN_MARGIN) and not (s1 >= HOLD_SCORE and s1 - s2 >= HOLD_MARGIN):
        return None
    if args.ref_shallow and best == shallow:
        return None
    return best, s1


# pelgrin-uci as the file's times are taken: one thread, Hash 64, no book, no learning.
PELGRIN_ONE_THREAD = [("Threads", 1), ("Hash", 64), ("OwnBook", "false"), ("Learning", "false")]


def quick_move(engine, fen, depth):
    """pelgrin-uci's move at a small fixed depth (one thread, Hash 64): milliseconds."""
    e = Uci(engine, PELGRIN_ONE_THREAD)
    e.send(f"position fen {fen}")
    e.send(f"go depth {depth} movetime 500")   # a few positions explode even at depth 8
    move = e.wait("bestmove")[-1].split()[1]
    e.close()
    return move


def solve_time(engine, fen, move, limit):
    """pelgrin-uci's time (s) to settle on move within limit seconds, else None."""
    e = Uci(engine, PELGRIN_ONE_THREAD)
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


def sift(args, fen):
    """One candidate through the filters, cheapest first; its line, or None.
    The screen at a short reference depth and pelgrin-uci's move at a small
    depth drop most candidates in milliseconds: a move pelgrin-uci already
    plays there is solved well under a second. Only the survivors get the
    depth 20 verdict and the timed solve."""
    screen = judge(args, fen, args.screen_depth, screen=True)
    if not screen or quick_move(args.engine, fen, args.quick_depth) == screen[0]:
        return None
    verdict = judge(args, fen)
    if not verdict:
        return None
    move, score = verdict
    early = solve_time(args.engine, fen, move, args.min * 1.5)
    if early is not None and early < args.min:
        return None   # settled before --min and held it: a long run is wasted on it
    t = solve_time(args.engine, fen, move, args.max * 1.5)
    if t is None or not args.min <= t <= args.max:
        return None
    return f"{fen}; bm {move}; ref {score}; one_thread {t:.2f}"


def tactics(args):
    with concurrent.futures.ProcessPoolExecutor(args.jobs) as pool:
        seeds = range(args.first_seed, args.first_seed + args.games)
        candidates = [f for game in pool.map(game_candidates, [args] * args.games, seeds) for f in game]
        candidates = list(dict.fromkeys(candidates))
        print(f"# {len(candidates)} candidates", file=sys.stderr, flush=True)
        futures = [pool.submit(sift, args, fen) for fen in candidates]
        kept = 0
        for done, future in enumerate(concurrent.futures.as_completed(futures), 1):
            if done % 100 == 0:
                print(f"# {done} sifted, {kept} kept", file=sys.stderr, flush=True)
            line = future.result()
            if line:
                kept += 1
                print(line, flush=True)
                if kept >= args.want:
                    for f in futures:
                        f.cancel()
                    break
    print(f"# {kept} kept", file=sys.stderr, flush=True)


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
    ap.add_argument("--screen-depth", type=int, default=12)
    ap.add_argument("--quick-depth", type=int, default=8)
    ap.add_argument("--want", type=int, default=1000)
    ap.add_argument("--ref-shallow", action="store_true")
    ap.add_argument("--both-sides", action="store_true")
    args = ap.parse_args()
    # the engines run in their own folders, so a relative path would not reach them
    args.reference = os.path.abspath(args.reference)
    if args.engine:
        args.engine = os.path.abspath(args.engine)
    if args.what == "middlegames":
        middlegames(args)
    else:
        tactics(args)


if __name__ == "__main__":
    main()

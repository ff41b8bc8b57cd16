#!/usr/bin/env python3
"""Fits the win/draw/loss model of UCI_ShowWDL (search/wdl.cpp) to games.

    fit_wdl.py PGN|DIR ...

Reads the games (a directory: every games.pgn below it, as run_match.py
leaves them), takes every move that carries the engine's score ("{+0.35/12
0.4}", xboard's extended PGN: the mover's score in pawns) and the game's
result from the mover's side, and fits by maximum likelihood

    win  = 1 / (1 + exp((centre - s) / spread))
    loss = 1 / (1 + exp((centre + s) / spread))
    draw = 1 - win - loss

with s the score in centipawns. Mate scores and scores beyond 20 pawns are
left out (the engine prints those as certain). Prints the games, the moves
used and the constants for wdl_model. The moves of one game are not
independent: the games are the sample size to quote.
"""
import math
import os
import re
import sys

SCORE_LIMIT_CP = 2000
RESULTS = {"1-0": 1, "0-1": -1, "1/2-1/2": 0}


def pgn_files(paths):
    for path in paths:
        if os.path.isdir(path):
            for top, _, names in os.walk(path):
                for name in names:
                    if name == "games.pgn":
                        yield os.path.join(top, name)
        else:
            yield path


def games(text):
    """(result, movetext) per game."""
    for chunk in re.split(r"\n(?=\[Event )", text):
        m = re.search(r'\[Result "([^"]*)"\]', chunk)
        if not m or m.group(1) not in RESULTS:
            continue
        body = re.sub(r"^\[.*\]\s*$", "", chunk, flags=re.M)
        fen = re.search(r'\[FEN "[^"]* ([wb]) ', chunk)
        yield RESULTS[m.group(1)], body, fen.group(1) if fen else "w"


def observations(result, body, first_side):
    """(score in centipawns, outcome for the mover: 1, 0, -1) per scored move."""
    body = re.sub(r"\{-{5,}.*?-{5,}\}", "", body, flags=re.S)   # the board diagram
    side = 1 if first_side == "w" else -1
    out = []
    for token in re.finditer(r"\{([^}]*)\}|(\d+\.(\.\.)?)|([A-Za-z][^\s{}]*)", body):
        comment, number, move = token.group(1), token.group(2), token.group(4)
        if number:
            continue
        if move:   # every word of the move text that starts with a letter is a move
            side = -side
            continue
        m = re.match(r"\s*([+-]?\d+\.\d+)/\d+", comment or "")
        if not m:
            continue
        cp = float(m.group(1)) * 100
        if abs(cp) > SCORE_LIMIT_CP:
            continue
        mover = -side   # the side that has just moved
        out.append((cp, result * mover))
    return out


def log_likelihood(data, centre, spread):
    total = 0.0
    for cp, outcome in data:
        win = 1 / (1 + math.exp((centre - cp) / spread))
        loss = 1 / (1 + math.exp((centre + cp) / spread))
        p = win if outcome > 0 else loss if outcome < 0 else 1 - win - loss
        total += math.log(max(p, 1e-12))
    return total


def fit(data):
    best = None
    centre_range, spread_range = (0.0, 600.0), (10.0, 400.0)
    for _ in range(5):   # a grid, then finer grids around its best point
        steps = 24
        for i in range(steps + 1):
            centre = centre_range[0] + (centre_range[1] - centre_range[0]) * i / steps
            for j in range(steps + 1):
                spread = spread_range[0] + (spread_range[1] - spread_range[0]) * j / steps
                value = log_likelihood(data, centre, spread)
                if best is None or value > best[0]:
                    best = (value, centre, spread)
        c_width = (centre_range[1] - centre_range[0]) / steps * 2
        s_width = (spread_range[1] - spread_range[0]) / steps * 2
        centre_range = (max(0.0, best[1] - c_width), best[1] + c_width)
        spread_range = (max(1.0, best[2] - s_width), best[2] + s_width)
    return best


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    data, game_count, results = [], 0, {1: 0, 0: 0, -1: 0}
    for path in pgn_files(sys.argv[1:]):
        with open(path, errors="replace") as f:
            for result, body, side in games(f.read()):
                game_count += 1
                results[result] += 1
                data += observations(result, body, side)
    if not data:
        sys.exit("fit_wdl.py: no scored moves in the games given")
    value, centre, spread = fit(data)
    print("games %d (white wins %d, draws %d, black wins %d), scored moves %d" %
          (game_count, results[1], results[0], results[-1], len(data)))
    print("log-likelihood per move %.4f" % (value / len(data)))
    print("constexpr WdlModel wdl_model = {%.1f, %.1f};" % (centre, spread))
    for cp in (0, 50, 100, 200, 300, 500):
        win = 1 / (1 + math.exp((centre - cp) / spread))
        loss = 1 / (1 + math.exp((centre + cp) / spread))
        print("  %+4d cp: win %3.0f draw %3.0f loss %3.0f per mille" %
              (cp, 1000 * win, 1000 * (1 - win - loss), 1000 * loss))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes tests/data/perft960.txt: Chess960 positions with their perft counts,
counted by a peer engine, Debian's stockfish, in its Chess960 mode.

    python3 tools/chess960_perft.py [--engine /usr/games/stockfish] [--depth 5]
                                    [--out tests/data/perft960.txt]

For every position below the engine is given
    setoption name UCI_Chess960 value true
    position fen FEN
    go perft D
for D = 1 .. --depth, and its "Nodes searched" line is the count. The counts
are those of full chess rules: a pawn that promotes may become any of the
four pieces (the unit test plays the rook and bishop promotions that the
engine's own generator leaves out). Install the reference with
`apt-get install -y stockfish`.
"""
import argparse
import subprocess
import sys

# FEN and what the position is there to show. Shredder-FEN (file letters) and
# X-FEN (K, Q, k, q) both appear; the engine's reader takes either.
POSITIONS = [
    # Start positions
    ("bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
     "after eight moves: king g1 between rooks f1 and h1, both castlings blocked"),
    ("nrbbqkrn/pppppppp/8/8/8/8/PPPPPPPP/NRBBQKRN w GBgb - 0 1",
     "a start position: king f1 with its kingside rook next to it on g1"),
    ("rkrbbqnn/pppppppp/8/8/8/8/PPPPPPPP/RKRBBQNN w CAca - 0 1",
     "a start position: king b1 between two adjacent rooks"),
    ("qbbnrkrn/pppppppp/8/8/8/8/PPPPPPPP/QBBNRKRN w KQkq - 0 1",
     "a start position in X-FEN letters"),
    # Castling itself
    ("rkr4q/ppppp1pp/8/5p2/5P2/8/PPPPP1PP/RKR4Q w CAca - 0 1",
     "king b1, rooks a1 and c1 next to it: kingside open, queenside blocked by the other rook"),
    ("r5kr/pp1ppppp/8/2p5/8/8/PPPPPP1P/R5KR w HAha - 0 1",
     "king g1 stays for the kingside; queenside from g1 to c1"),
    ("rk5r/1ppppppp/8/p7/P7/8/1PPPPPPP/RK5R b HAha - 0 1",
     "king b8 and b1 with rooks a and h: queenside king one step right, rook to d"),
    ("3rk2r/1pp2ppp/8/8/3pP3/8/1PP2PPP/R3KR2 b FAhd e3 0 1",
     "rooks already on their target squares (f1, d8); en passant d4xe3"),
    ("4k3/8/8/8/1b6/8/8/RK5R w HA - 0 1",
     "kingside path of the king attacked (e1 by the bishop), queenside open"),
    ("4k3/8/8/8/8/8/1r6/R2K4 w A - 0 1",
     "queenside: b1 attacked but crossed by the rook only, so castling is legal"),
    ("4k3/8/8/8/8/8/8/qR3K2 w B - 0 1",
     "queenside: the king would land on c1 in check once the b1 rook has gone"),
    ("1r4k1/8/8/8/8/8/8/RK5R w HA - 0 1",
     "castling out of check is not allowed"),
    ("2r1k2r/8/8/8/8/8/8/R2K2R1 w GAhc - 0 1",
     "rooks on the squares their kings castle to (g1, c8)"),
    # Promotions and en passant beside castling rights
    ("r3k1r1/1P4P1/8/3pP3/8/8/6p1/1R2K2R w HBga d6 0 1",
     "promotions by push and capture on both wings, en passant e5xd6, rights on b, h, a and g"),
    ("1rk3r1/P6P/8/8/1Pp5/8/p6p/1RK3R1 b GBgb b3 0 1",
     "promotions onto the castling rooks' squares, en passant c4xb3"),
    ("nr2kr1n/1pp1pppP/8/p2pP3/8/8/P1PP1Pp1/NR2KR1N w FBfb d6 0 1",
     "pawns about to take rooks that hold rights, en passant e5xd6"),
]


def perft_counts(engine, fen, depth):
    commands = ["uci", "setoption name UCI_Chess960 value true", "isready", "position fen " + fen]
    commands += ["go perft %d" % d for d in range(1, depth + 1)]
    commands += ["isready", "quit"]
    out = subprocess.run([engine], input="\n".join(commands) + "\n", capture_output=True, text=True,
                         timeout=3600, check=True).stdout
    counts = [int(line.split(":")[1]) for line in out.splitlines() if line.startswith("Nodes searched")]
    if len(counts) != depth:
        sys.exit("%s: %d counts for %s" % (engine, len(counts), fen))
    return counts


def engine_name(engine):
    out = subprocess.run([engine], input="uci\nquit\n", capture_output=True, text=True, timeout=60).stdout
    names = [line[8:] for line in out.splitlines() if line.startswith("id name ")]
    return names[0] if names else engine


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--engine", default="/usr/games/stockfish")
    parser.add_argument("--depth", type=int, default=5)
    parser.add_argument("--out", default="tests/data/perft960.txt")
    args = parser.parse_args()
    lines = [
        "# Chess960 perft node counts for depth 1, 2, ... under full chess rules (all four",
        "# promotion pieces). Made by tools/chess960_perft.py with %s in its" % engine_name(args.engine),
        "# Chess960 mode (setoption name UCI_Chess960 value true, go perft D).",
        "# Format: FEN ; count(depth 1) count(depth 2) ... ; what the position shows",
    ]
    for fen, purpose in POSITIONS:
        counts = perft_counts(args.engine, fen, args.depth)
        lines.append("%s ; %s ; %s" % (fen, " ".join(str(c) for c in counts), purpose))
        print(lines[-1])
    with open(args.out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()

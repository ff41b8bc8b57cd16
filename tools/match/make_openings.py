#!/usr/bin/env python3
"""Writes the match openings: positions after the first PLIES moves of the
lines of the project's opening book (data/Velkor.bk), one EPD line each, the
book line that leads there kept in a c0 comment.

    make_openings.py [--book data/Velkor.bk] [--plies 8] [--max 100]
                     [--engine build/release/pelgrin-uci --depth 10 --margin 80]
                     > tools/match/openings.epd

With --engine, a position is kept only when the engine's score after a search
to --depth is within --margin centipawns of equality. The moves are applied
without a legality check (the book's lines are legal); castling, en passant
and the castling rights are handled, which is all the first plies need.
"""
import argparse
import subprocess
import sys

FILES = "abcdefgh"


def square(text):
    return FILES.index(text[0]), int(text[1]) - 1


class Position:
    def __init__(self):
        back = "RNBQKBNR"
        self.board = {}
        for f in range(8):
            self.board[(f, 0)] = back[f]
            self.board[(f, 1)] = "P"
            self.board[(f, 6)] = "p"
            self.board[(f, 7)] = back[f].lower()
        self.white = True
        self.castling = set("KQkq")
        self.ep = None
        self.halfmove = 0
        self.fullmove = 1

    def play(self, move):
        src, dst = square(move[0:2]), square(move[2:4])
        piece = self.board.pop(src, None)
        if piece is None or piece.isupper() != self.white:
            raise ValueError("no piece of the side to move on " + move[0:2])
        capture = dst in self.board
        if piece in "Pp" and dst == self.ep and not capture:
            del self.board[(dst[0], src[1])]
            capture = True
        if piece in "Kk" and abs(dst[0] - src[0]) == 2:
            rank = src[1]
            rook_from, rook_to = ((7, rank), (5, rank)) if dst[0] == 6 else ((0, rank), (3, rank))
            self.board[rook_to] = self.board.pop(rook_from)
        if len(move) > 4:
            piece = move[4].upper() if self.white else move[4].lower()
        self.board[dst] = piece
        self.ep = None
        if piece in "Pp" and abs(dst[1] - src[1]) == 2:
            self.ep = (src[0], (src[1] + dst[1]) // 2)
        for sq, rights in (((4, 0), "KQ"), ((7, 0), "K"), ((0, 0), "Q"),
                           ((4, 7), "kq"), ((7, 7), "k"), ((0, 7), "q")):
            if sq in (src, dst):
                self.castling -= set(rights)
        self.halfmove = 0 if capture or piece in "Pp" else self.halfmove + 1
        if not self.white:
            self.fullmove += 1
        self.white = not self.white

    def epd(self):
        rows = []
        for rank in range(7, -1, -1):
            row, empty = "", 0
            for f in range(8):
                p = self.board.get((f, rank))
                if p is None:
                    empty += 1
                    continue
                if empty:
                    row += str(empty)
                    empty = 0
                row += p
            rows.append(row + (str(empty) if empty else ""))
        castling = "".join(c for c in "KQkq" if c in self.castling) or "-"
        ep = "-"
        if self.ep is not None:
            # Only when a pawn of the side to move can take, as FEN writers do.
            f, r = self.ep
            pawn, from_rank = ("P", r - 1) if self.white else ("p", r + 1)
            if any(self.board.get((f + d, from_rank)) == pawn for d in (-1, 1)):
                ep = FILES[f] + str(r + 1)
        return "%s %s %s %s" % ("/".join(rows), "w" if self.white else "b", castling, ep)


def score(engine, fen, depth):
    proc = subprocess.run([engine], input="uci\nsetoption name OwnBook value false\n"
                          "setoption name Learning value false\nposition fen %s\n"
                          "go depth %d\n" % (fen, depth),
                          capture_output=True, text=True, timeout=300)
    cp = None
    for line in proc.stdout.splitlines():
        words = line.split()
        if "score" in words:
            i = words.index("score")
            if words[i + 1] == "cp":
                cp = int(words[i + 2])
            elif words[i + 1] == "mate":
                cp = 100000
    return cp


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--book", default="data/Velkor.bk")
    ap.add_argument("--plies", type=int, default=8)
    ap.add_argument("--max", type=int, default=100)
    ap.add_argument("--engine")
    ap.add_argument("--depth", type=int, default=10)
    ap.add_argument("--margin", type=int, default=80)
    args = ap.parse_args()
    seen, out = set(), []
    with open(args.book) as book:
        for line in book:
            moves = line.split()
            if not moves or moves[0].startswith("#") or len(moves) < args.plies:
                continue
            pos = Position()
            for m in moves[:args.plies]:
                pos.play(m)
            epd = pos.epd()
            if epd in seen:
                continue
            seen.add(epd)
            full = "%s 0 %d" % (epd, pos.fullmove)
            if args.engine:
                cp = score(args.engine, full, args.depth)
                if cp is None or abs(cp) > args.margin:
                    print("skipped (score %s): %s" % (cp, " ".join(moves[:args.plies])), file=sys.stderr)
                    continue
            out.append('%s hmvc %d; fmvn %d; c0 "%s";' % (epd, pos.halfmove, pos.fullmove,
                                                        " ".join(moves[:args.plies])))
            if len(out) >= args.max:
                break
    print("%d openings" % len(out), file=sys.stderr)
    sys.stdout.write("".join(o + "\n" for o in out))


if __name__ == "__main__":
    main()

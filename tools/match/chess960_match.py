#!/usr/bin/env python3
"""Chess960 games between two UCI engines, driven directly over their pipes
with UCI_Chess960 set, every move judged by a referee engine.

    chess960_match.py play --dir DIR --games N [--tc 10+0.1] [--concurrency P]
                      [--seed S] [--max-plies 400]
                      -a KEY=VALUE ... -b KEY=VALUE ...
    chess960_match.py selftest

An engine (-a, -b) is described by KEY=VALUE words:
    cmd=PATH         the executable, copied into a folder of its own for every
                     game (DIR/game-K/a, DIR/game-K/b), so that no two engines
                     share a learn file
    name=NAME        its name in the PGN and the report
    opt=NAME=VALUE   a UCI option (repeatable); UCI_Chess960 is always set

Game k starts from the Chess960 start position numbered by the standard
numbering (0-959, 518 the standard start), drawn with --seed for every pair
of games; engine A plays white in even games, so each start is played once
with each colour. The driver keeps both clocks (wall time from "go" to
"bestmove", then the increment), sends them with every "go", and ends the
game on a flag fall. The referee (Debian's stockfish in Chess960 mode, or
--referee) lists the legal moves of every position ("go perft 1") and tells
check, so a move that it does not list loses the game and is counted as an
illegal move; mate and stalemate come from it too. Draws: threefold
repetition, the 50-move rule, bare kings or a lone minor piece, and
--max-plies plies. An engine that exits or does not answer within its time
and 10 s more loses the game as a crash.

Each game goes to DIR/games.pgn (with the Variant, SetUp and FEN tags) and
DIR/results.tsv; the report sums up W-D-L from A's side, the Elo difference
with its 95 % interval, and counts illegal moves, crashes and losses on time.
"""
import argparse
import os
import queue
import random
import re
import shutil
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_match import format_elo  # noqa: E402

REFEREE = "/usr/games/stockfish"
ANSWER_GRACE = 10.0   # seconds beyond an engine's clock before it counts as hung

# ------------------------------------------------------------ start positions

KNIGHT_PLACES = [(0, 1), (0, 2), (0, 3), (0, 4), (1, 2), (1, 3), (1, 4), (2, 3), (2, 4), (3, 4)]


def start_rank(number):
    """The white back rank of start position number (0-959), as letters a-h."""
    rank = [None] * 8
    n, light = divmod(number, 4)
    rank[2 * light + 1] = "B"
    n, dark = divmod(n, 4)
    rank[2 * dark] = "B"
    n, queen = divmod(n, 6)
    free = [f for f in range(8) if rank[f] is None]
    rank[free[queen]] = "Q"
    free = [f for f in range(8) if rank[f] is None]
    for k in KNIGHT_PLACES[n]:
        rank[free[k]] = "N"
    for f, piece in zip([f for f in range(8) if rank[f] is None], "RKR"):
        rank[f] = piece
    return "".join(rank)


def start_fen(number):
    """Its FEN with Shredder-FEN rights (the rooks' files)."""
    rank = start_rank(number)
    files = [chr(ord("a") + f) for f, p in enumerate(rank) if p == "R"]
    rights = files[1].upper() + files[0].upper() + files[1] + files[0]
    return "%s/pppppppp/8/8/8/8/PPPPPPPP/%s w %s - 0 1" % (rank.lower(), rank, rights)


# ------------------------------------------------------------------- engines

class Engine:
    """A UCI engine over pipes, its output read by a thread of its own."""

    def __init__(self, cmd, cwd, options):
        self.proc = subprocess.Popen([cmd], cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.lines = queue.Queue()
        self.last_read = time.monotonic()
        threading.Thread(target=self._read, daemon=True).start()
        self.send("uci")
        self.wait_for("uciok", 30)
        for name, value in [("UCI_Chess960", "true")] + options:
            self.send("setoption name %s value %s" % (name, value))
        self.ready(30)

    def _read(self):
        # Each line with the moment it was read, so that the clocks do not
        # count the time this driver takes to get to it.
        for line in self.proc.stdout:
            self.lines.put((time.monotonic(), line.rstrip("\n")))
        self.lines.put((time.monotonic(), None))

    def send(self, line):
        try:
            self.proc.stdin.write(line + "\n")
            self.proc.stdin.flush()
        except (BrokenPipeError, OSError):
            pass

    def wait_for(self, prefix, timeout):
        """The lines up to one that starts with prefix; None on a timeout or the end."""
        end = time.monotonic() + timeout
        got = []
        while True:
            try:
                self.last_read, line = self.lines.get(timeout=max(0.0, end - time.monotonic()))
            except queue.Empty:
                return None
            if line is None:
                return None
            got.append(line)
            if line.startswith(prefix):
                return got

    def ready(self, timeout):
        self.send("isready")
        return self.wait_for("readyok", timeout) is not None

    def close(self):
        self.send("quit")
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class Referee(Engine):
    def position(self, fen, moves):
        self.send("position fen %s%s" % (fen, " moves " + " ".join(moves) if moves else ""))

    def ask(self, fen, moves, command, last_line):
        """The referee's lines in answer to command in the position, up to the
        one that starts with last_line."""
        self.position(fen, moves)
        self.send(command)
        lines = self.wait_for(last_line, 60)
        if lines is None:
            raise RuntimeError("the referee did not answer")
        return lines

    def legal_moves(self, fen, moves):
        lines = self.ask(fen, moves, "go perft 1", "Nodes searched")
        return {m.group(1) for m in (re.match(r"^([a-h][1-8][a-h][1-8][qrbn]?): 1$", l) for l in lines) if m}

    def state(self, fen, moves):
        """(FEN, in check) of the position."""
        lines = self.ask(fen, moves, "d", "Checkers:")
        position = next(l[5:] for l in lines if l.startswith("Fen: "))
        return position, lines[-1][len("Checkers:"):].strip() != ""


def insufficient_material(fen):
    pieces = [c for c in fen.split()[0] if c.isalpha() and c not in "Kk"]
    return not pieces or (len(pieces) == 1 and pieces[0] in "NBnb")


# ---------------------------------------------------------------------- games

def play_game(index, number, white_described, black_described, args, folder):
    """Plays one game; returns a dict with its result, reason and moves."""
    fen = start_fen(number)
    engines = {}
    for colour, described in (("white", white_described), ("black", black_described)):
        home = os.path.join(folder, described["slot"])
        os.makedirs(home, exist_ok=True)
        exe = os.path.join(home, os.path.basename(described["cmd"]))
        shutil.copy(described["cmd"], exe)
        engines[colour] = Engine(exe, home, described["options"])
    referee = Referee(args.referee, folder, [])
    base, increment = args.base, args.increment
    clock = {"white": base, "black": base}
    lowest = {"white": base, "black": base}
    moves, seen = [], {}
    result, reason, culprit = None, None, None
    for e in engines.values():
        e.send("ucinewgame")
        e.ready(30)
    try:
        while result is None:
            side = "white" if len(moves) % 2 == 0 else "black"
            legal = referee.legal_moves(fen, moves)
            position, check = referee.state(fen, moves)
            key = " ".join(position.split()[:4])
            seen[key] = seen.get(key, 0) + 1
            if not legal:
                result = ("0-1" if side == "white" else "1-0") if check else "1/2-1/2"
                reason = "checkmate" if check else "stalemate"
                break
            if seen[key] >= 3:
                result, reason = "1/2-1/2", "threefold repetition"
                break
            if int(position.split()[4]) >= 100:
                result, reason = "1/2-1/2", "50-move rule"
                break
            if insufficient_material(position):
                result, reason = "1/2-1/2", "insufficient material"
                break
            if len(moves) >= args.max_plies:
                result, reason = "1/2-1/2", "%d plies" % args.max_plies
                break
            engine = engines[side]
            engine.send("position fen %s%s" % (fen, " moves " + " ".join(moves) if moves else ""))
            engine.send("go wtime %d btime %d winc %d binc %d" % (
                clock["white"] * 1000, clock["black"] * 1000, increment * 1000, increment * 1000))
            start = time.monotonic()
            lines = engine.wait_for("bestmove", clock[side] + ANSWER_GRACE)
            used = engine.last_read - start
            loser = "0-1" if side == "white" else "1-0"
            if lines is None:
                result, reason, culprit = loser, "crash or hang of %s" % side, "crash"
                break
            clock[side] -= used
            lowest[side] = min(lowest[side], clock[side])
            if clock[side] < 0:
                result, reason, culprit = loser, "%s lost on time" % side, "time"
                break
            clock[side] += increment
            move = lines[-1].split()[1] if len(lines[-1].split()) > 1 else ""
            if move not in legal:
                result, reason, culprit = loser, "illegal move %s by %s" % (move, side), "illegal"
                break
            moves.append(move)
    finally:
        for e in engines.values():
            e.close()
        referee.close()
    return {"index": index, "number": number, "fen": fen, "white": white_described["name"],
            "black": black_described["name"], "result": result, "reason": reason, "culprit": culprit,
            "moves": moves, "lowest": lowest}


def pgn_text(game, tc):
    tags = [("Event", "Chess960 match"), ("Round", str(game["index"] + 1)), ("White", game["white"]),
            ("Black", game["black"]), ("Result", game["result"]), ("Variant", "Chess960"),
            ("SetUp", "1"), ("FEN", game["fen"]), ("TimeControl", tc), ("Termination", game["reason"])]
    text = "".join('[%s "%s"]\n' % t for t in tags) + "\n"
    words = []
    for i, move in enumerate(game["moves"]):
        if i % 2 == 0:
            words.append("%d." % (i // 2 + 1))
        words.append(move)
    words.append(game["result"])
    lines, line = [], ""
    for w in words:
        if len(line) + len(w) + 1 > 79:
            lines.append(line)
            line = w
        else:
            line = (line + " " + w).strip()
    lines.append(line)
    return text + "\n".join(lines) + "\n\n"


def parse_engine(words, slot):
    described = {"cmd": None, "name": None, "options": [], "slot": slot}
    for word in words:
        key, _, value = word.partition("=")
        if key == "cmd":
            described["cmd"] = os.path.abspath(value)
        elif key == "name":
            described["name"] = value
        elif key == "opt":
            name, _, v = value.partition("=")
            described["options"].append((name, v))
        else:
            sys.exit("unknown engine word: %s" % word)
    if not described["cmd"]:
        sys.exit("an engine needs cmd=PATH")
    described["name"] = described["name"] or os.path.basename(described["cmd"])
    return described


def score_of(game, name):
    if game["result"] == "1/2-1/2":
        return 0.5
    won = "white" if game["result"] == "1-0" else "black"
    return 1.0 if game[won] == name else 0.0


def play(args):
    a, b = parse_engine(args.a, "a"), parse_engine(args.b, "b")
    base, _, inc = args.tc.partition("+")
    args.base, args.increment = float(base), float(inc or 0)
    os.makedirs(args.dir, exist_ok=True)
    rng = random.Random(args.seed)
    numbers = [rng.randrange(960) for _ in range((args.games + 1) // 2)]
    jobs = queue.Queue()
    for k in range(args.games):
        jobs.put(k)
    games, lock = [], threading.Lock()

    def worker():
        while True:
            try:
                k = jobs.get_nowait()
            except queue.Empty:
                return
            white, black = (a, b) if k % 2 == 0 else (b, a)
            folder = os.path.join(args.dir, "game-%d" % k)
            game = play_game(k, numbers[k // 2], white, black, args, folder)
            with lock:
                games.append(game)
                with open(os.path.join(args.dir, "games.pgn"), "a") as f:
                    f.write(pgn_text(game, args.tc))
                with open(os.path.join(args.dir, "results.tsv"), "a") as f:
                    f.write("%d\t%d\t%s\t%s\t%s\t%s\t%d\t%.1f\t%.1f\n" % (
                        k, game["number"], game["white"], game["black"], game["result"], game["reason"],
                        len(game["moves"]), game["lowest"]["white"], game["lowest"]["black"]))
                print("game %d (start %d): %s - %s %s, %s, %d plies" % (
                    k, game["number"], game["white"], game["black"], game["result"], game["reason"],
                    len(game["moves"])), flush=True)

    threads = [threading.Thread(target=worker) for _ in range(args.concurrency)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    scores = [score_of(g, a["name"]) for g in games]
    wins, draws, losses = scores.count(1.0), scores.count(0.5), scores.count(0.0)
    print("%s vs %s, %d games at %s: %d-%d-%d, %s" % (a["name"], b["name"], len(games), args.tc, wins, draws,
                                                      losses, format_elo(wins, draws, losses)))
    for kind in ("illegal", "crash", "time"):
        who = [g["white"] if ("white" in g["reason"]) else g["black"] for g in games if g["culprit"] == kind]
        print("%s: %d%s" % ({"illegal": "illegal moves", "crash": "crashes or hangs", "time": "losses on time"}[kind],
                            len(who), " (" + ", ".join(who) + ")" if who else ""))
    for name in (a["name"], b["name"]):
        lowest = [g["lowest"]["white" if g["white"] == name else "black"] for g in games]
        print("lowest clock reading of %s: %.1f s" % (name, min(lowest) if lowest else 0.0))
    return 0 if all(g["culprit"] is None for g in games) else 1


def selftest():
    assert start_rank(518) == "RNBQKBNR", start_rank(518)
    assert start_rank(0) == "BBQNNRKR", start_rank(0)
    assert start_rank(959) == "RKRNNQBB", start_rank(959)
    ranks = {start_rank(n) for n in range(960)}
    assert len(ranks) == 960
    for r in ranks:
        assert sorted(r) == sorted("RNBQKBNR")
        assert r.index("R") < r.index("K") < r.rindex("R")
        assert (r.index("B") + r.rindex("B")) % 2 == 1
    assert start_fen(518) == "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1"
    assert insufficient_material("8/8/4k3/8/8/2N5/8/4K3 w - - 0 1")
    assert not insufficient_material("8/8/4k3/8/8/2R5/8/4K3 w - - 0 1")
    print("selftest passed")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("play")
    p.add_argument("--dir", required=True)
    p.add_argument("--games", type=int, required=True)
    p.add_argument("--tc", default="10+0.1")
    p.add_argument("--concurrency", type=int, default=1)
    p.add_argument("--seed", type=int, default=960)
    p.add_argument("--max-plies", type=int, default=400)
    p.add_argument("--referee", default=REFEREE)
    p.add_argument("-a", nargs="+", required=True)
    p.add_argument("-b", nargs="+", required=True)
    sub.add_parser("selftest")
    args = parser.parse_args()
    return play(args) if args.command == "play" else selftest()


if __name__ == "__main__":
    sys.exit(main())

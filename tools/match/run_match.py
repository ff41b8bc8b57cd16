#!/usr/bin/env python3
"""Engine matches through the real xboard interface (headless, each pair of
engines on a virtual display of its own), UCI engines through polyglot.

    run_match.py play --dir DIR --games N --tc 60+0.6 [--concurrency P]
                 [--openings FILE] -a KEY=VALUE ... -b KEY=VALUE ...
    run_match.py report DIR [--opponent-elo E]
    run_match.py fit DIR=ELO [DIR=ELO ...]
    run_match.py table DIR=ELO [DIR=ELO ...]
    run_match.py selftest

An engine (-a, -b) is described by KEY=VALUE words:
    cmd=PATH          the engine's executable (copied into a folder of its own
                      for every pair, with the opening book Velkor.bk when one
                      lies beside it, so that no two engines share a learn file)
    proto=uci|xboard  uci engines run through polyglot (default xboard)
    name=NAME         its name in the PGN and the reports
    opt=NAME=VALUE    a UCI option, set through polyglot's -uci (repeatable);
                      after every game polyglot's log is checked for it
    arg=WORD          a command-line word for the engine (repeatable)
    ponder=on|off     thinking on the opponent's time (default off). xboard's
                      -ponder is given when one engine ponders; "hard" is
                      turned into "easy" on the way to an engine that must not
    file=PATH         another file copied into its folder (repeatable)

Game k of a match starts from opening k // 2 of the file (rewound at its
end), engine A playing white when k is even, so every opening is played once
with each colour. Each game is one run of xboard in match mode (-mm -mg 1
-lpf); the engines are started fresh for it from their folders and keep what
they learn there (DIR/pair-K/a, DIR/pair-K/b). Games are appended to
DIR/pair-K/games.pgn and listed in DIR/pair-K/results.tsv; running "play"
again on the same DIR adds the games that are missing up to --games and
never replays one. A game in which xboard reports an illegal move, an engine
dies, or a set option is missing from polyglot's log is not counted: it is
kept in DIR/pair-K/failed/ and named in DIR/problems.log. Losses on time are
counted as games (they are real results) and reported.

The Elo difference comes from the score with the normal approximation of the
trinomial (win/draw/loss) distribution: 95 % interval = score +- 1.96 standard
errors, each end turned into Elo.
"""
import argparse
import json
import math
import os
import queue
import re
import shlex
import shutil
import signal
import subprocess
import sys
import threading
import time

XBOARD = "/usr/games/xboard"
POLYGLOT = "/usr/games/polyglot"

# ---------------------------------------------------------------- arithmetic


def elo_of_score(s):
    """Elo difference for a score fraction (0 < s < 1) in the logistic model."""
    return -400.0 * math.log10(1.0 / s - 1.0) + 0.0   # + 0.0: no "-0"


def expected_score(diff):
    return 1.0 / (1.0 + 10.0 ** (-diff / 400.0))


def elo_summary(wins, draws, losses):
    """(score, elo, low, high) with the 95 % interval; None where unbounded."""
    n = wins + draws + losses
    if n == 0:
        return None
    s = (wins + 0.5 * draws) / n
    if wins == n:   # one-sided bound: s**n >= 0.05
        return s, None, elo_of_score(0.05 ** (1.0 / n)), None
    if losses == n:
        return s, None, None, -elo_of_score(0.05 ** (1.0 / n))
    var = (wins * (1 - s) ** 2 + draws * (0.5 - s) ** 2 + losses * s ** 2) / n
    se = math.sqrt(var / n)
    lo, hi = s - 1.96 * se, s + 1.96 * se
    elo_lo = elo_of_score(lo) if lo > 0 else None
    elo_hi = elo_of_score(hi) if hi < 1 else None
    return s, elo_of_score(s), elo_lo, elo_hi


def format_elo(wins, draws, losses):
    summary = elo_summary(wins, draws, losses)
    if summary is None:
        return "no games"
    s, elo, lo, hi = summary
    if elo is None:
        bound = "above %+.0f" % lo if lo is not None else "below %+.0f" % hi
        return "score %.1f %%, Elo difference %s (95 %%, unbounded on the other side)" % (100 * s, bound)
    if lo is None or hi is None:
        return "score %.1f %%, Elo difference %+.0f, 95 %% interval %s to %s" % (
            100 * s, elo, "-inf" if lo is None else "%+.0f" % lo, "+inf" if hi is None else "%+.0f" % hi)
    return "score %.1f %%, Elo difference %+.0f +- %.0f (95 %% interval %+.0f to %+.0f)" % (
        100 * s, elo, (hi - lo) / 2, lo, hi)


def fit_rating(games):
    """Maximum-likelihood rating from (opponent_elo, score) pairs (score 1,
    0.5 or 0), with the 95 % interval where the log-likelihood is within 1.92
    of its maximum. Returns (rating, low, high); an end is None when the
    likelihood does not fall that far (all games won or all lost)."""
    total = sum(s for _, s in games)
    n = len(games)

    def loglik(r):
        ll = 0.0
        for e, s in games:
            p = expected_score(r - e)
            p = min(max(p, 1e-300), 1 - 1e-16)
            ll += s * math.log(p) + (1 - s) * math.log(1 - p)
        return ll

    lo_e = min(e for e, _ in games) - 1500
    hi_e = max(e for e, _ in games) + 1500
    if total <= 0 or total >= n:
        r = lo_e if total <= 0 else hi_e
    else:
        a, b = lo_e, hi_e   # sum of expected scores rises with r
        for _ in range(200):
            m = (a + b) / 2
            if sum(expected_score(m - e) for e, _ in games) < total:
                a = m
            else:
                b = m
        r = (a + b) / 2
    top = loglik(r)

    def edge(inside, outside):
        if loglik(outside) > top - 1.92:
            return None
        for _ in range(200):
            m = (inside + outside) / 2
            if loglik(m) > top - 1.92:
                inside = m
            else:
                outside = m
        return (inside + outside) / 2

    low = edge(r, lo_e - 2000) if total > 0 else None
    high = edge(r, hi_e + 2000) if total < n else None
    return r, low, high


def selftest():
    checks = []
    checks.append(abs(elo_of_score(0.76) - 200.2) < 0.2)
    checks.append(abs(elo_of_score(0.5)) < 1e-9)
    s, elo, lo, hi = elo_summary(15, 10, 5)
    checks.append(abs(s - 2 / 3) < 1e-9 and abs(elo - 120.4) < 0.2 and lo < elo < hi)
    # 15-10-5: variance per game (15*(1/3)^2 + 10*(1/6)^2 + 5*(2/3)^2)/30 = 0.13889
    checks.append(abs(elo_of_score(2 / 3 - 1.96 * math.sqrt(0.1388889 / 30)) - lo) < 0.5)
    checks.append(elo_summary(10, 0, 0)[1] is None)
    r, low, high = fit_rating([(1800, 1), (1800, 0), (2000, 0.5), (2000, 0.5)])
    checks.append(abs(r - 1900) < 40 and low < r < high)
    r, low, high = fit_rating([(1800, 1), (1800, 1), (1800, 0), (1800, 0.5)])
    checks.append(abs(r - (1800 + elo_of_score(0.625))) < 0.5)
    ok = all(checks)
    print("selftest: %s (%s)" % ("PASS" if ok else "FAIL", " ".join("ok" if c else "FAIL" for c in checks)))
    return 0 if ok else 1


# ---------------------------------------------------------------- engines


def parse_engine(words, label):
    setup = {"name": label, "proto": "xboard", "opt": [], "arg": [], "file": [], "ponder": "off"}
    for w in words:
        if "=" not in w:
            sys.exit("engine %s: '%s' is not KEY=VALUE" % (label, w))
        key, value = w.split("=", 1)
        if key in ("opt", "arg", "file"):
            setup[key].append(value)
        elif key in ("name", "cmd", "proto", "ponder"):
            setup[key] = value
        else:
            sys.exit("engine %s: unknown key '%s'" % (label, key))
    if "cmd" not in setup:
        sys.exit("engine %s: cmd=PATH is needed" % label)
    path = shutil.which(setup["cmd"]) or setup["cmd"]
    if not os.access(path, os.X_OK):
        sys.exit("engine %s: %s is not executable" % (label, setup["cmd"]))
    setup["cmd"] = os.path.abspath(path)
    if setup["proto"] not in ("uci", "xboard"):
        sys.exit("engine %s: proto is uci or xboard" % label)
    if setup["ponder"] not in ("on", "off"):
        sys.exit("engine %s: ponder is on or off" % label)
    for o in setup["opt"]:
        if "=" not in o:
            sys.exit("engine %s: opt=NAME=VALUE" % label)
    if setup["opt"] and setup["proto"] != "uci":
        sys.exit("engine %s: opt= is for UCI engines (use arg= for an xboard engine)" % label)
    book = os.path.join(os.path.dirname(setup["cmd"]), "Velkor.bk")
    if os.path.isfile(book) and book not in setup["file"]:
        setup["file"].append(book)
    return setup


WRAPPER = """#!/bin/bash
# Written by run_match.py: starts the engine in its own folder, keeps its
# standard error and exit status, and outlives the interface's TERM and HUP
# (and its kill after quit) so that the engine can save its files.
# %(int_note)s
trap '' TERM HUP INT
here=%(here)s
cd "$here"
%(hold)s%(start)s
engine=$!
exec 3<&-
%(int_trap)s
while kill -0 $engine 2>/dev/null; do wait $engine; done
wait $engine
status=$?
[ -n "${filter-}" ] && kill $filter 2>/dev/null
echo "$status" >>"$here/exit-status"
"""


def isolation():
    """A network namespace of its own for every engine, where the system
    allows one: a program that uses an abstract socket name to find another
    running copy of itself (and then, say, leaves its learn file alone) sees
    only itself, so that engines of parallel pairs, and the engines of other
    people's tests on the machine, do not meet."""
    for words in (["unshare", "-n"], ["unshare", "-rn"]):
        try:
            if subprocess.run(words + ["true"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                return words + ["--"]
        except OSError:
            pass
    return []


ISOLATION = None


def engine_command(setup, here):
    global ISOLATION
    if ISOLATION is None:
        ISOLATION = isolation()
    exe = os.path.join(here, os.path.basename(setup["cmd"]))
    if setup["proto"] == "uci":
        cmd = [POLYGLOT, "-noini", "-log", "true", "-lf", os.path.join(here, "polyglot.log"),
               "-ec", " ".join([shlex.quote(exe)] + [shlex.quote(a) for a in setup["arg"]]), "-ed", here]
        for o in setup["opt"]:
            cmd += ["-uci", o]
    else:
        cmd = [exe] + setup["arg"]
    return " ".join(shlex.quote(c) for c in ISOLATION + cmd)


def setup_engine_folder(setup, here, log):
    os.makedirs(here, exist_ok=True)
    for src in [setup["cmd"]] + setup["file"]:
        dst = os.path.join(here, os.path.basename(src))
        if not os.path.exists(dst):
            shutil.copy2(src, dst)
        elif src == setup["cmd"] and not same_file_content(src, dst):
            log("note: %s differs from %s; the match keeps the copy it started with "
                "(use a new --dir for the new one)" % (src, dst))
    # polyglot ends on SIGINT, which xboard sends to an engine that has not
    # yet said it wants none (polyglot says so only once it has started its
    # engine): polyglot gets none. An xboard engine gets the interrupts.
    uci = setup["proto"] == "uci"
    restore = "" if uci else "trap - INT; "
    start = "( %sexec %s ) <&0 2>>\"$here/stderr.log\" &" % (restore, engine_command(setup, here))
    # What xboard sends that would undo the engine's settings: "hard" for an
    # engine that must not ponder, and "cores" and "memory", which polyglot
    # turns into Threads and Hash, for an engine given those options.
    edits = []
    if setup["ponder"] == "off":
        edits.append("s/^hard$/easy/")
    names = {o.split("=", 1)[0].lower() for o in setup["opt"]}
    if "threads" in names:
        edits.append("/^cores /d")
    if "hash" in names:
        edits.append("/^memory /d")
    if edits:
        # Not a pipeline: the wrapper must wait for the engine alone.
        start = ("exec 3< <(exec sed -u %s)\nfilter=$!\n"
                 "( %sexec %s ) <&3 2>>\"$here/stderr.log\" &"
                 % (" ".join("-e " + shlex.quote(e) for e in edits), restore, engine_command(setup, here)))
    with open(os.path.join(here, "run-engine.new"), "w") as f:
        f.write(WRAPPER % {
            "here": shlex.quote(here), "start": start,
            "int_note": "polyglot never sees the interface's interrupts."
            if uci else "The interrupts xboard sends before its moves go on to the engine.",
            "int_trap": "" if uci else "trap 'kill -INT $engine 2>/dev/null' INT",
            # polyglot reads the interface's "protover" only once its engine
            # has started; on a loaded machine that can take longer than the
            # two seconds xboard waits for features, and xboard then sets up
            # the position with "edit", which polyglot does not take. The
            # protocol lets a slow engine ask for the wait at once.
            "hold": "# Ask xboard to wait for polyglot's features.\necho 'feature done=0'\n" if uci else ""})
    os.chmod(os.path.join(here, "run-engine.new"), 0o755)
    os.replace(os.path.join(here, "run-engine.new"), os.path.join(here, "run-engine"))


def same_file_content(a, b):
    if os.path.getsize(a) != os.path.getsize(b):
        return False
    with open(a, "rb") as fa, open(b, "rb") as fb:
        return fa.read() == fb.read()


# ---------------------------------------------------------------- openings


def read_openings(path):
    fens = []
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = line.split()
            if len(fields) < 4:
                continue
            hmvc, fmvn = "0", "1"
            m = re.search(r"\bhmvc (\d+)", line)
            if m:
                hmvc = m.group(1)
            m = re.search(r"\bfmvn (\d+)", line)
            if m:
                fmvn = m.group(1)
            if len(fields) >= 6 and fields[4].isdigit() and fields[5].isdigit():
                hmvc, fmvn = fields[4], fields[5]
            m = re.search(r'\bc0 "([^"]*)"', line)
            fens.append((" ".join(fields[:4] + [hmvc, fmvn]), m.group(1) if m else ""))
    if not fens:
        sys.exit("no openings in %s" % path)
    return fens


# ---------------------------------------------------------------- the match


def parse_tc(text):
    m = re.fullmatch(r"(\d+(?:\.\d+)?)(?:\+(\d+(?:\.\d+)?))?", text)
    if not m:
        sys.exit("time control is BASE+INC in seconds, e.g. 60+0.6")
    base, inc = float(m.group(1)), float(m.group(2) or 0)
    return base, inc


def xboard_tc(base):
    seconds = int(round(base))
    return "%d:%02d" % (seconds // 60, seconds % 60)


def read_ledger(path):
    rows = []
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                if line.startswith("#") or not line.strip():
                    continue
                p = line.rstrip("\n").split("\t")
                rows.append({"game": int(p[0]), "white": p[1], "result": p[2], "ending": p[3],
                             "timeloss": p[4], "clock_a": p[5], "clock_b": p[6],
                             "ponderhits": p[7] if len(p) > 7 else "0"})
    return rows


LEDGER_HEAD = ("# game\twhite(A|B)\tresult\tending\ttime-loss(A|B|-)\t"
               "lowest clock A (cs)\tlowest clock B (cs)\tponder hits (A/B)\n")


def all_results(mdir):
    rows = []
    for entry in sorted(os.listdir(mdir)):
        ledger = os.path.join(mdir, entry, "results.tsv")
        if entry.startswith("pair-") and os.path.exists(ledger):
            rows += read_ledger(ledger)
    seen, unique = set(), []
    for r in rows:
        if r["game"] not in seen:
            seen.add(r["game"])
            unique.append(r)
    return unique


class Match:
    def __init__(self, args):
        self.dir = os.path.abspath(args.dir)
        os.makedirs(self.dir, exist_ok=True)
        self.a = parse_engine(args.a, "A")
        self.b = parse_engine(args.b, "B")
        if self.a["name"] == self.b["name"]:
            self.a["name"] += " (A)"
            self.b["name"] += " (B)"
        self.base, self.inc = parse_tc(args.tc)
        self.openings = read_openings(args.openings)
        self.games = args.games
        self.concurrency = args.concurrency
        self.lock = threading.Lock()
        self.stop = threading.Event()
        self.children = set()
        self.check_config(args)
        done = {r["game"] for r in all_results(self.dir)}
        self.pending = queue.Queue()
        for g in range(self.games):
            if g not in done:
                self.pending.put(g)
        if not isolation():
            self.log("note: no network namespace for the engines (unshare -n failed): engines "
                     "that look for another running copy of themselves will find one")
        self.log("match in %s: %d of %d games played, %d to play, %d pairs at once" % (
            self.dir, len(done & set(range(self.games))), self.games, self.pending.qsize(), self.concurrency))

    def check_config(self, args):
        config = {"a": {k: self.a[k] for k in ("name", "cmd", "proto", "opt", "arg", "ponder")},
                  "b": {k: self.b[k] for k in ("name", "cmd", "proto", "opt", "arg", "ponder")},
                  "tc": [self.base, self.inc], "openings": os.path.abspath(args.openings)}
        path = os.path.join(self.dir, "match.json")
        if os.path.exists(path):
            with open(path) as f:
                old = json.load(f)
            if old != config and not args.force:
                sys.exit("%s was made for another match:\n%s\n(use --force to go on anyway, "
                         "or another --dir)" % (path, json.dumps(old, indent=1)))
        with open(path, "w") as f:
            json.dump(config, f, indent=1)

    def log(self, text):
        line = "%s %s" % (time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime()), text)
        with self.lock:
            print(line, flush=True)
            with open(os.path.join(self.dir, "match.log"), "a") as f:
                f.write(line + "\n")

    def problem(self, text):
        self.log("PROBLEM: " + text)
        with self.lock:
            with open(os.path.join(self.dir, "problems.log"), "a") as f:
                f.write("%s %s\n" % (time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime()), text))

    def start_display(self, pair_dir):
        r, w = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24",
                                 "-nolisten", "tcp"], pass_fds=(w,), stdout=subprocess.DEVNULL,
                                stderr=open(os.path.join(pair_dir, "xvfb.log"), "w"),
                                start_new_session=True)
        os.close(w)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
        os.close(r)
        if not number.strip():
            raise RuntimeError("Xvfb did not start (see %s/xvfb.log)" % pair_dir)
        return xvfb, ":" + number.decode().strip()

    def run_pair(self, k):
        pair_dir = os.path.join(self.dir, "pair-%d" % k)
        folders = {"A": os.path.join(pair_dir, "a"), "B": os.path.join(pair_dir, "b")}
        for label, setup in (("A", self.a), ("B", self.b)):
            setup_engine_folder(setup, folders[label], self.log)
        os.makedirs(os.path.join(pair_dir, "home"), exist_ok=True)
        ledger = os.path.join(pair_dir, "results.tsv")
        if not os.path.exists(ledger):
            with open(ledger, "w") as f:
                f.write(LEDGER_HEAD)
        xvfb, display = self.start_display(pair_dir)
        with self.lock:
            self.children.add(xvfb)
        failures = 0
        try:
            while not self.stop.is_set():
                try:
                    g = self.pending.get_nowait()
                except queue.Empty:
                    break
                ok = self.play_game(g, pair_dir, folders, display)
                if ok:
                    failures = 0
                    continue
                self.pending.put(g)
                failures += 1
                if failures >= 3:
                    self.problem("pair-%d stops after 3 failed games in a row" % k)
                    break
        finally:
            xvfb.terminate()
            try:
                xvfb.wait(10)
            except subprocess.TimeoutExpired:
                xvfb.kill()
            with self.lock:
                self.children.discard(xvfb)

    def play_game(self, g, pair_dir, folders, display):
        fen, line = self.openings[(g // 2) % len(self.openings)]
        a_white = g % 2 == 0
        white, black = ("A", "B") if a_white else ("B", "A")
        setup = {"A": self.a, "B": self.b}
        fen_file = os.path.join(pair_dir, "game.fen")
        with open(fen_file, "w") as f:
            f.write(fen + "\n")
        pgn = os.path.join(pair_dir, "last.pgn")
        debug = os.path.join(pair_dir, "xboard.debug")
        for p in [pgn, debug] + [os.path.join(folders[x], n) for x in "AB"
                                 for n in ("exit-status", "polyglot.log")]:
            if os.path.exists(p):
                os.remove(p)
        ponder = any(s["ponder"] == "on" for s in (self.a, self.b))
        cmd = [XBOARD,
               "-fcp", os.path.join(folders[white], "run-engine"), "-fd", folders[white],
               "-fn", setup[white]["name"],
               "-scp", os.path.join(folders[black], "run-engine"), "-sd", folders[black],
               "-sn", setup[black]["name"],
               "-mm", "-mg", "1", "-tc", xboard_tc(self.base), "-inc", "%g" % self.inc,
               "-autoflag", "-ponder" if ponder else "-xponder",
               "-lpf", fen_file, "-lpi", "1",
               "-repeatsToDraw", "3", "-adjudicateDrawMoves", "0", "-testClaims", "true",
               "-delayAfterQuit", "5",
               "-saveGameFile", pgn, "-pgnExtendedInfo", "true",
               "-debug", "-nameOfDebugFile", debug,
               "-popupExitMessage", "false", "-popupMoveErrors", "false",
               "-soundProgram", "/bin/true", "-noGUI"]
        env = dict(os.environ, HOME=os.path.join(pair_dir, "home"), DISPLAY=display)
        limit = 2 * (self.base + 250 * self.inc) + 180
        started = time.time()
        with open(os.path.join(pair_dir, "xboard.out"), "w") as out:
            proc = subprocess.Popen(cmd, env=env, stdout=out, stderr=subprocess.STDOUT,
                                    cwd=pair_dir, start_new_session=True)
            with self.lock:
                self.children.add(proc)
            died = None
            while proc.poll() is None:
                if self.stop.is_set() or time.time() - started > limit:
                    break
                for x in "AB":
                    status = os.path.join(folders[x], "exit-status")
                    if died is None and os.path.exists(status) and os.path.getsize(status) > 0:
                        died = (x, time.time())
                # An engine that ends before the game is saved has died, and
                # xboard would wait for its move: end the game. After the
                # game xboard sends quit to one engine, then to the other.
                if died and time.time() - died[1] > (60 if os.path.exists(pgn) else 10):
                    break
                time.sleep(1)
            hung = proc.poll() is None
            if hung:
                os.killpg(proc.pid, signal.SIGTERM)
                try:
                    proc.wait(10)
                except subprocess.TimeoutExpired:
                    os.killpg(proc.pid, signal.SIGKILL)
                    proc.wait()
            with self.lock:
                self.children.discard(proc)
        # The engines save their files after quit: wait for both to end.
        for _ in range(60):
            if all(os.path.exists(os.path.join(folders[x], "exit-status")) for x in "AB"):
                break
            time.sleep(0.5)
        try:   # what is left of the game's processes after that has hung
            os.killpg(proc.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        if self.stop.is_set():
            return False
        tag = "game %d (pair %s, %s white)" % (g, os.path.basename(pair_dir), setup[white]["name"])
        reasons = []
        text = ""
        if os.path.exists(pgn):
            with open(pgn, errors="replace") as f:
                text = f.read()
        if hung and not text:
            reasons.append("xboard did not end the game within %d s" % limit if not died
                           else "engine %s ended during the game" % setup[died[0]]["name"])
        m = re.search(r'\[Result "([^"]*)"\]', text)
        result = m.group(1) if m else "*"
        comments = re.findall(r"\{([^}]*)\}", text)
        ending = comments[-1].strip() if comments else ""
        if result not in ("1-0", "0-1", "1/2-1/2"):
            reasons.append("no result (%s %s)" % (result, ending))
        verdicts = []
        for path in (debug, os.path.join(pair_dir, "xboard.out")):
            if os.path.exists(path):
                with open(path, errors="replace") as f:
                    for l in f:
                        if re.match(r"^\d+ [<>](first|second) *:", l):
                            continue
                        if re.search(r"illegal move|invalid move|forfeit|exited unexpectedly|"
                                     r"terminated unexpectedly", l, re.I):
                            verdicts.append(l.strip())
        if re.search(r"illegal|false .*claim|exited|crash|died|terminated|disconnect", ending, re.I):
            verdicts.append(ending)
        if verdicts:
            reasons.append("xboard: " + " | ".join(verdicts[:3]))
        for x in "AB":
            status = os.path.join(folders[x], "exit-status")
            if os.path.exists(status):
                with open(status) as f:
                    codes = f.read().split()
                if any(c != "0" for c in codes):
                    reasons.append("%s ended with status %s" % (setup[x]["name"], " ".join(codes)))
        hits = {}
        for x in "AB":
            if setup[x]["proto"] != "uci":
                hits[x] = "-"
                continue
            plog = os.path.join(folders[x], "polyglot.log")
            ptext = ""
            if os.path.exists(plog):
                with open(plog, errors="replace") as f:
                    ptext = f.read()
            for o in setup[x]["opt"]:
                name, value = o.split("=", 1)
                # The last value polyglot set counts; it does not send an
                # option that has the engine's default value already.
                sent = re.findall(r"Adapter->Engine: setoption name %s value (.*?)\s*$"
                                  % re.escape(name), ptext, re.M | re.I)
                default = re.search(r"Engine->Adapter: option name %s type \w+ default %s(\s|$)"
                                    % (re.escape(name), re.escape(value)), ptext, re.M | re.I)
                if not (sent[-1].lower() == value.lower() if sent else default):
                    reasons.append("%s: 'setoption name %s value %s' is not in polyglot's log"
                                   % (setup[x]["name"], name, value))
            bad = re.findall(r"Engine->Adapter: info string .*(?:unknown|illegal|refus|cannot).*", ptext, re.I)
            if bad:
                reasons.append("%s said: %s" % (setup[x]["name"], bad[0]))
            hits[x] = str(len(re.findall(r"Adapter->Engine: ponderhit", ptext)))
        clocks = self.lowest_clocks(debug)
        if reasons:
            keep = os.path.join(pair_dir, "failed", "game-%d-%d" % (g, int(time.time())))
            os.makedirs(keep, exist_ok=True)
            for p in [pgn, debug, os.path.join(pair_dir, "xboard.out"), fen_file] + \
                     [os.path.join(folders[x], n) for x in "AB" for n in ("polyglot.log", "stderr.log")]:
                if os.path.exists(p):
                    shutil.copy2(p, os.path.join(keep, os.path.basename(os.path.dirname(p)) + "-" + os.path.basename(p)))
            self.problem("%s not counted: %s (kept in %s)" % (tag, "; ".join(reasons), keep))
            return False
        timeloss = "-"
        if re.search(r"wins on time", ending, re.I):
            loser_white = ending.lower().startswith("black")
            timeloss = white if loser_white else black
            self.problem("%s: %s lost on time (%s)" % (tag, setup[timeloss]["name"], ending))
        # The game, with the match's own tags, goes to the pair's PGN file.
        text = re.sub(r'\[Round "[^"]*"\]', '[Round "%d"]' % (g + 1), text, count=1)
        # xboard writes the increment as a whole number of seconds.
        text = re.sub(r'\[TimeControl "[^"]*"\]', '[TimeControl "%g+%g"]' % (self.base, self.inc),
                      text, count=1)
        text = re.sub(r'(\[Result "[^"]*"\]\n)', r'\1[MatchGame "%d"]\n[Opening "%s"]\n' % (g, line),
                      text, count=1)
        with open(os.path.join(pair_dir, "games.pgn"), "a") as f:
            f.write(text.rstrip("\n") + "\n\n")
        with open(os.path.join(pair_dir, "results.tsv"), "a") as f:
            f.write("\t".join([str(g), white, result, ending.replace("\t", " "), timeloss,
                               str(clocks.get("first" if white == "A" else "second", "")),
                               str(clocks.get("second" if white == "A" else "first", "")),
                               "%s/%s" % (hits["A"], hits["B"])]) + "\n")
        self.log("%s: %s %s {%s} in %.0f s" % (tag, setup[white]["name"] + " - " + setup[black]["name"],
                                              result, ending, time.time() - started))
        return True

    @staticmethod
    def lowest_clocks(debug):
        low = {}
        if os.path.exists(debug):
            with open(debug, errors="replace") as f:
                for l in f:
                    m = re.match(r"^\d+ >(first|second) *: time (-?\d+)", l)
                    if m:
                        v = int(m.group(2))
                        low[m.group(1)] = min(v, low.get(m.group(1), v))
        return low

    def run(self):
        def on_signal(signum, frame):
            self.log("signal %d: stopping; the games in progress are not counted" % signum)
            self.stop.set()
            with self.lock:
                for c in list(self.children):
                    try:
                        os.killpg(c.pid, signal.SIGTERM)
                    except (ProcessLookupError, PermissionError):
                        pass
        signal.signal(signal.SIGINT, on_signal)
        signal.signal(signal.SIGTERM, on_signal)
        threads = []
        for k in range(self.concurrency):
            t = threading.Thread(target=self.run_pair, args=(k,), daemon=True)
            t.start()
            threads.append(t)
            time.sleep(2)   # stagger the starts
        for t in threads:
            while t.is_alive():
                t.join(1)
        print(report_text(self.dir))
        missing = self.pending.qsize()
        return 0 if missing == 0 else 1


# ---------------------------------------------------------------- reports


def tally(rows):
    w = d = l = 0
    for r in rows:
        res = r["result"]
        if res == "1/2-1/2":
            d += 1
        elif (res == "1-0") == (r["white"] == "A"):
            w += 1
        else:
            l += 1
    return w, d, l


def match_names(mdir):
    try:
        with open(os.path.join(mdir, "match.json")) as f:
            c = json.load(f)
        return c["a"]["name"], c["b"]["name"], c
    except (OSError, ValueError, KeyError):
        return "A", "B", {}


def report_text(mdir, opponent_elo=None):
    rows = all_results(mdir)
    a, b, config = match_names(mdir)
    w, d, l = tally(rows)
    n = w + d + l
    tc = config.get("tc")
    lines = ["%s vs %s%s: %d games, W-D-L %d-%d-%d (for %s)" % (
        a, b, " at %g+%g s" % tuple(tc) if tc else "", n, w, d, l, a)]
    if n:
        lines.append("  " + format_elo(w, d, l))
        s, elo, lo, hi = elo_summary(w, d, l)
        if opponent_elo is not None and elo is not None:
            err = "+- %.0f" % ((hi - lo) / 2) if lo is not None and hi is not None else "(interval unbounded)"
            lines.append("  %s on %s's scale: %.0f %s" % (a, b, opponent_elo + elo, err))
        aw = tally([r for r in rows if r["white"] == "A"])
        ab = tally([r for r in rows if r["white"] == "B"])
        lines.append("  %s with white %d-%d-%d, with black %d-%d-%d" % ((a,) + aw + ab))
        tl = {x: sum(1 for r in rows if r["timeloss"] == x) for x in "AB"}
        lines.append("  losses on time: %s %d, %s %d" % (a, tl["A"], b, tl["B"]))
        for x, col in (("A", "clock_a"), ("B", "clock_b")):
            vals = [int(r[col]) for r in rows if r[col].lstrip("-").isdigit()]
            if vals:
                lines.append("  lowest clock reading sent to %s: %.2f s" % (a if x == "A" else b, min(vals) / 100))
        hits = [r["ponderhits"].split("/") for r in rows if "/" in r["ponderhits"]]
        for i, x in enumerate((a, b)):
            vals = [int(h[i]) for h in hits if h[i].isdigit()]
            if vals and sum(vals):
                lines.append("  ponder hits of %s (polyglot's log): %d in %d games" % (x, sum(vals), len(vals)))
    problems = os.path.join(mdir, "problems.log")
    if os.path.exists(problems):
        with open(problems) as f:
            count = sum(1 for l in f if "not counted" in l)
        if count:
            lines.append("  games not counted (see %s): %d" % (problems, count))
    return "\n".join(lines)


def cmd_fit(pairs):
    games = []
    lines = []
    for p in pairs:
        if "=" not in p:
            sys.exit("fit takes DIR=ELO words")
        mdir, elo = p.rsplit("=", 1)
        elo = float(elo)
        rows = all_results(mdir)
        w, d, l = tally(rows)
        games += [(elo, 1.0)] * w + [(elo, 0.5)] * d + [(elo, 0.0)] * l
        lines.append("  against %.0f: %d-%d-%d (%d games)" % (elo, w, d, l, w + d + l))
    if not games:
        print("fit: no games")
        return 1
    r, lo, hi = fit_rating(games)
    name = match_names(pairs[0].rsplit("=", 1)[0])[0]
    print("\n".join(lines))
    if lo is None or hi is None:   # all won or all lost: only one end
        print("%s: %d games, all %s: rating %s %.0f (95 %%)" % (
            name, len(games), "won" if hi is None else "lost", "above" if hi is None else "below",
            lo if hi is None else hi))
    else:
        print("%s: one rating fitted to %d games: %.0f, 95 %% interval %.0f to %.0f" % (
            name, len(games), r, lo, hi))
    return 0


def cmd_table(items, base_of=None):
    """One row per match: DIR=ELO, ELO being the opponent's rating; the row
    gives the measured rating of engine A on that scale (ELO + difference)."""
    print("%-24s %6s %6s %-11s %7s %8s %7s %9s" % ("match", "opp.", "games", "W-D-L", "score",
                                                   "diff", "+-95%", "measured"))
    for item in items:
        mdir, elo = item.rsplit("=", 1)
        elo = float(elo)
        w, d, l = tally(all_results(mdir))
        n = w + d + l
        name = os.path.basename(os.path.normpath(mdir))
        if n == 0:
            print("%-24s %6.0f %6d" % (name, elo, 0))
            continue
        s, diff, lo, hi = elo_summary(w, d, l)
        if diff is None:
            bound = (">%+.0f" % lo) if lo is not None else ("<%+.0f" % hi)
            print("%-24s %6.0f %6d %-11s %6.1f%% %8s %7s %9s" % (
                name, elo, n, "%d-%d-%d" % (w, d, l), 100 * s, bound, "-",
                (">%.0f" % (elo + lo)) if lo is not None else ("<%.0f" % (elo + hi))))
            continue
        if lo is not None and hi is not None:
            err = "%.0f" % ((hi - lo) / 2)
            span = ""
        else:   # one end of the interval is unbounded
            err = "-"
            span = "  (95 %%: %s to %s)" % ("-inf" if lo is None else "%.0f" % (elo + lo),
                                          "+inf" if hi is None else "%.0f" % (elo + hi))
        print("%-24s %6.0f %6d %-11s %6.1f%% %+8.0f %7s %9.0f%s" % (
            name, elo, n, "%d-%d-%d" % (w, d, l), 100 * s, diff, err, elo + diff, span))
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                 formatter_class=argparse.RawDescriptionHelpFormatter, epilog=__doc__)
    sub = ap.add_subparsers(dest="command", required=True)
    p = sub.add_parser("play")
    p.add_argument("--dir", required=True)
    p.add_argument("--games", type=int, required=True)
    p.add_argument("--tc", required=True, help="BASE+INC in seconds")
    p.add_argument("--concurrency", type=int, default=1)
    p.add_argument("--openings", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "openings.epd"))
    p.add_argument("--force", action="store_true")
    p.add_argument("-a", nargs="+", required=True, metavar="KEY=VALUE")
    p.add_argument("-b", nargs="+", required=True, metavar="KEY=VALUE")
    r = sub.add_parser("report")
    r.add_argument("dirs", nargs="+")
    r.add_argument("--opponent-elo", type=float)
    f = sub.add_parser("fit")
    f.add_argument("pairs", nargs="+", metavar="DIR=ELO")
    t = sub.add_parser("table")
    t.add_argument("items", nargs="+", metavar="DIR=ELO")
    sub.add_parser("selftest")
    args = ap.parse_args()
    if args.command == "selftest":
        return selftest()
    if args.command == "report":
        for d in args.dirs:
            print(report_text(d, args.opponent_elo))
        return 0
    if args.command == "table":
        return cmd_table(args.items)
    if args.command == "fit":
        return cmd_fit(args.pairs)
    for tool in (XBOARD, shutil.which("Xvfb")):
        if not tool or not os.access(tool, os.X_OK):
            sys.exit("needs xboard and Xvfb (apt-get install xboard xvfb)")
    if (args.a and "proto=uci" in args.a or "proto=uci" in args.b) and not os.access(POLYGLOT, os.X_OK):
        sys.exit("needs polyglot for UCI engines (apt-get install polyglot)")
    return Match(args).run()


if __name__ == "__main__":
    sys.exit(main())

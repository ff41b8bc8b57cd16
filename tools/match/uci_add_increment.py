#!/usr/bin/env python3
"""Gives a UCI engine the increment that polyglot drops.

    uci_add_increment.py INCREMENT_MS [ENGINE]

polyglot passes a whole number of seconds of increment only: at 10 s + 0.1 s
its "go" says "wtime 10000 btime 10000" and no "winc". Started by polyglot in
place of the engine (run_match.py: cmd=this script, file=the engine, arg=the
increment), this relays every line both ways unchanged, except that a "go"
with a clock and no increment gets "winc I binc I" added. xboard adds the
increment to its clocks itself, so the engine is then told the game it plays.
ENGINE defaults to pelgrin-uci beside this script (the engine's own folder).
"""
import os
import subprocess
import sys
import threading


def relay_output(engine):
    for line in iter(engine.stdout.readline, b""):
        sys.stdout.buffer.write(line)
        sys.stdout.buffer.flush()


def main():
    increment = int(sys.argv[1])
    here = os.path.dirname(os.path.abspath(__file__))
    exe = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "pelgrin-uci")
    engine = subprocess.Popen([exe], stdin=subprocess.PIPE, stdout=subprocess.PIPE, cwd=here, bufsize=0)
    relay = threading.Thread(target=relay_output, args=(engine,), daemon=True)
    relay.start()
    for line in iter(sys.stdin.buffer.readline, b""):
        words = line.split()
        if words[:1] == [b"go"] and (b"wtime" in words or b"btime" in words) and b"winc" not in words:
            line = line.rstrip(b"\r\n") + b" winc %d binc %d\n" % (increment, increment)
        try:
            engine.stdin.write(line)
            engine.stdin.flush()
        except BrokenPipeError:
            break
    try:
        engine.stdin.close()
    except BrokenPipeError:
        pass
    status = engine.wait()
    relay.join(5)   # the engine's last lines
    sys.exit(status)


if __name__ == "__main__":
    main()

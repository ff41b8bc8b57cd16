// The clock: a side's time runs from its first move, stands while held, takes the increment.
import {test} from "node:test"
import assert from "node:assert/strict"
import {Clock, parseControl, formatClock} from "../../src/clock.js"

test("a side's time runs only from its first move, and a held clock never falls", () => {
    const clock = new Clock(parseControl("custom", {minutes: 0.05, increment: 0}))   // 3 s each
    clock.begin("w", 0)
    assert.equal(clock.flagged(10000), null, "White's time waits for its first move")
    clock.afterMove("w", 10000)
    assert.equal(clock.timeLeft("w", 10000), 3000)
    assert.equal(clock.flagged(20000), null, "Black's time waits for its first move too")
    clock.afterMove("b", 20000)
    assert.equal(clock.runningColor, "w")
    clock.hold("drawing", 21000)
    assert.equal(clock.flagged(30000), null, "held: no flag")
    clock.release("drawing", 30000)
    // White's time ran from Black's first move to the hold: 1 s of its 3.
    assert.equal(clock.timeLeft("w", 31000), 1000)
    assert.equal(clock.flagged(31900), null)
    assert.equal(clock.flagged(32000), "w")
})

test("the increment comes after a move whose time ran; a take back goes on from the side to move", () => {
    const clock = new Clock(parseControl("1+2"))
    clock.begin("w", 0)
    clock.afterMove("w", 1000)              // White's first move: its time had not run
    clock.afterMove("b", 2000)
    clock.afterMove("w", 5000)              // 3 s used, 2 s back
    assert.equal(clock.timeLeft("w", 5000), 59000)
    clock.jump("w", {w: true, b: true}, 6000)   // a take back to White's move
    assert.equal(clock.timeLeft("b", 6000), 60000 - 1000)
    assert.equal(clock.runningColor, "w")
    assert.equal(clock.timeLeft("w", 7000), 58000)
    clock.stop(8000)
    assert.equal(clock.flagged(1e9), null)
})

test("the engine's go line and the clock's text", () => {
    assert.deepEqual(new Clock(parseControl("move:500")).go(0), {line: "go movetime 500", expected: 500})
    const clock = new Clock(parseControl("3+2"))
    assert.equal(clock.go(0).line, "go wtime 180000 btime 180000 winc 2000 binc 2000")
    for (const [ms, text] of [[180000, "3:00"], [59950, "1:00"], [9950, "0:10.0"], [9900, "0:09.9"], [0, "0:00.0"]]) {
        assert.equal(formatClock(ms), text, String(ms))
    }
})

// The game's clock, with the time passed in (ms, performance.now() on the
// page), so that it runs as well under a test. Two kinds: a fixed time a
// move for the engine ("move", no clock shown) and a clock with an
// increment ("clock"). A side's time runs only once that side has made its
// first move, and never while the clock is held (the page waiting for
// itself: a take back under way, a piece gliding, a new engine starting).
// No DOM here.

export function parseControl(value, custom = {minutes: 1, increment: 0}) {
    if (value.startsWith("move:")) return {kind: "move", moveTime: Number(value.slice(5))}
    if (value === "custom") {
        return {kind: "clock", base: (Number(custom.minutes) || 1) * 60000, inc: (Number(custom.increment) || 0) * 1000}
    }
    const [minutes, increment] = value.split("+").map(Number)
    return {kind: "clock", base: minutes * 60000, inc: increment * 1000}
}

const other = (color) => (color === "w" ? "b" : "w")

export class Clock {
    constructor(control) {
        this.control = control
        this.kind = control.kind
        this.moveTime = control.moveTime
        this.inc = control.inc || 0
        this.left = {w: control.base || 0, b: control.base || 0}
        this.moved = {w: false, b: false}
        this.turn = "w"
        this.since = null      // when the side to move's time started to run, or null
        this.holds = new Set()  // reasons the clock stands still
        this.stopped = false
    }

    // Whether the side to move's time runs now.
    get running() {
        return this.kind === "clock" && !this.stopped && this.since !== null
    }

    // The side whose time runs, or null.
    get runningColor() {
        return this.running ? this.turn : null
    }

    timeLeft(color, now) {
        let left = this.left[color]
        if (this.running && color === this.turn) left -= now - this.since
        return Math.max(0, left)
    }

    // Settles the running time and starts it again if nothing holds it.
    settle(now) {
        if (this.running) this.left[this.turn] -= now - this.since
        this.since = null
        if (this.kind === "clock" && !this.stopped && this.holds.size === 0 && this.moved[this.turn]) this.since = now
    }

    // The side to move at the start of the game (or of a position).
    begin(turn, now) {
        this.turn = turn
        this.settle(now)
    }

    // A move by color: its time stops and takes the increment once it has
    // been running, and the other side's starts (if it has moved before).
    afterMove(color, now) {
        if (this.kind !== "clock" || this.stopped) return
        const ran = this.running && this.turn === color
        if (ran) {
            this.left[color] -= now - this.since
            this.left[color] += this.inc
        }
        this.since = null
        this.moved[color] = true
        this.turn = other(color)
        this.settle(now)
    }

    // After a take back or redo: the side to move, and which sides have
    // moved on the line so far.
    jump(turn, moved, now) {
        if (this.running) this.left[this.turn] -= now - this.since
        this.since = null
        this.turn = turn
        this.moved = {...moved}
        this.settle(now)
    }

    hold(reason, now) {
        if (this.holds.has(reason)) return
        if (this.running) this.left[this.turn] -= now - this.since
        this.since = null
        this.holds.add(reason)
    }

    release(reason, now) {
        if (!this.holds.delete(reason)) return
        this.settle(now)
    }

    stop(now) {
        if (this.running) this.left[this.turn] -= now - this.since
        this.since = null
        this.stopped = true
    }

    // The side whose time is up, or null. Only a running time falls.
    flagged(now) {
        if (!this.running) return null
        return this.timeLeft(this.turn, now) <= 0 ? this.turn : null
    }

    // The engine's "go" for the side to move.
    go(now) {
        if (this.kind === "move") return {line: "go movetime " + this.moveTime, expected: this.moveTime}
        const w = Math.round(this.timeLeft("w", now)), b = Math.round(this.timeLeft("b", now))
        const own = this.turn === "w" ? w : b
        return {line: `go wtime ${w} btime ${b} winc ${this.inc} binc ${this.inc}`, expected: own / 20 + this.inc}
    }
}

export function formatClock(ms) {
    const tenths = Math.ceil(ms / 100)
    const minutes = Math.floor(tenths / 600)
    const seconds = Math.floor((tenths % 600) / 10)
    const text = minutes + ":" + String(seconds).padStart(2, "0")
    return ms < 10000 ? text + "." + (tenths % 10) : text
}

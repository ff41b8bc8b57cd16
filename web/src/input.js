// Board input: the board takes no new input while it still draws a change
// given to it, nor while it places the person's own move; presses that come
// meanwhile are kept and handed to it once it is drawn. DOM only.

// Installs the keeping of presses on the board; returns drawing(change),
// to wrap each change given to the board, and boardBusy(). onBusy(busy)
// is called when the board starts and ends drawing (the clock stands still
// meanwhile).
export function holdInput(board, boardElement, onBusy = () => {}) {
    // The board keeps its position apart from the pieces it shows: a new
    // position is its own at once, its pieces are drawn there a frame or two later
    // (after a glide, or a turn of the board, later still). A press meanwhile
    // would start a move from a square whose piece is not drawn there yet, and a
    // drag of it would find none to lift. So the board takes no new input until
    // every change given to it has been drawn, nor while it places the person's
    // own move; a press and release that come meanwhile (a quick click after the
    // engine's instant reply, a drag at once after a new game or a take back) are
    // kept here and handed to the board once it is drawn. A touch is kept until
    // the finger is lifted and handed on as the clicks of a mouse.
    let changesDrawing = 0   // position changes given to the board and not yet drawn
    function drawing(change) {
        if (changesDrawing++ === 0) onBusy(true)
        const drawn = () => { if (--changesDrawing === 0) onBusy(false) }
        change.then(drawn, drawn)
        return change
    }
    function placingMove() {
        const input = board.view && board.view.visualMoveInput
        return Boolean(input) && input.moveInputState === "moveDone"
    }
    function boardBusy() {
        return changesDrawing > 0 || placingMove()
    }
    const heldPresses = []
    let replayingPress = false
    let replayTimer = 0
    function replaySoon() {
        if (!replayTimer) replayTimer = setTimeout(replayPresses, 16)
    }
    function holdPress(target, x, y, touch) {
        heldPresses.push({target, x, y, touch, released: false})
        replaySoon()
    }
    function releaseHeld(press, x, y) {
        press.released = {x, y, target: document.elementFromPoint(x, y)}
    }
    boardElement.addEventListener("mousedown", (event) => {
        if (replayingPress || event.button !== 0 || (!boardBusy() && heldPresses.length === 0)) return
        event.stopPropagation()
        event.preventDefault()
        holdPress(event.target, event.clientX, event.clientY, false)
    }, true)
    window.addEventListener("mouseup", (event) => {
        const last = heldPresses[heldPresses.length - 1]
        // The release of the click that finished a move is the board's no more:
        // taken while the move is placed, it would end the move's placing half way.
        if (!replayingPress && !last && placingMove()) {
            event.stopPropagation()
            return
        }
        if (!replayingPress && last && !last.touch && !last.released) {
            releaseHeld(last, event.clientX, event.clientY)
            event.stopPropagation()
        }
    }, true)
    // Not passive: a kept touch makes no mouse events of its own, nor a scroll.
    // Its end comes to the square it started on, also when that square has been
    // drawn anew meanwhile (and so is off the page, out of the window's reach).
    boardElement.addEventListener("touchstart", (event) => {
        if (!boardBusy() && heldPresses.length === 0) return
        const touch = event.changedTouches[0]
        event.stopPropagation()
        event.preventDefault()
        holdPress(event.target, touch.clientX, touch.clientY, true)
        const press = heldPresses[heldPresses.length - 1]
        const ended = (end) => {
            event.target.removeEventListener("touchend", ended)
            event.target.removeEventListener("touchcancel", ended)
            end.stopPropagation()
            const lifted = end.changedTouches[0]
            if (end.type === "touchend") releaseHeld(press, lifted.clientX, lifted.clientY)
            else heldPresses.splice(heldPresses.indexOf(press), 1)
        }
        event.target.addEventListener("touchend", ended)
        event.target.addEventListener("touchcancel", ended)
    }, {capture: true, passive: false})
    // A held drag is handed on as two clicks, on its square and where it was let go.
    function replayPresses() {
        replayTimer = 0
        const first = heldPresses[0]
        if (boardBusy() || (first && first.touch && !first.released)) {
            replaySoon()
            return
        }
        const press = heldPresses.shift()
        if (!press) return
        const square = (element) => element && element.getAttribute && element.getAttribute("data-square")
        // A square drawn anew meanwhile (the board has turned) is the same square.
        const current = (element) => element && !element.isConnected && square(element)
            ? boardElement.querySelector(`rect[data-square="${square(element)}"]`) || element : element
        const release = press.released
        if (release && square(release.target) && square(release.target) !== square(press.target)) {
            heldPresses.unshift({target: release.target, x: release.x, y: release.y, released: {...release}})
            press.released = {x: press.x, y: press.y, target: press.target}
        }
        replayingPress = true
        current(press.target).dispatchEvent(new MouseEvent("mousedown",
            {bubbles: true, cancelable: true, button: 0, clientX: press.x, clientY: press.y}))
        if (press.released) {
            const up = press.released
            current(up.target || press.target).dispatchEvent(new MouseEvent("mouseup",
                {bubbles: true, cancelable: true, button: 0, clientX: up.x, clientY: up.y}))
        }
        replayingPress = false
        if (heldPresses.length) replaySoon()
    }
    return {drawing, boardBusy}
}

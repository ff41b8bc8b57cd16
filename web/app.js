// The page: a game against the engine at a chosen strength and clock, or an
// analysis board with several lines, a game review and what the engine has
// learned. The rules are checked here (chess.js) before any move reaches the
// engine, which gets every position as a UCI "position" line.
import {Chess, DEFAULT_POSITION} from "chess.js"
import {Chessboard, COLOR, INPUT_EVENT_TYPE} from "cm-chessboard/src/Chessboard.js"
import {PromotionDialog, PROMOTION_DIALOG_RESULT_TYPE} from "cm-chessboard/src/extensions/promotion-dialog/PromotionDialog.js"
import {Markers, MARKER_TYPE} from "cm-chessboard/src/extensions/markers/Markers.js"
import {Arrows, ARROW_TYPE} from "cm-chessboard/src/extensions/arrows/Arrows.js"
import uPlot from "uplot"
import {Engine, parseInfo} from "./engine.js"
import {loadOpenings, openingName as namedOpening} from "./openings.js"

const $ = (id) => document.getElementById(id)
const ANALYSIS_STEPS_MS = [300, 700, 1500, 3000]   // without a stop flag: short steps, longer while the board stays
const LONG_WAIT_MS = 400          // without a stop flag, a search that would run longer is ended with its worker
const MULTIPV = 3
const REVIEW_NODES = 150000       // the review's fixed effort per position
const SCORE_CAP = 1000            // centipawns; mates count as this
const DROPS = [["blunder", 200], ["mistake", 100], ["inaccuracy", 50]]   // from the mover's side
const LEARN_LOCK = "pelgrin-learn-file"

const settings = {
    elo: localStorage.getItem("pelgrin.elo") || "full",
    threads: Number(localStorage.getItem("pelgrin.threads")) || 1,
    clock: localStorage.getItem("pelgrin.clock") || "move:1000",
    sound: localStorage.getItem("pelgrin.sound") !== "off",
    theme: localStorage.getItem("pelgrin.theme") || "default",
}

const state = {
    startFen: DEFAULT_POSITION,
    moves: [],           // the main line: chess.js verbose moves from startFen
    cursor: 0,           // plies of the line shown on the board
    game: new Chess(),   // the position at the cursor
    humanColor: "w",
    orientation: "w",
    analysing: false,
    version: 0,          // raised by every change of the board or the mode
    search: null,        // the running search: {purpose, version, fen, turn, started, expected}
    analysisStep: 0,
    ready: false,
    engineName: "Pelgrin",
    result: null,        // {result, reason} once the game is over
    noMove: new Set(),   // positions the engine answered with "bestmove 0000"
    lines: new Map(),    // analysis lines by number
    lastEngineScore: null,
    drawOffer: false,
    hint: null,
    review: null,        // {fens, scores, marks, index} while and after a review
    clock: null,
    pendingPromotion: false,
    learnRole: null,     // "writer" while this tab keeps the learn file, else "reader"
}

// ---- the board ----

const board = new Chessboard($("board"), {
    position: DEFAULT_POSITION,
    assetsUrl: "./lib/cm-chessboard/assets/",
    style: {animationDuration: 120, cssClass: settings.theme, borderType: "none"},
    extensions: [{class: PromotionDialog}, {class: Markers, props: {autoMarkers: null}}, {class: Arrows}],
})
const boardElement = $("board")
boardElement.setAttribute("role", "group")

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
    changesDrawing++
    const drawn = () => { changesDrawing-- }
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

const HIGHLIGHT = {lastMove: MARKER_TYPE.square, check: MARKER_TYPE.circleDangerFilled, select: MARKER_TYPE.frame,
    dot: MARKER_TYPE.dot}

// ---- the engine ----

let engine = null

async function learnRole() {
    if (!navigator.locks) return "writer"
    return new Promise((resolve) => {
        navigator.locks.request(LEARN_LOCK, {ifAvailable: true}, (lock) => {
            if (lock) {
                resolve("writer")
                return new Promise(() => {})   // held while the page lives
            }
            resolve("reader")
            navigator.locks.request(LEARN_LOCK, () => {
                state.learnRole = "writer"
                if (engine) engine.request({takeOver: true})   // else the engine starts as the writer
                showLearnRole()
                return new Promise(() => {})
            })
            return undefined
        })
    })
}

function showLearnRole() {
    const note = $("learn-role")
    note.hidden = state.learnRole === "writer"
    note.textContent = "Another Pelgrin tab keeps the learning: this tab plays without saving what it learns " +
        "(it takes over when the other tab closes)."
}

function startEngine() {
    state.ready = false
    $("engine-status").textContent = "starting the engine…"
    engine.send("uci")
}

function engineRestart(learnFile) {
    state.search = null
    learnedQueries.length = 0   // the old worker answers none of them
    engine.restart(learnFile)
    startEngine()
}

// An imported learn file or a reset takes a new engine, which reads it.
function replaceLearnFile(learnFile) {
    if (state.learnRole !== "writer") {
        $("learning").textContent = "Learning: another tab keeps the learn file; change it there"
        return
    }
    engineRestart(learnFile)
}

function onEngineLine(line) {
    if (typeof line === "object") {
        if (line.learnFile) downloadLearnFile(line.learnFile)
        return
    }
    if (line.startsWith("id name ")) {
        state.engineName = line.slice(8)
    } else if (line === "uciok") {
        engine.send("isready")
    } else if (line === "readyok" && !state.ready) {
        state.ready = true
        engine.send("ucinewgame")
        sendStrength()
        sendThreads()
        $("engine-status").textContent = state.engineName + " is ready"
        schedule()
        queryLearned()
    } else if (line.startsWith("bestmove")) {
        onBestMove(line.split(/\s+/)[1])
    } else if (line.startsWith("learned ")) {
        onLearnedLine(line)
    } else if (line.startsWith("info string")) {
        const text = line.slice(12)
        if (text.startsWith("learning")) $("learning").textContent = "Learning: " + text.slice(9)
    } else if (line.startsWith("info")) {
        const info = parseInfo(line)
        if (info && state.search && state.search.version === state.version) onInfo(info, state.search)
    }
}

function sendStrength() {
    if (settings.elo === "full") {
        engine.send("setoption name UCI_LimitStrength value false")
    } else {
        engine.send("setoption name UCI_LimitStrength value true")
        engine.send("setoption name UCI_Elo value " + settings.elo)
    }
}

// The threaded module (a cross-origin isolated page) searches with as many
// threads as the person chose, up to the cores the browser reports.
function sendThreads() {
    if (threadsOffered()) engine.send("setoption name Threads value " + settings.threads)
}

function threadsOffered() {
    return Boolean(globalThis.crossOriginIsolated && typeof SharedArrayBuffer === "function")
}

function positionCommand(plies = state.cursor) {
    const moves = state.moves.slice(0, plies).map((m) => m.lan)
    const start = state.startFen === DEFAULT_POSITION ? "position startpos" : "position fen " + state.startFen
    return moves.length ? start + " moves " + moves.join(" ") : start
}

function atEnd() {
    return state.cursor === state.moves.length
}

function positionOver(game = state.game) {
    return game.isGameOver() || state.noMove.has(game.fen())
}

function engineToMove() {
    return !state.analysing && !state.result && atEnd() && !positionOver() && state.game.turn() !== state.humanColor
}

// Starts the search the page needs now, or stops one that no longer fits.
function schedule() {
    if (!state.ready) return
    if (state.search) {
        if (state.search.version !== state.version) stopSearch()
        return
    }
    if (state.learnedPending) sendLearnedQuery()
    if (state.review && state.review.running) return reviewNext()
    let go = null, purpose = null, expected = 0
    if (state.drawOffer && !state.result) {
        purpose = "draw"
        go = "go movetime 500"
        expected = 500
    } else if (state.hint && state.hint.pending && !positionOver()) {
        purpose = "hint"
        go = "go movetime 1000"
        expected = 1000
    } else if (state.analysing && !positionOver()) {
        purpose = "analysis"
        if (engine.canStop) {
            go = "go infinite"
        } else {
            expected = ANALYSIS_STEPS_MS[Math.min(state.analysisStep, ANALYSIS_STEPS_MS.length - 1)]
            go = "go movetime " + expected
        }
    } else if (engineToMove()) {
        purpose = "move"
        ;[go, expected] = moveGo()
    }
    if (!go) return
    state.search = {purpose, version: state.version, fen: state.game.fen(), turn: state.game.turn(),
        started: performance.now(), expected, best: null}
    // A step of the analysis after the first searches the same position again:
    // its lines stay until the new step reports (a click on one meanwhile plays it).
    if (purpose === "move" || (purpose === "analysis" && state.analysisStep === 0)) clearLines()
    // A game may open from the book; an analysis, a hint and an offer search every position.
    engine.send("setoption name OwnBook value " + (purpose === "move"))
    engine.send("setoption name MultiPV value " + (purpose === "analysis" ? MULTIPV : 1))
    $("engine-status").textContent = state.engineName + (purpose === "move" ? " is thinking…" : " is analysing…")
    engine.send(positionCommand())
    engine.send(go)
}

// Ends the running search: at once with the stop flag; without it, by a new
// worker when the search would still run for long, else its answer is awaited.
function stopSearch() {
    const search = state.search
    if (!search) return
    search.stopped = true
    if (engine.canStop) {
        engine.stop()
        return
    }
    const left = search.expected - (performance.now() - search.started)
    if (left > LONG_WAIT_MS) {
        engineRestart()
    }
}

function onInfo(info, search) {
    if (info.pv.length && (!info.multipv || info.multipv === 1)) search.best = info
    if (search.purpose === "analysis" || search.purpose === "move") {
        state.lines.set(info.multipv || 1, {info, fen: search.fen, turn: search.turn})
        showLines()
        if (info.nps) $("speed").textContent = (info.nps / 1e6).toFixed(2) + " million nodes per second"
    }
    if (search.purpose === "analysis" && (!info.multipv || info.multipv === 1)) showEvalBar(info, search.turn)
    if (search.purpose === "review") search.info = info
}

function onBestMove(coordinates) {
    const search = state.search
    state.search = null
    $("engine-status").textContent = state.engineName + " is ready"
    if (search && !search.stopped && (!coordinates || coordinates === "0000")) {
        // No move here: never search this position again.
        state.noMove.add(search.fen)
    }
    if (search && search.version === state.version) {
        if (search.purpose === "move") {
            if (search.best) state.lastEngineScore = scoreOf(search.best)
            playEngineMove(coordinates)
            saveLearning()
        } else if (search.purpose === "analysis") {
            state.analysisStep++
        } else if (search.purpose === "hint") {
            showHint(coordinates)
        } else if (search.purpose === "draw") {
            answerDrawOffer(search)
        } else if (search.purpose === "review") {
            reviewStore(search)
        }
    }
    if (search && search.purpose === "draw") state.drawOffer = false
    schedule()
}

// Centipawns from the side to move, mates as the cap.
function scoreOf(info) {
    if (info.scoreKind === "mate") return info.score > 0 ? SCORE_CAP : -SCORE_CAP
    return Math.max(-SCORE_CAP, Math.min(SCORE_CAP, info.score))
}

function saveLearning() {
    if (state.ready && state.learnRole === "writer") engine.send("savelearning")
}

function playEngineMove(coordinates) {
    if (!coordinates || coordinates === "0000") {
        showGame()
        return
    }
    const move = tryMove(coordinates)
    if (!move) {
        console.error("the engine's move " + coordinates + " is not legal here")
        return
    }
    announce(state.engineName + " played " + spoken(move.san))
    boardChanged({animate: true})
}

function tryMove(text) {
    const game = state.game
    let move = null
    try {
        if (/^[a-h][1-8][a-h][1-8][qrbn]?$/.test(text)) {
            move = game.move({from: text.slice(0, 2), to: text.slice(2, 4), promotion: text[4]})
        } else {
            move = game.move(text, {strict: false})
        }
    } catch (error) {
        return null
    }
    addMove(move)
    return move
}

// A move at the cursor: the same as the line's next one steps on, another
// one replaces the rest of the line.
function addMove(move) {
    const next = state.moves[state.cursor]
    if (!(next && next.lan === move.lan)) state.moves.splice(state.cursor)
    if (!next || next.lan !== move.lan) state.moves.push(move)
    state.cursor++
    clockAfterMove(move.color)
    sound(move.captured ? "capture" : "move")
}

// ---- the person's moves ----

board.enableMoveInput(onMoveInput)

function humanMayMove() {
    if (positionOver() || state.pendingPromotion) return false
    if (state.analysing) return true
    // Back in the game (a take back, or steps with the keys) a move replaces the rest.
    return !state.result && state.game.turn() === state.humanColor
}

function showTargets(square) {
    board.removeMarkers(HIGHLIGHT.dot)
    board.removeMarkers(HIGHLIGHT.select)
    if (!square) return
    board.addMarker(HIGHLIGHT.select, square)
    for (const move of state.game.moves({square, verbose: true})) board.addMarker(HIGHLIGHT.dot, move.to)
}

function onMoveInput(event) {
    switch (event.type) {
    case INPUT_EVENT_TYPE.moveInputStarted: {
        const ok = humanMayMove() && state.game.moves({square: event.squareFrom}).length > 0
        showTargets(ok ? event.squareFrom : null)
        return ok
    }
    case INPUT_EVENT_TYPE.validateMoveInput: {
        // Only the game changes here; the board is redrawn once its move input has ended.
        const legal = state.game.moves({square: event.squareFrom, verbose: true}).filter((m) => m.to === event.squareTo)
        if (legal.length === 0) return false
        if (legal[0].promotion) {
            state.pendingPromotion = true
            board.showPromotionDialog(event.squareTo, state.game.turn() === "w" ? COLOR.white : COLOR.black, (result) => {
                state.pendingPromotion = false
                if (result && result.type === PROMOTION_DIALOG_RESULT_TYPE.pieceSelected) {
                    humanMove(event.squareFrom + event.squareTo + result.piece.charAt(1))
                } else {
                    redraw()
                }
            })
            return true
        }
        state.inputMove = event.squareFrom + event.squareTo
        // No glide of the piece the person has just placed: until a glide ends the
        // board takes no new input, and the engine's book reply comes at once.
        event.animate = false
        return true
    }
    case INPUT_EVENT_TYPE.moveInputCanceled:
        showTargets(null)
        return true
    case INPUT_EVENT_TYPE.moveInputFinished:
        showTargets(null)
        if (state.inputMove) {
            const move = state.inputMove
            state.inputMove = null
            humanMove(move)
        }
        return true
    }
    return true
}

function humanMove(text) {
    const move = tryMove(text)
    if (!move) {
        redraw()
        return null
    }
    if (state.hint) clearHint()
    boardChanged()
    return move
}

// ---- every change of the game goes through here ----

function rebuildGame() {
    const game = new Chess(state.startFen)
    for (const move of state.moves.slice(0, state.cursor)) game.move(move.lan)
    state.game = game
}

function boardChanged({animate = false} = {}) {
    state.version++
    state.analysisStep = 0
    state.lines.clear()
    if (state.hint && !state.hint.pending) clearHint()
    redraw(animate)
    showGame()
    // The move box's list of legal moves follows the board while the box has the focus.
    $("move-help").textContent = document.activeElement === $("move-input") && !positionOver()
        ? "Legal: " + legalMovesText().join(", ") : ""
    checkGameEnd()
    schedule()
    queryLearnedSoon()
}

function redraw(animate = true) {
    drawing(board.setPosition(state.game.fen(), animate))
    board.removeMarkers(HIGHLIGHT.lastMove)
    board.removeMarkers(HIGHLIGHT.check)
    const last = state.moves[state.cursor - 1]
    if (last) {
        board.addMarker(HIGHLIGHT.lastMove, last.from)
        board.addMarker(HIGHLIGHT.lastMove, last.to)
    }
    if (state.game.inCheck()) {
        const king = state.game.findPiece({type: "k", color: state.game.turn()})[0]
        if (king) board.addMarker(HIGHLIGHT.check, king)
    }
    boardElement.setAttribute("aria-label", `Chess board, ${state.orientation === "w" ? "White" : "Black"} at the bottom, ` +
        `${state.game.turn() === "w" ? "White" : "Black"} to move` + (state.game.inCheck() ? ", in check" : ""))
}

function checkGameEnd() {
    if (state.analysing || state.result || !atEnd()) return
    const game = state.game
    if (!game.isGameOver()) return
    let result = "1/2-1/2", reason
    if (game.isCheckmate()) {
        result = game.turn() === "w" ? "0-1" : "1-0"
        reason = "Checkmate: " + (game.turn() === "w" ? "Black" : "White") + " wins"
    } else if (game.isStalemate()) reason = "Draw by stalemate"
    else if (game.isThreefoldRepetition()) reason = "Draw by repetition"
    else if (game.isInsufficientMaterial()) reason = "Draw: insufficient material"
    else reason = "Draw by the fifty-move rule"
    endGame(result, reason)
}

function endGame(result, reason) {
    state.result = {result, reason}
    stopClock()
    if (state.search && state.search.purpose === "move") {
        state.version++
        stopSearch()
    }
    announce(reason)
    saveLearning()
    showGame()
    $("review-game").hidden = false
}

// ---- what the page shows ----

function moveNumberBase() {
    const fields = state.startFen.split(/\s+/)
    return {number: Number(fields[5]) || 1, black: fields[1] === "b"}
}

function showGame() {
    const list = $("move-list")
    list.replaceChildren()
    const base = moveNumberBase()
    let item = null
    state.moves.forEach((move, index) => {
        const ply = index + (base.black ? 1 : 0)
        const number = base.number + Math.floor(ply / 2)
        if (ply % 2 === 0 || index === 0) {
            item = document.createElement("li")
            item.value = number
            const label = document.createElement("span")
            label.className = "number"
            label.textContent = number + (ply % 2 === 1 ? "…" : ".")
            item.append(label)
            list.append(item)
        }
        const button = document.createElement("button")
        button.type = "button"
        button.className = "move" + (index + 1 === state.cursor ? " current" : "")
        button.dataset.ply = String(index + 1)
        button.textContent = move.san
        const mark = state.review && state.review.marks[index + 1]
        if (mark) {
            button.classList.add(mark)
            button.title = mark
        }
        item.append(button)
    })
    const current = list.querySelector(".current")
    if (current) current.scrollIntoView({block: "nearest"})
    if (document.activeElement !== $("fen")) $("fen").value = state.game.fen()
    $("pgn").value = gamePgn()
    $("game-status").textContent = gameStatus()
    $("opening").textContent = openingName()
    $("redo").disabled = atEnd()
    $("take-back").disabled = state.cursor === 0
    showClock()
    updateReviewCursor()
}

function gameStatus() {
    const game = state.game
    if (state.result && atEnd()) return state.result.reason + " (" + state.result.result + ")"
    if (game.isCheckmate()) return "Checkmate: " + (game.turn() === "w" ? "Black" : "White") + " wins"
    if (game.isStalemate()) return "Draw by stalemate"
    if (game.isDraw()) return "Draw"
    const side = game.turn() === "w" ? "White" : "Black"
    if (state.analysing) return "Analysis: " + side + " to move" + (game.inCheck() ? " (check)" : "")
    if (!atEnd()) return `Move ${state.cursor} of ${state.moves.length}: ${side} to move`
    return (game.turn() === state.humanColor ? "Your move" : state.engineName + " to move") +
        (game.inCheck() ? " (check)" : "")
}

function fullGame() {
    const game = new Chess(state.startFen)
    for (const move of state.moves) game.move(move.lan)
    return game
}

function gamePgn() {
    const game = fullGame()
    const human = "You", machine = state.engineName
    game.setHeader("Event", state.analysing ? "Analysis" : "Game against " + machine)
    game.setHeader("Date", new Date().toISOString().slice(0, 10).replaceAll("-", "."))
    game.setHeader("White", state.analysing ? "?" : state.humanColor === "w" ? human : machine)
    game.setHeader("Black", state.analysing ? "?" : state.humanColor === "b" ? human : machine)
    let result = state.result ? state.result.result : "*"
    if (!state.result && game.isCheckmate()) result = game.turn() === "w" ? "0-1" : "1-0"
    else if (!state.result && game.isDraw()) result = "1/2-1/2"
    game.setHeader("Result", result)
    return game.pgn()
}

function formatScore(info, turn) {
    const sign = turn === "w" ? 1 : -1   // shown from White's side
    if (info.scoreKind === "mate") return "#" + sign * info.score
    const pawns = (sign * info.score) / 100
    return (pawns > 0 ? "+" : "") + pawns.toFixed(2)
}

// The line in standard notation, played out from the searched position.
function pvToSan(fen, pv) {
    const line = new Chess(fen)
    const san = []
    for (const coordinates of pv) {
        try {
            san.push(line.move({from: coordinates.slice(0, 2), to: coordinates.slice(2, 4), promotion: coordinates[4]}).san)
        } catch (error) {
            break
        }
    }
    return san
}

function showLines() {
    const body = $("thinking").tBodies[0]
    body.replaceChildren()
    for (const number of [...state.lines.keys()].sort((a, b) => a - b)) {
        const {info, fen, turn} = state.lines.get(number)
        const row = document.createElement("tr")
        row.dataset.line = String(number)
        const san = pvToSan(fen, info.pv)
        for (const text of [String(info.depth), formatScore(info, turn), info.nodes !== undefined ? String(info.nodes) : ""]) {
            const cell = document.createElement("td")
            cell.textContent = text
            row.append(cell)
        }
        const cell = document.createElement("td")
        cell.className = "line"
        san.forEach((move, index) => {
            const button = document.createElement("button")
            button.type = "button"
            button.textContent = move
            button.title = "Play the line up to " + move
            button.dataset.line = String(number)
            button.dataset.index = String(index)
            cell.append(button, " ")
        })
        row.append(cell)
        body.append(row)
    }
}

// The lines are drawn anew with every report of the engine, so a press on a
// move acts at once (a click's release may find the button replaced); a
// click from the keyboard acts as it comes.
function lineButtonPressed(event) {
    const button = event.target.closest && event.target.closest("button[data-line]")
    if (!button) return
    if (event.type === "click" && event.detail !== 0) return
    if (event.type === "pointerdown" && event.button !== 0) return
    event.preventDefault()
    const line = state.lines.get(Number(button.dataset.line))
    if (line) playLine(line.info.pv.slice(0, Number(button.dataset.index) + 1), line.fen)
}
$("thinking").addEventListener("pointerdown", lineButtonPressed)
$("thinking").addEventListener("click", lineButtonPressed)

function playLine(pv, fen) {
    if (state.game.fen() !== fen || !state.analysing) return
    for (const coordinates of pv) if (!tryMove(coordinates)) break
    boardChanged({animate: true})
}

function clearLines() {
    state.lines.clear()
    $("thinking").tBodies[0].replaceChildren()
}

// The evaluation bar: White's share from a score of the side to move.
function whiteShare(cp) {
    return 1 / (1 + Math.exp(-cp / 250))
}

function showEvalBar(info, turn) {
    const sign = turn === "w" ? 1 : -1
    let share, label
    if (info.scoreKind === "mate") {
        const white = sign * info.score > 0
        share = white ? 1 : 0
        label = "M" + Math.abs(info.score)
        if (info.score === 0) share = turn === "w" ? 0 : 1
    } else {
        share = whiteShare(sign * info.score)
        label = (Math.abs(info.score) / 100).toFixed(1)
    }
    $("eval-white").style.height = (share * 100).toFixed(1) + "%"
    $("eval-label").textContent = (share >= 0.5 ? "" : "−") + label
    $("eval-bar").setAttribute("aria-valuenow", String(Math.round(share * 100)))
    $("eval-bar").setAttribute("aria-valuetext", "White " + formatScore(info, turn))
}

// ---- opening names ----

// The name of the last position of the line up to the cursor that the
// classification names (web/openings.js; its table loads after the page).
function openingName() {
    return namedOpening([state.startFen, ...state.moves.slice(0, state.cursor).map((move) => move.after)])
}
loadOpenings().then(() => { $("opening").textContent = openingName() }).catch(() => {})

// ---- announcements and sound ----

function announce(text) {
    const region = $("announce")
    region.textContent = ""
    setTimeout(() => { region.textContent = text }, 30)
}

const PIECE_NAMES = {K: "king", Q: "queen", R: "rook", B: "bishop", N: "knight"}
function spoken(san) {
    if (san.startsWith("O-O-O")) return "castles queen side"
    if (san.startsWith("O-O")) return "castles king side"
    return san.replace(/^([KQRBN])/, (piece) => PIECE_NAMES[piece] + " ").replace("x", " takes ")
        .replace(/=([QRBN])/, (_, piece) => " promotes to " + PIECE_NAMES[piece]).replace("+", " check").replace("#", " mate")
}

let audio = null
function sound(kind) {
    if (!settings.sound) return
    try {
        audio = audio || new AudioContext()
        if (audio.state === "suspended") audio.resume().catch(() => {})
        const now = audio.currentTime
        const oscillator = audio.createOscillator()
        const gain = audio.createGain()
        oscillator.type = kind === "capture" ? "square" : "triangle"
        oscillator.frequency.setValueAtTime(kind === "capture" ? 220 : 520, now)
        oscillator.frequency.exponentialRampToValueAtTime(kind === "capture" ? 90 : 300, now + 0.09)
        gain.gain.setValueAtTime(kind === "capture" ? 0.18 : 0.12, now)
        gain.gain.exponentialRampToValueAtTime(0.001, now + (kind === "capture" ? 0.16 : 0.09))
        oscillator.connect(gain).connect(audio.destination)
        oscillator.start(now)
        oscillator.stop(now + 0.2)
    } catch (error) {
        settings.sound = false
    }
}

// ---- clocks ----

function parseControl(value) {
    if (value.startsWith("move:")) return {kind: "move", moveTime: Number(value.slice(5))}
    if (value === "custom") {
        const minutes = Number($("custom-minutes").value) || 1
        const increment = Number($("custom-increment").value) || 0
        return {kind: "clock", base: minutes * 60000, inc: increment * 1000}
    }
    const [minutes, increment] = value.split("+").map(Number)
    return {kind: "clock", base: minutes * 60000, inc: increment * 1000}
}

function resetClock() {
    const control = parseControl(settings.clock)
    state.clock = {...control, left: {w: control.base, b: control.base}, running: null, since: 0}
    startClock()
}

function startClock() {
    const clock = state.clock
    if (!clock || clock.kind !== "clock" || state.result || state.analysing || positionOver()) return
    clock.running = state.game.turn()
    clock.since = performance.now()
}

function stopClock() {
    const clock = state.clock
    if (!clock || !clock.running) return
    clock.left[clock.running] -= performance.now() - clock.since
    clock.running = null
}

function clockAfterMove(color) {
    const clock = state.clock
    if (!clock || clock.kind !== "clock" || state.analysing || state.result) return
    if (clock.running === color) {
        clock.left[color] -= performance.now() - clock.since
        clock.left[color] += clock.inc
    }
    clock.running = color === "w" ? "b" : "w"
    clock.since = performance.now()
}

function timeLeft(color) {
    const clock = state.clock
    let left = clock.left[color]
    if (clock.running === color) left -= performance.now() - clock.since
    return Math.max(0, left)
}

function moveGo() {
    const clock = state.clock
    if (!clock || clock.kind === "move") {
        const time = clock ? clock.moveTime : 1000
        return ["go movetime " + time, time]
    }
    const w = Math.round(timeLeft("w")), b = Math.round(timeLeft("b"))
    const own = state.game.turn() === "w" ? w : b
    return [`go wtime ${w} btime ${b} winc ${clock.inc} binc ${clock.inc}`, own / 20 + clock.inc]
}

function formatClock(ms) {
    const tenths = Math.ceil(ms / 100)
    const minutes = Math.floor(tenths / 600)
    const seconds = Math.floor((tenths % 600) / 10)
    const text = minutes + ":" + String(seconds).padStart(2, "0")
    return ms < 10000 ? text + "." + (tenths % 10) : text
}

function showClock() {
    const clock = state.clock
    const shown = clock && clock.kind === "clock" && !state.analysing
    $("clocks").hidden = !shown
    if (!shown) return
    const top = state.orientation === "w" ? "b" : "w"
    for (const [id, color] of [["clock-top", top], ["clock-bottom", top === "w" ? "b" : "w"]]) {
        const element = $(id)
        const who = color === state.humanColor ? "You" : state.engineName
        element.querySelector(".who").textContent = who + " (" + (color === "w" ? "White" : "Black") + ")"
        element.querySelector(".time").textContent = formatClock(timeLeft(color))
        element.classList.toggle("running", clock.running === color)
        element.classList.toggle("low", timeLeft(color) < 10000)
    }
}

setInterval(() => {
    const clock = state.clock
    if (!clock || !clock.running) return
    const color = clock.running
    if (timeLeft(color) <= 0) flagFall(color)
    showClock()
}, 100)

function flagFall(color) {
    const clock = state.clock
    clock.left[color] = 0
    clock.running = null
    const game = state.game
    const other = color === "w" ? "b" : "w"
    // Without mating material the side whose flag stands cannot win.
    const pieces = game.board().flat().filter((square) => square && square.color === other && square.type !== "k")
    const name = color === state.humanColor ? "You" : state.engineName
    if (pieces.length === 0) endGame("1/2-1/2", name + " lost on time, but the other side has no mating material: draw")
    else endGame(color === "w" ? "0-1" : "1-0", (color === state.humanColor ? "You lost" : state.engineName + " lost") + " on time")
    state.version++
    schedule()
}

// ---- hints, resign, draw offers ----

function showHint(coordinates) {
    if (!coordinates || coordinates === "0000") {
        state.hint = null
        return
    }
    board.removeArrows()
    board.addArrow(ARROW_TYPE.info, coordinates.slice(0, 2), coordinates.slice(2, 4))
    const san = pvToSan(state.game.fen(), [coordinates])[0]
    state.hint = {pending: false, move: coordinates}
    $("hint-text").textContent = "Hint: " + san
    announce("Hint: " + spoken(san))
}

function clearHint() {
    state.hint = null
    board.removeArrows()
    $("hint-text").textContent = ""
}

function answerDrawOffer(search) {
    // The engine's score after its search, from its own side.
    if (!search.best) {
        $("hint-text").textContent = state.engineName + " declines the draw"
        return
    }
    const ownScore = search.turn === state.humanColor ? -scoreOf(search.best) : scoreOf(search.best)
    if (ownScore <= 0) {
        endGame("1/2-1/2", "Draw agreed")
    } else {
        $("hint-text").textContent = state.engineName + " declines the draw"
        announce(state.engineName + " declines the draw")
    }
}

// ---- the learned panel ----

const learnedQueries = []   // sent and not yet answered, oldest first
let learnedTimer = 0
function queryLearnedSoon() {
    clearTimeout(learnedTimer)
    learnedTimer = setTimeout(queryLearned, 150)
}

// The query waits for the engine between two searches; an analysis without
// end is stopped for it (and starts again after it).
function queryLearned() {
    if (!$("learned-panel").open) return
    const fen = state.game.fen()
    if (fen !== state.learnedShown) {
        // What the panel showed belongs to the position before.
        $("learned").tBodies[0].replaceChildren()
        $("learned-position").textContent = ""
        state.learnedShown = null
    }
    if (!state.ready) return   // asked again once the engine is ready
    if (learnedQueries.some((query) => query.fen === fen)) return   // the answer is coming
    state.learnedPending = true
    if (!state.search) schedule()
    else if (state.search.purpose === "analysis" && engine.canStop) {
        state.search.stopped = true
        engine.stop()
    }
}

function sendLearnedQuery() {
    state.learnedPending = false
    learnedQueries.push({fen: state.game.fen(), position: null, moves: []})
    engine.send(positionCommand())
    engine.send("learned")
}

function onLearnedLine(line) {
    const learned = learnedQueries[0]
    if (!learned) return
    const words = line.split(" ")
    if (words[1] === "position") {
        learned.position = {score: Number(words[2]), depth: Number(words[3]), weight: Number(words[4]), book: words[5] === "1"}
    } else if (words[1] === "move") {
        learned.moves.push({move: words[2], weight: Number(words[3]), book: words[4] === "1",
            score: Number(words[5]), depth: Number(words[6])})
    } else if (words[1] === "end") {
        learnedQueries.shift()
        showLearned(learned)
    }
}

function showLearned(table) {
    if (table.fen !== state.game.fen()) return
    state.learnedShown = table.fen
    const body = $("learned").tBodies[0]
    body.replaceChildren()
    table.moves.sort((a, b) => b.weight - a.weight)
    for (const entry of table.moves) {
        const row = document.createElement("tr")
        const san = pvToSan(table.fen, [entry.move])[0] || entry.move
        const change = entry.weight - 16
        const score = entry.depth > 0 || !entry.book ? `${formatScore({scoreKind: "cp", score: entry.score}, state.game.turn() === "w" ? "b" : "w")} at depth ${entry.depth}` : "—"
        for (const text of [san, entry.book ? "book" : "learned", String(entry.weight),
            change === 0 ? "none" : (change > 0 ? "+" : "") + change, score]) {
            const cell = document.createElement("td")
            cell.textContent = text
            row.append(cell)
        }
        body.append(row)
    }
    const here = table.position
    $("learned-position").textContent = table.moves.length === 0 && !here
        ? "Pelgrin knows nothing about this position yet."
        : here && (here.depth > 0 || !here.book)
            ? `Learned score of this position: ${formatScore({scoreKind: "cp", score: here.score}, state.game.turn())} at depth ${here.depth}.`
            : `${table.moves.length} known move${table.moves.length === 1 ? "" : "s"} from here; no learned score for the position itself.`
}

// A closed panel keeps nothing, so that it never opens on another position's answer.
$("learned-panel").addEventListener("toggle", () => {
    if ($("learned-panel").open) return queryLearned()
    $("learned").tBodies[0].replaceChildren()
    $("learned-position").textContent = ""
    state.learnedShown = null
})

function downloadLearnFile(bytes) {
    const url = URL.createObjectURL(new Blob([bytes], {type: "application/octet-stream"}))
    const link = document.createElement("a")
    link.href = url
    link.download = "learnch12.dat"
    link.click()
    setTimeout(() => URL.revokeObjectURL(url), 1000)
}

$("export-learning").addEventListener("click", () => engine.request({exportLearning: true}))
$("import-learning").addEventListener("change", async (event) => {
    const file = event.target.files[0]
    if (!file) return
    replaceLearnFile({replace: new Uint8Array(await file.arrayBuffer())})
    event.target.value = ""
})
$("reset-learning").addEventListener("click", () => {
    if (confirm("Forget everything Pelgrin has learned in this browser?")) replaceLearnFile({reset: true})
})

// ---- game review ----

let chart = null

function startReview() {
    const game = new Chess(state.startFen)
    const fens = [game.fen()]
    for (const move of state.moves) {
        game.move(move.lan)
        fens.push(game.fen())
    }
    state.review = {fens, scores: new Array(fens.length).fill(null), marks: [], index: 0, running: true,
        started: performance.now()}
    $("review-panel").hidden = false
    $("review-progress").value = 0
    $("review-progress").max = fens.length
    $("review-summary").textContent = "Reviewing…"
    engine.send("setoption name Learning value false")
    if (state.search) {
        state.version++
        stopSearch()
    }
    schedule()
}

function reviewNext() {
    const review = state.review
    while (review.index < review.fens.length) {
        const game = new Chess(review.fens[review.index])
        if (game.isCheckmate()) review.scores[review.index] = game.turn() === "w" ? -SCORE_CAP : SCORE_CAP
        else if (game.isDraw() || game.isStalemate()) review.scores[review.index] = 0
        else break
        review.index++
    }
    $("review-progress").value = review.index
    if (review.index >= review.fens.length) return reviewDone()
    const fen = review.fens[review.index]
    state.search = {purpose: "review", version: state.version, fen, turn: fen.split(" ")[1], started: performance.now(),
        expected: 300, index: review.index}
    engine.send("setoption name OwnBook value false")
    engine.send("setoption name MultiPV value 1")
    engine.send(positionCommand(review.index))
    engine.send("go nodes " + REVIEW_NODES)
}

function reviewStore(search) {
    const review = state.review
    if (!review || !review.running || search.index !== review.index) return
    const score = search.info ? scoreOf(search.info) : 0
    review.scores[review.index] = search.turn === "w" ? score : -score   // from White's side
    review.index++
}

function reviewDone() {
    const review = state.review
    review.running = false
    review.seconds = (performance.now() - review.started) / 1000
    engine.send("setoption name Learning value true")
    const counts = {w: {inaccuracy: 0, mistake: 0, blunder: 0}, b: {inaccuracy: 0, mistake: 0, blunder: 0}}
    for (let ply = 1; ply < review.fens.length; ply++) {
        const mover = review.fens[ply - 1].split(" ")[1]
        const sign = mover === "w" ? 1 : -1
        const drop = sign * (review.scores[ply - 1] - review.scores[ply])
        const mark = DROPS.find(([, size]) => drop >= size)
        if (mark) {
            review.marks[ply] = mark[0]
            counts[mover][mark[0]]++
        }
    }
    review.counts = counts
    const line = (color) => `${color === "w" ? "White" : "Black"}: ${counts[color].inaccuracy} inaccuracies, ` +
        `${counts[color].mistake} mistakes, ${counts[color].blunder} blunders`
    $("review-summary").textContent = `${line("w")}. ${line("b")}. (${review.fens.length - 1} moves reviewed in ${review.seconds.toFixed(1)} s)`
    drawGraph()
    showGame()
    schedule()
}

function drawGraph() {
    const review = state.review
    const plies = review.scores.map((_, index) => index)
    const pawns = review.scores.map((score) => score / 100)
    const marked = (kind) => pawns.map((value, ply) => review.marks[ply] === kind ? value : null)
    const container = $("review-graph")
    container.replaceChildren()
    const width = Math.max(260, container.clientWidth || 360)
    const point = (color) => ({show: true, size: 9, fill: color, stroke: color})
    chart = new uPlot({
        width, height: 160,
        scales: {x: {time: false}, y: {range: [-10, 10]}},
        axes: [{label: "move", values: (u, values) => values.map((v) => String(Math.ceil(v / 2)))}, {label: "pawns"}],
        legend: {show: false},
        cursor: {drag: {x: false, y: false}},
        series: [
            {},
            {label: "White's score", stroke: "#222", width: 2, fill: "rgba(255,255,255,0.6)", points: {show: false}},
            {label: "inaccuracy", stroke: "transparent", paths: () => null, points: point("#d9a400")},
            {label: "mistake", stroke: "transparent", paths: () => null, points: point("#e06c00")},
            {label: "blunder", stroke: "transparent", paths: () => null, points: point("#c8102e")},
        ],
    }, [plies, pawns, marked("inaccuracy"), marked("mistake"), marked("blunder")], container)
    chart.over.addEventListener("click", () => {
        const index = chart.cursor.idx
        if (index !== null && index !== undefined) goTo(index)
    })
    container.dataset.marks = String(review.marks.filter(Boolean).length)
}

function updateReviewCursor() {
    if (!chart || !state.review || state.review.running) return
    $("review-move").textContent = state.cursor > 0 && state.review.marks[state.cursor]
        ? `${state.moves[state.cursor - 1].san}: ${state.review.marks[state.cursor]}` : ""
}

$("review-game").addEventListener("click", startReview)

// ---- the controls ----

function newGame(fen, moves = []) {
    if (state.ready && state.moves.length > 0) saveLearning()
    if (state.review && state.review.running && state.ready) engine.send("setoption name Learning value true")
    if (state.ready) engine.send("ucinewgame")
    state.startFen = fen
    state.moves = moves
    state.cursor = moves.length
    state.result = null
    state.noMove.clear()
    state.lastEngineScore = null
    state.drawOffer = false
    state.review = null
    chart = null
    $("review-panel").hidden = true
    $("review-game").hidden = true
    clearHint()
    rebuildGame()
    resetClock()
    boardChanged()
}

function goTo(ply) {
    ply = Math.max(0, Math.min(state.moves.length, ply))
    if (ply === state.cursor) return
    state.cursor = ply
    rebuildGame()
    if (state.clock && state.clock.running && !state.analysing) {
        stopClock()
        startClock()
    }
    boardChanged()
}

$("new-game").addEventListener("click", () => newGame(DEFAULT_POSITION))

// The side to move after the first plies of the line.
function turnAt(ply) {
    const first = moveNumberBase().black ? "b" : "w"
    return (ply % 2 === 0) === (first === "w") ? "w" : "b"
}

$("take-back").addEventListener("click", () => {
    if (state.cursor === 0) return
    let ply = state.cursor - 1
    // In a game, back to the person's turn: the engine's reply and the person's move.
    if (!state.analysing) {
        while (ply > 0 && turnAt(ply) !== state.humanColor) ply--
        if (state.result) {
            state.result = null
            $("review-game").hidden = true
        }
    }
    goTo(ply)
    announce("Took back to move " + ply)
})

// Forward along the line kept after a take back, to the person's next turn.
$("redo").addEventListener("click", () => {
    if (atEnd()) return
    let ply = state.cursor + 1
    if (!state.analysing && ply < state.moves.length && turnAt(ply) !== state.humanColor) ply++
    goTo(ply)
})

function applyOrientation() {
    const wanted = state.orientation === "w" ? COLOR.white : COLOR.black
    if (board.boardTurning) return   // the turn under way calls back here when done
    if (board.getOrientation() === wanted) {
        redraw(false)
        showClock()
        return
    }
    drawing(board.setOrientation(wanted, true)).then(() => applyOrientation())
}

$("flip").addEventListener("click", () => {
    state.orientation = state.orientation === "w" ? "b" : "w"
    applyOrientation()
})

$("side").addEventListener("change", (event) => {
    state.humanColor = event.target.value
    state.orientation = state.humanColor
    applyOrientation()
    startClock()
    boardChanged()
})

$("strength").value = settings.elo
// A level kept from before the engine's range ended at 1950 Elo.
if ($("strength").value !== settings.elo) {
    settings.elo = Number(settings.elo) >= 1950 ? "1950" : "full"
    $("strength").value = settings.elo
}
$("strength").addEventListener("change", (event) => {
    settings.elo = event.target.value
    localStorage.setItem("pelgrin.elo", settings.elo)
    if (state.ready) sendStrength()
})

if (threadsOffered()) {
    const cores = Math.max(1, navigator.hardwareConcurrency || 1)
    const choice = $("threads")
    for (let n = 1; n <= cores; n++) choice.add(new Option(n === 1 ? "1 thread" : n + " threads", String(n)))
    settings.threads = Math.min(Math.max(1, Math.floor(settings.threads)), cores)
    choice.value = String(settings.threads)
    $("threads-choice").hidden = false
    choice.addEventListener("change", (event) => {
        settings.threads = Number(event.target.value)
        localStorage.setItem("pelgrin.threads", String(settings.threads))
        if (!state.ready) return
        sendThreads()
        // A running analysis starts again with the new number; a move search keeps its own.
        if (state.search && state.search.purpose === "analysis") {
            state.version++
            schedule()
        }
    })
}

$("clock-control").value = settings.clock
$("custom-clock").hidden = settings.clock !== "custom"
$("clock-control").addEventListener("change", (event) => {
    settings.clock = event.target.value
    localStorage.setItem("pelgrin.clock", settings.clock)
    $("custom-clock").hidden = settings.clock !== "custom"
    // A time a move holds from the next move on; a clock from the next game on.
    if (state.moves.length === 0 || state.result || parseControl(settings.clock).kind === "move") resetClock()
    showClock()
})
for (const id of ["custom-minutes", "custom-increment"]) {
    $(id).addEventListener("change", () => {
        if (state.moves.length === 0) resetClock()
        showClock()
    })
}

$("sound").checked = settings.sound
$("sound").addEventListener("change", (event) => {
    settings.sound = event.target.checked
    localStorage.setItem("pelgrin.sound", settings.sound ? "on" : "off")
})

$("theme").value = settings.theme
$("theme").addEventListener("change", (event) => {
    const element = boardElement.querySelector(".cm-chessboard")
    if (element) element.classList.replace(settings.theme, event.target.value)
    settings.theme = event.target.value
    localStorage.setItem("pelgrin.theme", settings.theme)
})

$("resign").addEventListener("click", () => {
    if (state.result || state.analysing || state.moves.length === 0) return
    endGame(state.humanColor === "w" ? "0-1" : "1-0", "You resigned: " + state.engineName + " wins")
})

$("offer-draw").addEventListener("click", () => {
    if (state.result || state.analysing) return
    state.drawOffer = true
    $("hint-text").textContent = "You offer a draw…"
    schedule()
})

$("hint").addEventListener("click", () => {
    if (positionOver() || !humanMayMove()) return
    state.hint = {pending: true}
    $("hint-text").textContent = "Looking for a hint…"
    schedule()
})

$("analysis").addEventListener("change", (event) => {
    state.analysing = event.target.checked
    document.body.classList.toggle("analysing", state.analysing)
    if (state.analysing) stopClock()
    else startClock()
    boardChanged()
})

$("set-fen").addEventListener("click", setFen)
$("fen").addEventListener("keydown", (event) => {
    if (event.key === "Enter") setFen()
})

// A position is refused unless chess.js takes it and the side not to move
// stands out of check (such a position has no legal game before it).
function checkFen(fen) {
    let game
    try {
        game = new Chess(fen)
    } catch (error) {
        return error.message
    }
    const fields = game.fen().split(" ")
    fields[1] = fields[1] === "w" ? "b" : "w"
    fields[3] = "-"
    try {
        if (new Chess(fields.join(" "), {skipValidation: true}).inCheck()) {
            return "the side not to move is in check"
        }
    } catch (error) {
        return error.message
    }
    return null
}

function setFen() {
    const fen = $("fen").value.trim()
    const problem = checkFen(fen)
    if (problem) {
        $("game-status").textContent = "Position refused: " + problem
        announce("Position refused: " + problem)
        return
    }
    $("fen").blur()
    newGame(new Chess(fen).fen())
}

$("copy-pgn").addEventListener("click", async () => {
    try {
        await navigator.clipboard.writeText($("pgn").value)
    } catch (error) {
        $("pgn").select()   // the person copies the selected text
    }
})

function loadPgn(text) {
    const game = new Chess()
    try {
        game.loadPgn(text)
    } catch (error) {
        $("pgn-status").textContent = "PGN refused: " + error.message
        return false
    }
    const headers = game.getHeaders()
    const start = headers.FEN || DEFAULT_POSITION
    if (headers.FEN && checkFen(start)) {
        $("pgn-status").textContent = "PGN refused: " + checkFen(start)
        return false
    }
    const moves = game.history({verbose: true})
    $("analysis").checked = true
    state.analysing = true
    document.body.classList.add("analysing")
    newGame(start, moves)
    goTo(0)
    $("pgn-status").textContent = `Loaded ${moves.length} half-moves` + (headers.White ? `: ${headers.White} – ${headers.Black}` : "")
    $("review-game").hidden = false
    return true
}

$("load-pgn").addEventListener("click", () => loadPgn($("pgn-in").value))
$("pgn-file").addEventListener("change", async (event) => {
    const file = event.target.files[0]
    if (file) loadPgn(await file.text())
    event.target.value = ""
})

$("move-list").addEventListener("click", (event) => {
    const button = event.target.closest("button.move")
    if (button) goTo(Number(button.dataset.ply))
})

// Arrow keys step through the move list, wherever the focus is but in a field.
document.addEventListener("keydown", (event) => {
    const target = event.target
    if (target.closest && target.closest("input, textarea, select")) return
    const steps = {ArrowLeft: -1, ArrowRight: 1}
    if (event.key in steps) goTo(state.cursor + steps[event.key])
    else if (event.key === "Home") goTo(0)
    else if (event.key === "End") goTo(state.moves.length)
    else return
    event.preventDefault()
})

// ---- the move box: moves by keyboard ----

function legalMovesText(prefix = "") {
    const moves = state.game.moves().filter((san) => san.toLowerCase().startsWith(prefix.toLowerCase()))
    return moves
}

let moveBoxTimer = 0
$("move-input").addEventListener("input", (event) => {
    clearTimeout(moveBoxTimer)
    moveBoxTimer = setTimeout(() => {
        const moves = legalMovesText(event.target.value.trim())
        $("move-options").replaceChildren(...moves.map((san) => Object.assign(document.createElement("option"), {value: san})))
        $("move-help").textContent = moves.length ? "Legal: " + moves.slice(0, 12).join(", ") + (moves.length > 12 ? ", …" : "")
            : "No legal move starts so"
    }, 250)
})
$("move-input").addEventListener("focus", () => {
    $("move-help").textContent = "Legal: " + legalMovesText().join(", ")
})
$("move-input").addEventListener("keydown", (event) => {
    if (event.key !== "Enter") return
    event.preventDefault()
    const text = event.target.value.trim()
    if (!text) return
    if (!humanMayMove()) {
        $("move-help").textContent = "Not your move now"
        return
    }
    const move = humanMove(text)
    if (!move) {
        $("move-help").textContent = `"${text}" is not a legal move here. Legal: ` + legalMovesText().join(", ")
        return
    }
    event.target.value = ""
    $("move-help").textContent = "You played " + move.san
    announce("You played " + spoken(move.san))
})

// ---- leaving the page ----

// The learning of a game left unfinished is kept as a finished game's is.
document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden") saveLearning()
})
window.addEventListener("pagehide", () => saveLearning())

// ---- start ----

async function main() {
    const role = await learnRole()
    if (state.learnRole !== "writer") state.learnRole = role   // unless it took over already
    showLearnRole()
    engine = new Engine("engine-worker.js", state.learnRole)
    engine.onLine(onEngineLine)
    $("stop-mode").textContent = engine.canStop
        ? "Analysis runs until the board changes (the page can stop a search)."
        : "Analysis runs in short steps (this page is not cross-origin isolated)."
    startEngine()
    resetClock()
    redraw(false)
    showGame()
    if ("serviceWorker" in navigator && /^https?:$/.test(location.protocol)) {
        navigator.serviceWorker.register("sw.js").catch(() => {})
    }
}

main()

// The page: a game against the engine at a chosen strength and clock
// (standard chess or Chess960), or an analysis board with several lines, a
// move tree with variations, a game review and what the engine has learned.
// This module is the game's controller: it holds the state, decides which
// search the engine runs and wires the controls. The rules (src/rules.js),
// the move tree (src/tree.js), the clock (src/clock.js), scores and the draw
// rule (src/score.js) are pure modules; board input, the analysis, review
// and learned panels draw their parts of the page.
import {Chessboard, COLOR, INPUT_EVENT_TYPE} from "cm-chessboard/src/Chessboard.js"
import {PromotionDialog, PROMOTION_DIALOG_RESULT_TYPE} from "cm-chessboard/src/extensions/promotion-dialog/PromotionDialog.js"
import {Markers, MARKER_TYPE} from "cm-chessboard/src/extensions/markers/Markers.js"
import {Arrows, ARROW_TYPE} from "cm-chessboard/src/extensions/arrows/Arrows.js"
import {Engine} from "./engine.js"
import {loadOpenings, openingName} from "./openings.js"
import {STANDARD_START, chess960Start, chess960NumberOf, randomChess960Number, coordinateMove, fenOf, fenProblem,
    hasMatingMaterial, kingTarget, positionOf, readMove, ruleEnding, uciOf} from "./src/rules.js"
import {MoveTree, readPgn} from "./src/tree.js"
import {Clock, formatClock, parseControl} from "./src/clock.js"
import {acceptsDraw, parseInfo, reviewMarks, scoreOf, SCORE_CAP} from "./src/score.js"
import {holdInput} from "./src/input.js"
import {clearLinesShown, resetEvalBar, showEvalBar, showLines} from "./src/analysis.js"
import {addLearnedLine, clearLearned, downloadLearnFile, showLearned} from "./src/learning.js"
import {drawGraph, reviewSummary} from "./src/review.js"
import {loadSettings, saveSetting} from "./src/storage.js"
import {learnFileProblem} from "./src/learnfile.js"
import {showMoveList} from "./src/movelist.js"
import {announce, sound, spoken} from "./src/speech.js"

const $ = (id) => document.getElementById(id)
const optional = (id) => document.getElementById(id) || null
const ANALYSIS_STEPS_MS = [300, 700, 1500, 3000]   // without a stop flag: short steps, longer while the board stays
const LONG_WAIT_MS = 400          // without a stop flag, a search that would run longer is ended with its worker
const MULTIPV = 3
const REVIEW_NODES = 150000       // the review's fixed effort per position
const LEARN_LOCK = "pelgrin-learn-file"
const now = () => performance.now()

const settings = loadSettings()

const state = {
    tree: new MoveTree(),
    variant: "standard",
    humanColor: "w",
    orientation: "w",
    analysing: false,
    browsing: false,     // in a game, stepping through its moves to look (the engine waits)
    version: 0,          // raised by every change of the board or the mode
    search: null,        // the running search: {purpose, version, fen, turn, started, expected}
    analysisStep: 0,
    ready: false,
    engineName: "Pelgrin",
    result: null,        // {result, reason} once the game is over
    noMove: new Set(),   // positions the engine answered with "bestmove 0000"
    lines: new Map(),    // analysis lines by number
    drawOffer: false,
    hint: null,
    review: null,        // {fens, scores, marks, index} while and after a review
    clock: new Clock(parseControl(settings.clock)),
    pendingPromotion: false,
    learnRole: null,     // "writer" while this tab keeps the learn file, else "reader"
    sent: {},            // the engine options last sent, by name
}

const position = () => state.tree.position()
const currentFen = () => state.tree.fen()

// ---- the board ----

const board = new Chessboard($("board"), {
    position: STANDARD_START,
    assetsUrl: "./lib/cm-chessboard/assets/",
    style: {animationDuration: 120, cssClass: settings.theme, borderType: "none", pieces: {file: `pieces/${settings.pieces}.svg`}},
    extensions: [{class: PromotionDialog}, {class: Markers, props: {autoMarkers: null}}, {class: Arrows}],
})
const boardElement = $("board")
boardElement.setAttribute("role", "group")
const boardSvg = boardElement.querySelector("svg")
if (boardSvg) {
    boardSvg.setAttribute("role", "img")
    boardSvg.setAttribute("aria-label", "Chess board")
}
const {drawing} = holdInput(board, boardElement, (busy) => {
    if (busy) state.clock.hold("drawing", now())
    else state.clock.release("drawing", now())
})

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
    state.sent = {}
    state.clock.hold("engine", now())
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
    } else if (line.startsWith("option name UCI_Chess960 ")) {
        state.offers960 = true
    } else if (line === "uciok") {
        // Chess960 is offered only with an engine that plays it.
        document.body.dataset.chess960 = state.offers960 ? "yes" : "no"
        if (optional("variant")) $("variant").disabled = !state.offers960 && state.variant !== "chess960"
        engine.send("isready")
    } else if (line === "readyok" && !state.ready) {
        state.ready = true
        sendOption("UCI_Chess960", state.variant === "chess960")
        engine.send("ucinewgame")
        sendThreads()
        $("engine-status").textContent = state.engineName + " is ready"
        state.clock.release("engine", now())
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

// An option is sent only when its value changes.
function sendOption(name, value) {
    const text = String(value)
    if (state.sent[name] === text) return
    // An engine without Chess960 is never told about it.
    if (name === "UCI_Chess960" && state.sent[name] === undefined && !value) return
    state.sent[name] = text
    engine.send(`setoption name ${name} value ${text}`)
}

// The level is the opponent's strength only: the analysis, a hint, a draw
// offer and the review search at full strength.
function sendStrength(purpose) {
    const limited = purpose === "move" && settings.elo !== "full"
    sendOption("UCI_LimitStrength", limited)
    if (limited) sendOption("UCI_Elo", settings.elo)
}

// The threaded module (a cross-origin isolated page) searches with as many
// threads as the person chose, up to the cores the browser reports.
function sendThreads() {
    if (threadsOffered()) sendOption("Threads", settings.threads)
}

function threadsOffered() {
    return Boolean(globalThis.crossOriginIsolated && typeof SharedArrayBuffer === "function")
}

// The move of a node in UCI text (in Chess960 a castling takes its own rook).
function uciOfNode(node) {
    const before = node.positionBefore()
    return uciOf(before, before.notation(node.notation()))
}

function positionCommand(node = state.tree.current) {
    const start = state.tree.fen(null)
    const moves = state.tree.path(node).map(uciOfNode)
    const head = start === STANDARD_START ? "position startpos" : "position fen " + start
    return moves.length ? head + " moves " + moves.join(" ") : head
}

// How the game stands by rule at the place shown: {result, reason} or null.
function endingHere() {
    return ruleEnding(position(), state.tree.keys(), state.tree.halfmove())
}

function positionOver() {
    return Boolean(endingHere()) || state.noMove.has(currentFen())
}

// In a game the engine plays whenever it is its turn: after a move of the
// person's, a take back, a redo or a move played again that the kept line
// already has. Only while the person looks back through the moves it waits.
function engineToMove() {
    return !state.analysing && !state.result && !state.browsing && !positionOver() &&
        position().turn() !== state.humanColor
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
        const planned = state.clock.go(now())
        go = planned.line
        expected = planned.expected
    }
    if (!go) return
    state.search = {purpose, version: state.version, fen: currentFen(), position: position(), turn: position().turn(),
        started: now(), expected, best: null}
    // A step of the analysis after the first searches the same position again:
    // its lines stay until the new step reports (a click on one meanwhile plays it).
    if (purpose === "move" || (purpose === "analysis" && state.analysisStep === 0)) clearLines()
    // A game may open from the book; an analysis, a hint and an offer search every position.
    sendOption("OwnBook", purpose === "move" && state.variant === "standard")
    sendOption("MultiPV", purpose === "analysis" ? MULTIPV : 1)
    sendStrength(purpose)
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
    const left = search.expected - (now() - search.started)
    if (left > LONG_WAIT_MS) engineRestart()
}

function onInfo(info, search) {
    if (info.pv.length && (!info.multipv || info.multipv === 1)) search.best = info
    // During a game nothing of the engine's own thinking is shown.
    if (search.purpose === "analysis") {
        state.lines.set(info.multipv || 1, {info, position: search.position, turn: search.turn})
        showLines(state.lines)
        if (info.nps) $("speed").textContent = (info.nps / 1e6).toFixed(2) + " million nodes per second"
        if (!info.multipv || info.multipv === 1) showEvalBar(info, search.turn)
    }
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

function saveLearning() {
    if (state.ready && state.learnRole === "writer") engine.send("savelearning")
}

function playEngineMove(coordinates) {
    if (!coordinates || coordinates === "0000") {
        showGame()
        return
    }
    let move = null
    try {
        move = position().uci(coordinates, false)
    } catch (error) {
        console.error("the engine's move " + coordinates + " is not legal here")
        return
    }
    const san = playMove(move)
    announce(state.engineName + " played " + spoken(san))
    boardChanged({animate: true})
}

// Plays a move at the place shown: in a game it is the game's line from
// here on (the line kept after a take back stays as a variation when it
// differs); in analysis a new move starts a variation.
function playMove(move) {
    const before = position()
    const san = before.notation(move)
    const color = before.turn()
    if (!state.analysing && state.browsing) {
        state.browsing = false
        state.clock.jump(color, movedOnPath(), now())
    }
    state.tree.play(move, {asMainLine: !state.analysing})
    if (!state.analysing) state.clock.afterMove(color, now())
    sound(move.isCapture() ? "capture" : "move", settings.sound)
    return san
}

// Which sides have made a move on the line up to the place shown.
function movedOnPath() {
    const moved = {w: false, b: false}
    for (const node of state.tree.path()) moved[node.moveColor()] = true
    return moved
}

// ---- the person's moves ----

board.enableMoveInput(onMoveInput)

function humanMayMove() {
    if (positionOver() || state.pendingPromotion) return false
    if (state.analysing) return true
    return !state.result && position().turn() === state.humanColor
}

// The squares a piece may go to; a castling king to its target square and onto its rook.
function targetsFrom(square) {
    const targets = new Set()
    for (const move of position().moves()) {
        if (move.from() !== square) continue
        targets.add(move.to())
        if (move.isCastling()) {
            targets.add(kingTarget(move))
            targets.add(move.rookFrom())
        }
    }
    return targets
}

function showTargets(square) {
    board.removeMarkers(HIGHLIGHT.dot)
    board.removeMarkers(HIGHLIGHT.select)
    if (!square) return
    board.addMarker(HIGHLIGHT.select, square)
    for (const target of targetsFrom(square)) board.addMarker(HIGHLIGHT.dot, target)
}

function onMoveInput(event) {
    switch (event.type) {
    case INPUT_EVENT_TYPE.moveInputStarted: {
        const ok = humanMayMove() && targetsFrom(event.squareFrom).size > 0
        showTargets(ok ? event.squareFrom : null)
        return ok
    }
    case INPUT_EVENT_TYPE.validateMoveInput: {
        // Only the game changes here; the board is redrawn once its move input has ended.
        const here = position()
        const legal = here.isMoveLegal(event.squareFrom, event.squareTo)
        if (legal && legal.status === "promotion") {
            state.pendingPromotion = true
            board.showPromotionDialog(event.squareTo, here.turn() === "w" ? COLOR.white : COLOR.black, (result) => {
                state.pendingPromotion = false
                if (result && result.type === PROMOTION_DIALOG_RESULT_TYPE.pieceSelected) {
                    humanMove(event.squareFrom + event.squareTo + result.piece.charAt(1))
                } else {
                    redraw()
                }
            })
            return true
        }
        if (!coordinateMove(here, event.squareFrom + event.squareTo)) return false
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

// A move of the person's, as text (SAN or squares); its SAN or null.
function humanMove(text) {
    const here = position()
    const move = /^[a-h][1-8][a-h][1-8][qrbn]?$/.test(text) ? coordinateMove(here, text) : readMove(here, text)
    if (!move) {
        redraw()
        return null
    }
    if (state.hint) clearHint()
    const san = playMove(move)
    // A castling dragged onto the rook is drawn where king and rook end.
    boardChanged({animate: move.isCastling()})
    return san
}

// ---- every change of the game goes through here ----

function boardChanged({animate = false} = {}) {
    state.version++
    state.analysisStep = 0
    clearLines()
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
    const here = position()
    drawing(board.setPosition(here.fen().split(" ")[0], animate))
    board.removeMarkers(HIGHLIGHT.lastMove)
    board.removeMarkers(HIGHLIGHT.check)
    const last = state.tree.current
    if (last) {
        const move = last.positionBefore().notation(last.notation())
        board.addMarker(HIGHLIGHT.lastMove, move.from())
        board.addMarker(HIGHLIGHT.lastMove, kingTarget(move))
    }
    if (here.isCheck()) {
        const king = here.kingSquare(here.turn())
        if (king) board.addMarker(HIGHLIGHT.check, king)
    }
    boardElement.setAttribute("aria-label", `Chess board, ${state.orientation === "w" ? "White" : "Black"} at the bottom, ` +
        `${here.turn() === "w" ? "White" : "Black"} to move` + (here.isCheck() ? ", in check" : ""))
}

function atGameEnd() {
    return state.tree.nextChoices().length === 0
}

function checkGameEnd() {
    if (state.analysing || state.result || state.browsing) return
    const ending = endingHere()
    if (ending) endGame(ending.result, ending.reason)
}

function endGame(result, reason) {
    state.result = {result, reason}
    state.clock.stop(now())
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

function showGame() {
    const review = state.review
    showMoveList($("move-list"), state.tree, review && !review.running ? review.marks : [])
    if (document.activeElement !== $("fen")) $("fen").value = currentFen()
    $("pgn").value = gamePgn()
    $("game-status").textContent = gameStatus()
    $("opening").textContent = state.variant === "standard" ? openingName(state.tree.fens()) : chess960Label()
    $("redo").disabled = atGameEnd()
    $("take-back").disabled = !state.tree.current
    const onVariation = !state.tree.onMainLine()
    for (const id of ["promote-variation", "delete-variation"]) {
        const button = optional(id)
        if (button) button.disabled = !onVariation
    }
    showClock()
    updateReviewCursor()
}

function chess960Label() {
    const number = chess960NumberOf(state.tree.fen(null))
    return number >= 0 ? `Chess960 position ${number}` : "Chess960"
}

function gameStatus() {
    const here = position()
    const side = here.turn() === "w" ? "White" : "Black"
    const ending = endingHere()
    if (state.result && atGameEnd() && !state.browsing) return state.result.reason + " (" + state.result.result + ")"
    if (ending) return ending.reason
    const check = here.isCheck() ? " (check)" : ""
    if (state.analysing) return "Analysis: " + side + " to move" + check
    if (state.browsing) return "Looking back: " + side + " to move (→ or End to return)"
    return (here.turn() === state.humanColor ? "Your move" : state.engineName + " to move") + check
}

function gamePgn() {
    const tree = state.tree
    const human = "You", machine = state.engineName
    let result = state.result ? state.result.result : "*"
    if (!state.result) {
        // The main line's end decides a finished analysis game.
        const last = tree.mainLine().slice(-1)[0]
        const shown = tree.currentId
        tree.goTo(last || null)
        const ending = endingHere()
        tree.currentId = shown
        if (ending) result = ending.result
    }
    // A loaded game keeps the headers it came with; the result is what it says too.
    if (state.loaded) return tree.pgn()
    tree.headers({
        Event: state.analysing ? "Analysis" : "Game against " + machine,
        Date: new Date(),
        White: state.analysing ? tree.game.playerName("w") : state.humanColor === "w" ? human : machine,
        Black: state.analysing ? tree.game.playerName("b") : state.humanColor === "b" ? human : machine,
        Result: result,
    })
    return tree.pgn()
}

function clearLines() {
    state.lines.clear()
    clearLinesShown()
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
    if (line) playLine(line.info.pv.slice(0, Number(button.dataset.index) + 1), line.position)
}
$("thinking").addEventListener("pointerdown", lineButtonPressed)
$("thinking").addEventListener("click", lineButtonPressed)

function playLine(pv, from) {
    if (position().fen() !== from.fen() || !state.analysing) return
    for (const text of pv) {
        let move
        try {
            move = position().uci(text, false)
        } catch (error) {
            break
        }
        playMove(move)
    }
    boardChanged({animate: true})
}

loadOpenings().then(() => showGame()).catch(() => {})

// ---- clocks ----

function customControl() {
    return {minutes: $("custom-minutes").value, increment: $("custom-increment").value}
}

function resetClock() {
    state.clock = new Clock(parseControl(settings.clock, customControl()))
    if (!state.ready) state.clock.hold("engine", now())
    state.clock.jump(position().turn(), movedOnPath(), now())
}

function showClock() {
    const clock = state.clock
    const shown = clock.kind === "clock" && !state.analysing
    $("clocks").hidden = !shown
    if (!shown) return
    const top = state.orientation === "w" ? "b" : "w"
    const at = now()
    for (const [id, color] of [["clock-top", top], ["clock-bottom", top === "w" ? "b" : "w"]]) {
        const element = $(id)
        const who = color === state.humanColor ? "You" : state.engineName
        element.querySelector(".who").textContent = who + " (" + (color === "w" ? "White" : "Black") + ")"
        element.querySelector(".time").textContent = formatClock(clock.timeLeft(color, at))
        element.classList.toggle("running", clock.runningColor === color)
        element.classList.toggle("low", clock.timeLeft(color, at) < 10000)
    }
}

setInterval(() => {
    const clock = state.clock
    if (!clock.running) return
    if (!state.result && !state.analysing) {
        const flagged = clock.flagged(now())
        if (flagged) flagFall(flagged)
    }
    showClock()
}, 100)

function flagFall(color) {
    const clock = state.clock
    clock.left[color] = 0
    const other = color === "w" ? "b" : "w"
    // Without mating material the side whose flag stands cannot win.
    const name = color === state.humanColor ? "You" : state.engineName
    if (!hasMatingMaterial(position(), other)) {
        endGame("1/2-1/2", name + " lost on time, but the other side has no mating material: draw")
    } else {
        endGame(color === "w" ? "0-1" : "1-0", (color === state.humanColor ? "You lost" : state.engineName + " lost") + " on time")
    }
    state.version++
    schedule()
}

// ---- hints, resign, draw offers ----

function showHint(coordinates) {
    if (!coordinates || coordinates === "0000") {
        state.hint = null
        return
    }
    let move
    try {
        move = position().uci(coordinates, false)
    } catch (error) {
        state.hint = null
        return
    }
    board.removeArrows()
    board.addArrow(ARROW_TYPE.info, move.from(), kingTarget(move))
    const san = position().notation(move)
    state.hint = {pending: false, move: coordinates}
    $("hint-text").textContent = "Hint: " + san
    announce("Hint: " + spoken(san))
}

function clearHint() {
    state.hint = null
    board.removeArrows()
    $("hint-text").textContent = ""
}

// The engine's rule (src/score.js): it takes a draw in a position drawn by
// rule or material, or when its own score after its search is at most -0.50.
function answerDrawOffer(search) {
    const ending = endingHere()
    const drawnByRule = Boolean(ending && ending.result === "1/2-1/2")
    const own = search.best ? (search.turn === state.humanColor ? -scoreOf(search.best) : scoreOf(search.best)) : undefined
    if (acceptsDraw({ownScore: own, drawnByRule})) {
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
    const fen = currentFen()
    if (fen !== state.learnedShown) {
        // What the panel showed belongs to the position before.
        clearLearned()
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
    learnedQueries.push({fen: currentFen(), position: null, moves: []})
    engine.send(positionCommand())
    engine.send("learned")
}

function onLearnedLine(line) {
    const learned = learnedQueries[0]
    if (!learned) return
    if (addLearnedLine(learned, line)) {
        learnedQueries.shift()
        if (learned.fen !== currentFen()) return
        state.learnedShown = learned.fen
        showLearned(learned, position())
    }
}

// A closed panel keeps nothing, so that it never opens on another position's answer.
$("learned-panel").addEventListener("toggle", () => {
    if ($("learned-panel").open) return queryLearned()
    clearLearned()
    state.learnedShown = null
})

$("export-learning").addEventListener("click", () => engine.request({exportLearning: true}))
// A file that is not a learn file is refused and the stored learning kept.
$("import-learning").addEventListener("change", async (event) => {
    const file = event.target.files[0]
    if (!file) return
    const bytes = new Uint8Array(await file.arrayBuffer())
    event.target.value = ""
    const problem = learnFileProblem(bytes)
    if (problem) {
        $("learning").textContent = `Learning: ${file.name} is not a learn file (${problem}); what was learned is kept`
        return
    }
    replaceLearnFile({replace: bytes})
})
$("reset-learning").addEventListener("click", () => {
    if (confirm("Forget everything Pelgrin has learned in this browser?")) replaceLearnFile({reset: true})
})

// ---- game review: the main line ----

let chart = null

function startReview() {
    const tree = state.tree
    const nodes = tree.mainLine()
    const fens = [tree.fen(null), ...nodes.map((node) => node.fen())]
    const keys = fens.map((fen) => fen.split(" ").slice(0, 4).join(" "))
    state.review = {nodes, fens, keys, scores: new Array(fens.length).fill(null), marks: [], index: 0, running: true,
        started: now()}
    $("review-panel").hidden = false
    $("review-progress").value = 0
    $("review-progress").max = fens.length
    $("review-summary").textContent = "Reviewing…"
    sendOption("Learning", false)
    if (state.search) {
        state.version++
        stopSearch()
    }
    schedule()
}

function reviewNext() {
    const review = state.review
    while (review.index < review.fens.length) {
        const index = review.index
        const node = review.nodes[index - 1] || null
        const here = node ? node.position() : state.tree.game.initialPosition()
        const ending = ruleEnding(here, review.keys.slice(0, index + 1), node ? node.fiftyMoveClock() : state.tree.halfmove(null))
        if (!ending) break
        review.scores[index] = ending.result === "1-0" ? SCORE_CAP : ending.result === "0-1" ? -SCORE_CAP : 0
        review.index++
    }
    $("review-progress").value = review.index
    if (review.index >= review.fens.length) return reviewDone()
    const fen = review.fens[review.index]
    state.search = {purpose: "review", version: state.version, fen, turn: fen.split(" ")[1], started: now(),
        expected: 300, index: review.index}
    sendOption("OwnBook", false)
    sendOption("MultiPV", 1)
    sendStrength("review")
    engine.send(positionCommand(review.nodes[review.index - 1] || null))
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
    review.seconds = (now() - review.started) / 1000
    sendOption("Learning", true)
    const {marks, counts} = reviewMarks(review.scores, review.fens.map((fen) => fen.split(" ")[1]))
    review.marks = marks
    review.counts = counts
    $("review-summary").textContent = reviewSummary(review)
    chart = drawGraph(review, (ply) => goToNode(review.nodes[ply - 1] || null))
    showGame()
    schedule()
}

function updateReviewCursor() {
    if (!chart || !state.review || state.review.running) return
    const node = state.tree.current
    const ply = node ? state.review.nodes.findIndex((n) => n.id() === node.id()) + 1 : 0
    $("review-move").textContent = ply > 0 && state.review.marks[ply] ? `${node.notation()}: ${state.review.marks[ply]}` : ""
}

$("review-game").addEventListener("click", startReview)

// ---- the controls ----

// A new game or position: fen its start, tree a loaded game.
function newGame(fen, tree = null) {
    if (state.ready && state.tree.mainLine().length > 0) saveLearning()
    if (state.review && state.review.running && state.ready) sendOption("Learning", true)
    state.tree = tree || new MoveTree(fen, state.variant)
    if (state.ready) {
        sendOption("UCI_Chess960", state.variant === "chess960")
        engine.send("ucinewgame")
    }
    state.result = null
    state.loaded = false
    state.browsing = false
    state.noMove.clear()
    state.drawOffer = false
    state.review = null
    chart = null
    $("review-panel").hidden = true
    $("review-game").hidden = true
    clearHint()
    clearLines()
    resetEvalBar()
    resetClock()
    boardChanged()
}

// The start of a new game in the variant chosen: in Chess960 the number
// asked for, or one drawn at random.
function startPositionChosen() {
    if (state.variant !== "chess960") return STANDARD_START
    const field = optional("chess960-number")
    const asked = field && field.value.trim() !== "" ? Number(field.value) : NaN
    const number = Number.isInteger(asked) && asked >= 0 && asked <= 959 ? asked : randomChess960Number()
    return chess960Start(number)
}

// Looking through the moves (keys, the list, the graph): in a game the
// engine waits until the person plays, takes back or comes back to the end.
function goToNode(node) {
    state.tree.goTo(node)
    if (!state.analysing) state.browsing = !atGameEnd() || Boolean(state.result)
    if (!state.analysing && atGameEnd()) state.browsing = false
    boardChanged()
}

$("new-game").addEventListener("click", () => newGame(startPositionChosen()))

// A take back: to the person's last turn before the place shown. The line
// is kept (Redo steps along it), the side to move is played.
$("take-back").addEventListener("click", () => {
    const tree = state.tree
    if (!tree.current) return
    tree.back()
    if (!state.analysing) {
        while (tree.current && position().turn() !== state.humanColor) tree.back()
        if (state.result) {
            state.result = null
            $("review-game").hidden = true
        }
        state.browsing = false
        state.clock.stopped = false
        state.clock.jump(position().turn(), movedOnPath(), now())
    }
    const ply = tree.path().length
    boardChanged()
    announce("Took back to move " + ply)
})

// Forward along the kept line, to the person's next turn (or the line's end).
$("redo").addEventListener("click", () => {
    const tree = state.tree
    if (!tree.forward()) return
    if (!state.analysing) {
        if (position().turn() !== state.humanColor) tree.forward()
        state.browsing = false
        state.clock.jump(position().turn(), movedOnPath(), now())
    }
    boardChanged()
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
    saveSetting("elo", settings.elo)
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
        saveSetting("threads", settings.threads)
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
    saveSetting("clock", settings.clock)
    $("custom-clock").hidden = settings.clock !== "custom"
    // A time a move holds from the next move on; a clock from the next game on.
    if (state.tree.mainLine().length === 0 || state.result || parseControl(settings.clock).kind === "move") resetClock()
    showClock()
})
for (const id of ["custom-minutes", "custom-increment"]) {
    $(id).addEventListener("change", () => {
        if (state.tree.mainLine().length === 0) resetClock()
        showClock()
    })
}

$("sound").checked = settings.sound
$("sound").addEventListener("change", (event) => {
    settings.sound = event.target.checked
    saveSetting("sound", settings.sound)
})

$("theme").value = settings.theme
$("theme").addEventListener("change", (event) => {
    const element = boardElement.querySelector(".cm-chessboard")
    if (element) element.classList.replace(settings.theme, event.target.value)
    settings.theme = event.target.value
    saveSetting("theme", settings.theme)
})

// The piece set: the board keeps one sprite of pieces inlined in the page
// (the same symbol names in every set); a new set takes its place and the
// pieces are drawn again.
async function usePieces(name) {
    board.props.style.pieces.file = `pieces/${name}.svg`
    const sprite = document.getElementById("cm-chessboard-sprite")
    if (!sprite) return
    const response = await fetch(board.props.assetsUrl + board.props.style.pieces.file)
    if (!response.ok) return
    sprite.innerHTML = await response.text()
    board.view.redrawPieces()
}
if (optional("pieces")) {
    $("pieces").value = settings.pieces
    $("pieces").addEventListener("change", (event) => {
        settings.pieces = event.target.value
        saveSetting("pieces", settings.pieces)
        usePieces(settings.pieces).catch(() => {})
    })
}

// The variant: standard chess or Chess960, from the next game on (now, when none is under way).
function showVariantChoice() {
    const wrapper = optional("chess960-choice")
    if (wrapper) wrapper.hidden = state.variant !== "chess960"
}
state.variant = settings.variant
if (optional("variant")) {
    $("variant").value = state.variant
    $("variant").addEventListener("change", (event) => {
        state.variant = event.target.value === "chess960" ? "chess960" : "standard"
        saveSetting("variant", state.variant)
        showVariantChoice()
        newGame(startPositionChosen())
    })
}
showVariantChoice()

$("resign").addEventListener("click", () => {
    if (state.result || state.analysing || state.tree.mainLine().length === 0) return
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
    state.browsing = false
    if (state.analysing) state.clock.hold("analysis", now())
    else state.clock.release("analysis", now())
    boardChanged()
})

for (const [id, act] of [["promote-variation", () => state.tree.promote()], ["delete-variation", () => state.tree.deleteVariation()]]) {
    const button = optional(id)
    if (button) button.addEventListener("click", () => {
        if (act()) boardChanged()
    })
}

$("set-fen").addEventListener("click", setFen)
$("fen").addEventListener("keydown", (event) => {
    if (event.key === "Enter") setFen()
})

// A position is refused unless it can arise in a game (src/rules.js). A
// Chess960 choice reads the castling rights by their rooks' files too.
function setFen() {
    const fen = $("fen").value.trim()
    const problem = fenProblem(fen, state.variant)
    if (problem) {
        $("game-status").textContent = "Position refused: " + problem
        announce("Position refused: " + problem)
        return
    }
    $("fen").blur()
    const {position: start, halfmove, fullmove} = positionOf(fen, state.variant)
    newGame(fenOf(start, halfmove, fullmove))
}

$("copy-pgn").addEventListener("click", async () => {
    try {
        await navigator.clipboard.writeText($("pgn").value)
    } catch (error) {
        $("pgn").select()   // the person copies the selected text
    }
})

function loadPgn(text) {
    const {tree, problem} = readPgn(text)
    if (problem) {
        $("pgn-status").textContent = "PGN refused: " + problem
        return false
    }
    $("analysis").checked = true
    state.analysing = true
    document.body.classList.add("analysing")
    state.variant = tree.variant
    if (optional("variant")) $("variant").value = state.variant
    showVariantChoice()
    const plies = tree.mainLine().length
    const white = tree.game.playerName("w"), black = tree.game.playerName("b")
    newGame(null, tree)
    state.loaded = true
    state.tree.goTo(null)
    boardChanged()
    $("pgn-status").textContent = `Loaded ${plies} half-moves` + (white ? `: ${white} – ${black}` : "")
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
    const button = event.target.closest("button[data-node]")
    if (button) goToNode(state.tree.game.findById(button.dataset.node) || null)
})

// Arrow keys step through the moves, wherever the focus is but in a field.
document.addEventListener("keydown", (event) => {
    const target = event.target
    if (target.closest && target.closest("input, textarea, select")) return
    const tree = state.tree
    if (event.key === "ArrowLeft") {
        if (!tree.current) return
        tree.back()
    } else if (event.key === "ArrowRight") {
        if (!tree.forward()) return
    } else if (event.key === "Home") {
        tree.goTo(null)
    } else if (event.key === "End") {
        while (tree.forward()) { /* to the line's end */ }
    } else return
    event.preventDefault()
    goToNode(tree.current)
})

// ---- the move box: moves by keyboard ----

function legalMovesText(prefix = "") {
    const here = position()
    return here.moves().map((move) => here.notation(move)).filter((san) => san.toLowerCase().startsWith(prefix.toLowerCase()))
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
    // What Enter says stays: no list of the typing before it replaces it.
    clearTimeout(moveBoxTimer)
    const text = event.target.value.trim()
    if (!text) return
    if (!humanMayMove()) {
        $("move-help").textContent = "Not your move now"
        return
    }
    const san = humanMove(text)
    if (!san) {
        $("move-help").textContent = `"${text}" is not a legal move here. Legal: ` + legalMovesText().join(", ")
        return
    }
    event.target.value = ""
    $("move-help").textContent = "You played " + san
    announce("You played " + spoken(san))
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
    if (state.variant === "chess960") state.tree = new MoveTree(startPositionChosen(), "chess960")
    startEngine()
    resetClock()
    redraw(false)
    showGame()
    if ("serviceWorker" in navigator && /^https?:$/.test(location.protocol)) {
        navigator.serviceWorker.register("sw.js").catch(() => {})
    }
}

main()

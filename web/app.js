// The page: a game against the engine or an analysis of the board, with the
// rules checked here (chess.js) before any move reaches the engine.
import {Chess, DEFAULT_POSITION} from "chess.js"
import {Chessboard, COLOR, INPUT_EVENT_TYPE} from "cm-chessboard/src/Chessboard.js"
import {PromotionDialog, PROMOTION_DIALOG_RESULT_TYPE} from "cm-chessboard/src/extensions/promotion-dialog/PromotionDialog.js"
import {Engine, parseInfo} from "./engine.js"

const THINKING_ROWS = 12
const ANALYSIS_STEPS_MS = [1000, 2000, 4000, 8000]   // without a stop flag: fixed-time steps, longer while the board stays

const $ = (id) => document.getElementById(id)

const state = {
    game: new Chess(),
    startFen: DEFAULT_POSITION,
    humanColor: "w",
    analysing: false,
    version: 0,          // raised by every change of the board or the mode
    search: null,        // the running search: {purpose, version, fen, turn}
    analysisStep: 0,     // steps done at the current version (stepped analysis)
    ready: false,
    engineName: "Pelgrin",
    gameSaved: false,    // the finished game has been handed to the engine's learning
}

const board = new Chessboard($("board"), {
    position: DEFAULT_POSITION,
    assetsUrl: "./lib/cm-chessboard/assets/",
    style: {animationDuration: 150},
    extensions: [{class: PromotionDialog}],
})

const engine = new Engine("engine-worker.js")
engine.onLine(onEngineLine)
engine.send("uci")
$("stop-mode").textContent = engine.canStop
    ? "Analysis runs until the board changes (the page can stop a search)."
    : "Analysis runs in steps of fixed time (this page is not cross-origin isolated)."

// ---- the engine ----

function onEngineLine(line) {
    if (line.startsWith("id name ")) {
        state.engineName = line.slice(8)
    } else if (line === "uciok") {
        engine.send("isready")
    } else if (line === "readyok" && !state.ready) {
        state.ready = true
        engine.send("ucinewgame")
        $("engine-status").textContent = state.engineName + " is ready"
        schedule()
    } else if (line.startsWith("bestmove")) {
        onBestMove(line.split(/\s+/)[1])
    } else if (line.startsWith("info string")) {
        const text = line.slice(12)
        if (text.startsWith("learning")) $("learning").textContent = "Learning: " + text.slice(9)
    } else if (line.startsWith("info")) {
        const info = parseInfo(line)
        if (info && state.search && state.search.version === state.version) {
            showThinking(info, state.search)
            if (info.nps) $("speed").textContent = (info.nps / 1e6).toFixed(2) + " million nodes per second"
        }
    }
}

function positionCommand() {
    const moves = state.game.history({verbose: true}).map((m) => m.lan)
    const start = state.startFen === DEFAULT_POSITION ? "position startpos" : "position fen " + state.startFen
    return moves.length ? start + " moves " + moves.join(" ") : start
}

function engineToMove() {
    return !state.analysing && !state.game.isGameOver() && state.game.turn() !== state.humanColor
}

// Starts the search the page needs now, or stops one that no longer fits.
function schedule() {
    if (!state.ready) return
    if (state.search) {
        if (state.search.version !== state.version && engine.canStop) engine.stop()
        return
    }
    let go = null, purpose = null
    if (state.analysing && !state.game.isGameOver()) {
        purpose = "analysis"
        go = engine.canStop ? "go infinite"
            : "go movetime " + ANALYSIS_STEPS_MS[Math.min(state.analysisStep, ANALYSIS_STEPS_MS.length - 1)]
    } else if (engineToMove()) {
        purpose = "move"
        go = "go movetime " + $("move-time").value
    }
    if (!go) return
    state.search = {purpose, version: state.version, fen: state.game.fen(), turn: state.game.turn()}
    clearThinking()
    // A game may open from the book; an analysis searches every position.
    engine.send("setoption name OwnBook value " + (purpose === "move"))
    if (purpose === "move") $("engine-status").textContent = state.engineName + " is thinking…"
    else $("engine-status").textContent = state.engineName + " is analysing…"
    engine.send(positionCommand())
    engine.send(go)
}

function onBestMove(coordinates) {
    const search = state.search
    state.search = null
    $("engine-status").textContent = state.engineName + " is ready"
    if (search && search.version === state.version) {
        if (search.purpose === "move") playEngineMove(coordinates)
        else state.analysisStep++
    }
    schedule()
}

function playEngineMove(coordinates) {
    if (!coordinates || coordinates === "0000") return
    let move = null
    try {
        move = state.game.move({from: coordinates.slice(0, 2), to: coordinates.slice(2, 4), promotion: coordinates[4]})
    } catch (error) {
        console.error("the engine's move " + coordinates + " is not legal here")
        return
    }
    if (move) boardChanged()
}

// ---- the board ----

board.enableMoveInput(onMoveInput)

function humanMayMove() {
    if (state.game.isGameOver()) return false
    return state.analysing || state.game.turn() === state.humanColor
}

function onMoveInput(event) {
    switch (event.type) {
    case INPUT_EVENT_TYPE.moveInputStarted:
        return humanMayMove() && state.game.moves({square: event.squareFrom}).length > 0
    case INPUT_EVENT_TYPE.validateMoveInput: {
        const legal = state.game.moves({square: event.squareFrom, verbose: true})
            .filter((m) => m.to === event.squareTo)
        if (legal.length === 0) return false
        if (legal[0].promotion) {
            board.showPromotionDialog(event.squareTo, state.game.turn() === "w" ? COLOR.white : COLOR.black, (result) => {
                if (result && result.type === PROMOTION_DIALOG_RESULT_TYPE.pieceSelected) {
                    humanMove(event.squareFrom, event.squareTo, result.piece.charAt(1))
                } else {
                    board.setPosition(state.game.fen(), true)
                }
            })
            return true
        }
        humanMove(event.squareFrom, event.squareTo)
        return true
    }
    case INPUT_EVENT_TYPE.moveInputFinished:
        // Castling, en passant and promotion change more than the dragged piece.
        if (event.legalMove) board.setPosition(state.game.fen(), true)
        return true
    }
    return true
}

function humanMove(from, to, promotion) {
    try {
        state.game.move({from, to, promotion})
    } catch (error) {
        board.setPosition(state.game.fen(), true)
        return
    }
    boardChanged()
}

// Every change of the game goes through here: redraw, then let the engine react.
function boardChanged() {
    state.version++
    state.analysisStep = 0
    if (state.analysing) clearThinking()   // lines of the old position would mislead
    board.setPosition(state.game.fen(), true)
    showGame()
    if (state.game.isGameOver() && !state.analysing && !state.gameSaved) {
        // The game is over: its learning is saved now.
        state.gameSaved = true
        if (state.ready) engine.send("ucinewgame")
    }
    schedule()
}

// ---- what the page shows ----

function showGame() {
    const history = state.game.history()
    const list = $("move-list")
    list.replaceChildren()
    const firstIsBlack = new Chess(state.startFen).turn() === "b"
    const moves = firstIsBlack ? ["…", ...history] : history
    for (let i = 0; i < moves.length; i += 2) {
        const item = document.createElement("li")
        item.textContent = moves[i] + (i + 1 < moves.length ? " " + moves[i + 1] : "")
        list.append(item)
    }
    if (document.activeElement !== $("fen")) $("fen").value = state.game.fen()
    $("pgn").value = gamePgn()
    $("game-status").textContent = gameStatus()
}

function gameResult() {
    const game = state.game
    if (game.isCheckmate()) return game.turn() === "w" ? "0-1" : "1-0"
    if (game.isDraw() || game.isStalemate()) return "1/2-1/2"
    return "*"
}

function gameStatus() {
    const game = state.game
    if (game.isCheckmate()) return "Checkmate: " + (game.turn() === "w" ? "Black" : "White") + " wins"
    if (game.isStalemate()) return "Draw by stalemate"
    if (game.isThreefoldRepetition()) return "Draw by repetition"
    if (game.isInsufficientMaterial()) return "Draw: insufficient material"
    if (game.isDraw()) return "Draw by the fifty-move rule"
    if (state.analysing) return "Analysis: " + (game.turn() === "w" ? "White" : "Black") + " to move"
    return (game.turn() === state.humanColor ? "Your move" : state.engineName + " to move") +
        (game.inCheck() ? " (check)" : "")
}

function gamePgn() {
    const game = state.game
    const human = "You", machine = state.engineName
    game.setHeader("Event", state.analysing ? "Analysis" : "Game against " + machine)
    game.setHeader("Date", new Date().toISOString().slice(0, 10).replaceAll("-", "."))
    game.setHeader("White", state.humanColor === "w" ? human : machine)
    game.setHeader("Black", state.humanColor === "b" ? human : machine)
    game.setHeader("Result", gameResult())
    return game.pgn()
}

function formatScore(info, turn) {
    const sign = turn === "w" ? 1 : -1   // shown from White's side
    if (info.scoreKind === "mate") return "#" + sign * info.score
    const pawns = (sign * info.score) / 100
    return (pawns > 0 ? "+" : "") + pawns.toFixed(2)
}

// The principal variation in standard notation, played out from the searched position.
function pvToSan(fen, pv) {
    const line = new Chess(fen)
    const san = []
    for (const coordinates of pv) {
        try {
            const move = line.move({from: coordinates.slice(0, 2), to: coordinates.slice(2, 4), promotion: coordinates[4]})
            san.push(move.san)
        } catch (error) {
            break
        }
    }
    return san.join(" ")
}

function showThinking(info, search) {
    const row = document.createElement("tr")
    for (const text of [String(info.depth), formatScore(info, search.turn),
        info.nodes !== undefined ? String(info.nodes) : "", pvToSan(search.fen, info.pv)]) {
        const cell = document.createElement("td")
        cell.textContent = text
        row.append(cell)
    }
    const body = $("thinking").tBodies[0]
    body.prepend(row)
    while (body.rows.length > THINKING_ROWS) body.deleteRow(body.rows.length - 1)
}

function clearThinking() {
    $("thinking").tBodies[0].replaceChildren()
}

// ---- the controls ----

function newGame(fen) {
    if (state.ready && (state.game.history().length > 0 || state.gameSaved)) engine.send("ucinewgame")
    state.game = new Chess(fen)
    state.startFen = fen
    state.gameSaved = false
    boardChanged()
}

$("new-game").addEventListener("click", () => newGame(DEFAULT_POSITION))

$("take-back").addEventListener("click", () => {
    const game = state.game
    if (game.history().length === 0) return
    const thinking = state.search && state.search.purpose === "move"
    game.undo()
    // In a game, go back to the person's turn: the engine's reply and the person's move.
    if (!state.analysing && !thinking) {
        while (game.history().length > 0 && game.turn() !== state.humanColor) game.undo()
    }
    state.gameSaved = false
    boardChanged()
})

$("flip").addEventListener("click", () => {
    board.setOrientation(board.getOrientation() === COLOR.white ? COLOR.black : COLOR.white, true)
})

$("side").addEventListener("change", (event) => {
    state.humanColor = event.target.value
    board.setOrientation(state.humanColor === "w" ? COLOR.white : COLOR.black, true)
    boardChanged()
})

$("analysis").addEventListener("change", (event) => {
    state.analysing = event.target.checked
    boardChanged()
})

$("set-fen").addEventListener("click", setFen)
$("fen").addEventListener("keydown", (event) => {
    if (event.key === "Enter") setFen()
})

function setFen() {
    const fen = $("fen").value.trim()
    try {
        new Chess(fen)
    } catch (error) {
        $("game-status").textContent = "Position refused: " + error.message
        return
    }
    $("fen").blur()
    newGame(fen)
}

$("copy-pgn").addEventListener("click", async () => {
    const text = $("pgn").value
    try {
        await navigator.clipboard.writeText(text)
    } catch (error) {
        // Without clipboard access the text is selected for the person to copy.
        $("pgn").select()
    }
})

showGame()

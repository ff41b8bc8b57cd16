// The rules of the game, standard chess and Chess960, on the rules library
// (kokopu): positions from FEN text with the checks a game's position must
// pass, move text read as a person types it, the end of a game by rule, and
// moves in the engine's notation. No DOM here.
import {Position} from "kokopu"

export const STANDARD_START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
export const VARIANTS = ["standard", "chess960"]

// The library's name of a variant.
function libraryVariant(variant) {
    return variant === "chess960" ? "chess960" : "regular"
}

// The start position of a Chess960 game by its number (0-959, 518 is the
// standard one), as FEN.
export function chess960Start(number) {
    const position = new Position("chess960", number)
    return position.fen({regularFENIfPossible: true})
}

export function randomChess960Number(random = Math.random) {
    return Math.floor(random() * 960)
}

// The number of a Chess960 start position (its back ranks), or -1.
let startNumbers = null   // placement -> number, made at the first question
export function chess960NumberOf(fen) {
    if (!startNumbers) {
        startNumbers = new Map()
        for (let n = 0; n < 960; n++) startNumbers.set(chess960Start(n).split(" ")[0], n)
    }
    const number = startNumbers.get(fen.split(/\s+/)[0])
    return number === undefined ? -1 : number
}

const HOME = {w: "1", b: "8"}
const PIECES = ["q", "r", "b", "n"]

// Counts the pieces of one colour in a FEN's placement.
function countPieces(placement, color) {
    const counts = {p: 0, n: 0, b: 0, r: 0, q: 0, k: 0}
    for (const char of placement) {
        const lower = char.toLowerCase()
        if (!(lower in counts)) continue
        const white = char !== lower
        if ((color === "w") === white) counts[lower]++
    }
    return counts
}

// The files of one rank of a FEN's placement: rank "1" or "8".
function rankSquares(placement, rank) {
    const rows = placement.split("/")
    const row = rows[8 - Number(rank)] || ""
    const squares = []
    for (const char of row) {
        if (/\d/.test(char)) for (let i = 0; i < Number(char); i++) squares.push("")
        else squares.push(char)
    }
    return squares
}

// A castling right needs its king on the home rank and its rook where the
// right names it; returns the problem or null. Standard chess: the king on
// e1 (e8) and the rook in the corner. Chess960: the king between the rook
// of its queen side and that of its king side, both on the home rank.
function castlingProblem(placement, castling, variant) {
    if (castling === "-") return null
    for (const flag of castling) {
        const white = flag === flag.toUpperCase()
        const color = white ? "w" : "b"
        const rank = rankSquares(placement, HOME[color])
        const king = white ? "K" : "k", rook = white ? "R" : "r"
        const kingFile = rank.indexOf(king)
        const side = white ? "White" : "Black"
        if (kingFile < 0) return `${side} may castle but its king is not on its first rank`
        const lower = flag.toLowerCase()
        let rookFile
        if (lower === "k" || lower === "q") {
            if (variant === "standard") {
                if (kingFile !== 4) return `${side} may castle but its king is not on e${HOME[color]}`
                rookFile = lower === "k" ? 7 : 0
            } else {
                // The outermost rook on that side of the king.
                const files = rank.map((piece, file) => piece === rook ? file : -1).filter((file) => file >= 0)
                const beyond = files.filter((file) => (lower === "k" ? file > kingFile : file < kingFile))
                rookFile = beyond.length ? (lower === "k" ? Math.max(...beyond) : Math.min(...beyond)) : -1
            }
        } else if (/[a-h]/.test(lower)) {
            if (variant === "standard") return `the castling right "${flag}" belongs to Chess960`
            rookFile = lower.charCodeAt(0) - 97
        } else {
            return `"${flag}" is not a castling right`
        }
        if (rookFile < 0 || rank[rookFile] !== rook) {
            return `${side} may castle but its rook is not on its square`
        }
    }
    return null
}

// What keeps a FEN from being a position of a game, or null. The library
// reads it and checks the kings, the pawns off the first and last ranks and
// the side not to move out of check; beyond that: at most 8 pawns and 16
// men a side, no more promoted pieces than missing pawns, castling rights
// only with their king and rook, an en passant square only behind a pawn
// that has just made its double step.
export function fenProblem(fen, variant = "standard") {
    const fields = fen.trim().split(/\s+/)
    if (fields.length < 4) return "a FEN has at least four fields"
    let position
    try {
        position = new Position(libraryVariant(variant), fields.slice(0, 4).join(" ") + " 0 1")
    } catch (error) {
        return "not a FEN position (" + (error.message || "unreadable") + ")"
    }
    if (!position.isLegal()) {
        const counts = {w: countPieces(fields[0], "w"), b: countPieces(fields[0], "b")}
        if (counts.w.k !== 1 || counts.b.k !== 1) return "each side needs exactly one king"
        if (/[pP]/.test(fields[0].split("/")[0] + fields[0].split("/")[7])) return "a pawn stands on the first or last rank"
        return "the side not to move is in check"
    }
    for (const color of ["w", "b"]) {
        const counts = countPieces(fields[0], color)
        const side = color === "w" ? "White" : "Black"
        if (counts.p > 8) return `${side} has ${counts.p} pawns`
        const men = Object.values(counts).reduce((a, b) => a + b, 0)
        if (men > 16) return `${side} has ${men} men`
        const start = {q: 1, r: 2, b: 2, n: 2}
        const promoted = PIECES.reduce((sum, piece) => sum + Math.max(0, counts[piece] - start[piece]), 0)
        if (promoted > 8 - counts.p) return `${side} has more promoted pieces than missing pawns`
    }
    const castling = castlingProblem(fields[0], fields[2], variant)
    if (castling) return castling
    if (fields[3] !== "-" && position.effectiveEnPassant() === "-" && !enPassantStands(fields)) {
        return "no pawn has just made the double step the en passant square names"
    }
    if (fields.length >= 6 && !(/^\d+$/.test(fields[4]) && /^\d+$/.test(fields[5]) && Number(fields[5]) >= 1)) {
        return "the move counters are not numbers"
    }
    return null
}

// An en passant square behind a pawn of the side that has just moved, with
// both squares it crossed empty (it may still be that no capture is there).
function enPassantStands(fields) {
    const square = fields[3]
    if (!/^[a-h][36]$/.test(square)) return false
    const white = fields[1] === "w"   // then Black has just moved
    if (square[1] !== (white ? "6" : "3")) return false
    const file = square.charCodeAt(0) - 97
    const piece = (rank) => rankSquares(fields[0], rank)[file]
    const pawnRank = white ? "5" : "4", fromRank = white ? "7" : "2"
    return piece(pawnRank) === (white ? "p" : "P") && !piece(square[1]) && !piece(fromRank)
}

// A position the page can play from, given that fenProblem passed it; the
// counters are kept apart (the library's positions have none).
export function positionOf(fen, variant = "standard") {
    const fields = fen.trim().split(/\s+/)
    const position = new Position(libraryVariant(variant), fields.slice(0, 4).join(" ") + " 0 1")
    return {position, halfmove: Number(fields[4] || 0), fullmove: Number(fields[5] || 1)}
}

// The FEN of a position with its counters; Chess960 castling rights as KQkq
// where that names the rooks unambiguously, else by the rooks' files.
export function fenOf(position, halfmove = 0, fullmove = 1) {
    return position.fen({fiftyMoveClock: halfmove, fullMoveNumber: fullmove, regularFENIfPossible: true})
}

// The first four fields: what makes two positions the same for repetition.
export function positionKey(fen) {
    return fen.split(/\s+/).slice(0, 4).join(" ")
}

// Reads a move as a person types it or the engine writes it: SAN (also with
// small slips, and a lower-case piece letter where that reads as no pawn
// move: "nf3", "qxd5", but "b" stays a pawn's file unless no pawn move
// fits), castling with zeros or O's, or coordinates ("e2e4", "e7e8q"; a
// castling as the king to its target square or onto its own rook).
// Returns the library's move or null.
export function readMove(position, text) {
    text = text.trim().replace(/[!?]+$/, "")
    if (!text) return null
    if (/^[a-h][1-8][a-h][1-8][qrbn]?$/i.test(text)) {
        const move = coordinateMove(position, text.toLowerCase())
        if (move) return move
    }
    const castle = text.replace(/0/g, "O").replace(/o/g, "O")
    const tries = [text]
    if (/^O-O(-O)?[+#]?$/.test(castle)) tries.unshift(castle)
    if (/^[nrqk]/.test(text)) tries.push(text[0].toUpperCase() + text.slice(1))
    else if (/^b/.test(text)) tries.push("B" + text.slice(1))
    for (const attempt of tries) {
        try {
            return position.notation(attempt, false)
        } catch (error) {
            // the next reading
        }
    }
    return null
}

// A move from its squares: the king's castling may be given as the king to
// its target square (g1/c1) or onto the rook it castles with, in either variant.
export function coordinateMove(position, text) {
    const from = text.slice(0, 2), to = text.slice(2, 4), promotion = text[4]
    const legal = position.isMoveLegal(from, to)
    if (legal) {
        if (legal.status === "promotion") return legal(promotion || "q")
        return promotion ? null : legal()
    }
    // The king onto its target square in Chess960 (in standard chess the library takes it as it is).
    const castling = position.moves().find((move) => move.isCastling() && move.from() === from &&
        (move.to() === to || kingTarget(move) === to || move.rookFrom() === to))
    return castling || null
}

// Where a castling king ends: g or c file on its own rank.
export function kingTarget(move) {
    if (!move.isCastling()) return move.to()
    const rank = move.from()[1]
    return (move.rookFrom() > move.from() ? "g" : "c") + rank
}

// The move in UCI text; in Chess960 a castling is the king taking its own rook.
export function uciOf(position, move) {
    return position.uci(move, position.variant() === "chess960")
}

// A line of the engine (UCI moves) in SAN from a position, up to its first
// move that is not legal there.
export function sanLine(position, pv) {
    const line = new Position(position)
    const san = []
    for (const text of pv) {
        let move = null
        try {
            move = line.uci(text, false)
        } catch (error) {
            break
        }
        san.push(line.notation(move))
        line.play(move)
    }
    return san
}

// The end of a game in the last of its positions by rule: keys are the
// positionKey of every position of the game so far (the last one the
// current), halfmove the current fifty-move count. Returns {result, reason}
// or null.
export function ruleEnding(position, keys, halfmove) {
    const turn = position.turn()
    if (position.isCheckmate()) {
        return {result: turn === "w" ? "0-1" : "1-0", reason: "Checkmate: " + (turn === "w" ? "Black" : "White") + " wins"}
    }
    if (position.isStalemate()) return {result: "1/2-1/2", reason: "Draw by stalemate"}
    if (position.isDead()) return {result: "1/2-1/2", reason: "Draw: insufficient material"}
    const last = keys[keys.length - 1]
    if (keys.filter((key) => key === last).length >= 3) return {result: "1/2-1/2", reason: "Draw by repetition"}
    if (halfmove >= 100) return {result: "1/2-1/2", reason: "Draw by the fifty-move rule"}
    return null
}

// Whether a side has anything to mate with (for a fall of the other's flag).
export function hasMatingMaterial(position, color) {
    let pieces = 0
    for (const file of "abcdefgh") {
        for (const rank of "12345678") {
            const piece = position.square(file + rank)
            if (piece !== "-" && piece[0] === color && piece[1] !== "k") pieces++
        }
    }
    return pieces > 0
}

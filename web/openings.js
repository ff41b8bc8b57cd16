// Opening names by position. The table (openings.json) is generated at build
// time from an ECO classification (web/tools/openings.mjs) as a tree of moves
// with a name at most nodes; here the tree is played out once to file each
// name under the position it ends in. Positions are compared by placement,
// side to move and castling rights only, so a game that reaches a named
// position by another order of moves (a transposition) finds its name.

// A square (0 = a8 ... 63 = h1, in FEN order) as one character of the tree.
export const SQUARES = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
const PIECES = " PNBRQKpnbrqk"
const START = "rnbqkbnrpppppppp" + " ".repeat(32) + "PPPPPPPPRNBQKBNR"
const RIGHTS = {K: 1, Q: 2, k: 4, q: 8}
// Castling rights lost by a move from or to a square.
const RIGHTS_LOST = new Uint8Array(64)
Object.assign(RIGHTS_LOST, {0: 8, 4: 12, 7: 4, 56: 2, 60: 3, 63: 1})

// "placement side castling" of a FEN.
export function positionKey(fen) {
    return fen.trim().split(/\s+/).slice(0, 3).join(" ")
}

// Positions are filed by a 53-bit hash of that key, kept up to date move by
// move while the tree is played out (a key string for each of its 10,000
// nodes takes a phone's main thread for too long). Two positions of a game
// share a hash with one of the table's about once in 10^12 lookups.
// Each piece on each square, black to move and each set of castling rights
// has two 32-bit halves (low, high) from a fixed pseudo-random sequence.
const ZOBRIST = (() => {
    const values = new Uint32Array(2 * (13 * 64 + 1 + 16))
    let seed = 0x9e3779b9
    for (let i = 0; i < values.length; i++) {
        seed ^= seed << 13; seed ^= seed >>> 17; seed ^= seed << 5   // xorshift32
        values[i] = seed >>> 0
    }
    return values
})()
const SIDE = 13 * 64, CASTLING = SIDE + 1

function hashOf(low, high) {
    return (high & 0x1fffff) * 0x100000000 + (low >>> 0)
}

// The hash of a FEN's placement, side to move and castling rights.
export function fenHash(fen) {
    const [placement, side, castling = "-"] = fen.trim().split(/\s+/)
    let low = 0, high = 0, square = 0
    for (const c of placement) {
        if (c === "/") continue
        if (c >= "1" && c <= "8") { square += Number(c); continue }
        const at = 2 * (PIECES.indexOf(c) * 64 + square++)
        low ^= ZOBRIST[at]; high ^= ZOBRIST[at + 1]
    }
    if (side === "b") { low ^= ZOBRIST[2 * SIDE]; high ^= ZOBRIST[2 * SIDE + 1] }
    let rights = 0
    for (const c of castling) rights |= RIGHTS[c] || 0
    low ^= ZOBRIST[2 * (CASTLING + rights)]; high ^= ZOBRIST[2 * (CASTLING + rights) + 1]
    return hashOf(low, high)
}

// The tree's moves are played on one board and taken back (its moves are
// legal by construction: the generator played them): castling moves the rook
// too, a pawn that moves aslant to an empty square takes en passant.
function board() {
    const position = {squares: new Uint8Array(64), rights: 15, black: false, low: 0, high: 0}
    for (let square = 0; square < 64; square++) position.squares[square] = PIECES.indexOf(START[square])
    const toggle = (index) => { position.low ^= ZOBRIST[2 * index]; position.high ^= ZOBRIST[2 * index + 1] }
    const put = (square, piece) => {
        if (position.squares[square]) toggle(position.squares[square] * 64 + square)
        position.squares[square] = piece
        if (piece) toggle(piece * 64 + square)
    }
    for (let square = 0; square < 64; square++) if (position.squares[square]) toggle(position.squares[square] * 64 + square)
    toggle(CASTLING + 15)
    position.play = (from, to) => {
        const squares = position.squares, piece = squares[from]
        const undo = {from, to, piece, captured: squares[to], rights: position.rights, extra: null}
        const kind = PIECES[piece].toLowerCase()
        if (kind === "p" && (from & 7) !== (to & 7) && !squares[to]) {
            const taken = (from & ~7) | (to & 7)
            undo.extra = [taken, squares[taken], -1, 0]
            put(taken, 0)
        }
        if (kind === "k" && Math.abs((from & 7) - (to & 7)) === 2) {
            const [rookFrom, rookTo] = to > from ? [from + 3, from + 1] : [from - 4, from - 1]
            undo.extra = [rookFrom, squares[rookFrom], rookTo, 0]
            put(rookTo, squares[rookFrom])
            put(rookFrom, 0)
        }
        put(to, piece)
        put(from, 0)
        toggle(CASTLING + position.rights)
        position.rights &= ~(RIGHTS_LOST[from] | RIGHTS_LOST[to])
        toggle(CASTLING + position.rights)
        toggle(SIDE)
        position.black = !position.black
        return undo
    }
    position.takeBack = (undo) => {
        toggle(SIDE)
        position.black = !position.black
        toggle(CASTLING + position.rights)
        position.rights = undo.rights
        toggle(CASTLING + position.rights)
        put(undo.from, undo.piece)
        put(undo.to, undo.captured)
        if (undo.extra) {
            const [square, piece, other, otherPiece] = undo.extra
            if (other >= 0) put(other, otherPiece)
            put(square, piece)
        }
    }
    position.hash = () => hashOf(position.low, position.high)
    return position
}

// Fills `table` (position hash -> [eco, name]) from the generator's output,
// a step at a time: it yields after every STEP names or nodes, so that the
// page can decode between its other work without a long task.
const STEP = 800
function* decodeSteps(data, table) {
    const names = []
    let eco = "", name = ""
    for (const line of data.names.split("\n")) {
        const [code, shared, rest] = line.split("\t")
        eco = code || eco
        name = name.slice(0, Number(shared)) + rest
        if (names.push([eco, name]) % STEP === 0) yield
    }
    const position = board()
    let next = 0
    if (data.root) table.set(position.hash(), names[next++])
    const played = [null]   // the move played at each depth of the tree, to take back before its next sibling
    let depth = 0
    const tree = data.tree
    for (let i = 0, nodes = 0; i < tree.length;) {
        const c = tree[i]
        if (c === "(") {
            played[++depth] = null
            i++
            continue
        }
        if (c === ")") {
            if (played[depth]) position.takeBack(played[depth])
            depth--
            i++
            continue
        }
        if (played[depth]) position.takeBack(played[depth])
        played[depth] = position.play(SQUARES.indexOf(c), SQUARES.indexOf(tree[i + 1]))
        i += 2
        if (tree[i] === "-") i++
        else table.set(position.hash(), names[next++])
        if (++nodes % STEP === 0) yield
    }
}

// Map: position hash -> [eco, name], from the generator's output, at once.
export function decodeOpenings(data) {
    const table = new Map()
    for (const _ of decodeSteps(data, table));   // eslint-disable-line no-unused-vars
    return table
}

let table = null
let loading = null

// Takes the table from the generator's output (the parsed JSON).
export function useOpenings(data) {
    table = decodeOpenings(data)
    return table.size
}

// Fetches the table once and decodes it in steps between the page's other
// tasks; lookups answer null until it is in.
export function loadOpenings(url = "openings.json") {
    loading ||= fetch(url).then((answer) => {
        if (!answer.ok) throw new Error(`${url}: ${answer.status}`)
        return answer.json()
    }).then(async (data) => {
        const filling = new Map()
        for (const _ of decodeSteps(data, filling)) await new Promise((done) => setTimeout(done, 0))   // eslint-disable-line no-unused-vars
        table = filling
        return table.size
    })
    return loading
}

// {eco, name} of the entry that ends in this position, or null.
export function openingOf(fen) {
    const entry = table && table.get(fenHash(fen))
    return entry ? {eco: entry[0], name: entry[1]} : null
}

// "ECO Name" of the last position of `fens` (from the start to the position
// shown) that the table names, or "".
export function openingName(fens) {
    for (let i = fens.length - 1; i >= 0; i--) {
        const found = openingOf(fens[i])
        if (found) return found.eco + " " + found.name
    }
    return ""
}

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

// Positions are filed by a 64-bit hash of that key (two 32-bit halves), kept
// up to date move by move while the tree is played out on one board, into a
// table of typed arrays: the 10,000 nodes cost no key string and no object
// each, which a phone's main thread would feel. Two positions share a hash
// about once in 10^15 lookups. Each piece on each square, black to move and
// each set of castling rights has its two halves from a fixed xorshift sequence.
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

// [low, high] of a FEN's placement, side to move and castling rights.
function fenHalves(fen) {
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
    return [low >>> 0, high >>> 0]
}

// The names, front-coded one a line ("ECO\tshared\trest"; an empty ECO is the
// previous line's), decoded only when a lookup finds one: from the nearest
// line above that shares nothing (and the nearest that names its ECO code).
class Names {
    constructor(text) {
        this.text = text
        let lines = 1
        for (let at = text.indexOf("\n"); at >= 0; at = text.indexOf("\n", at + 1)) lines++
        this.starts = new Uint32Array(lines)   // each line's first character, filled by lineSteps()
    }
    get size() { return this.starts.length }
    * lineSteps() {
        let line = 1
        for (let at = this.text.indexOf("\n"); at >= 0; at = this.text.indexOf("\n", at + 1)) {
            this.starts[line++] = at + 1
            if (line % (4 * STEP) === 0) yield
        }
    }
    fields(i) {
        const start = this.starts[i], end = i + 1 < this.starts.length ? this.starts[i + 1] - 1 : this.text.length
        const first = this.text.indexOf("\t", start), second = this.text.indexOf("\t", first + 1)
        return [this.text.slice(start, first), Number(this.text.slice(first + 1, second)), this.text.slice(second + 1, end)]
    }
    entry(i) {
        let from = i
        while (from > 0 && this.fields(from)[1] !== 0) from--
        let name = ""
        for (let k = from; k <= i; k++) {
            const [, shared, rest] = this.fields(k)
            name = name.slice(0, shared) + rest
        }
        let eco = ""
        for (let k = i; k >= 0 && !eco; k--) eco = this.fields(k)[0]
        return [eco, name]
    }
}

// Open addressing over typed arrays, sized to stay under a third full.
class OpeningTable {
    constructor(names) {
        this.names = names
        let capacity = 1024
        while (capacity < 3 * names.size) capacity *= 2
        this.mask = capacity - 1
        this.low = new Uint32Array(capacity)
        this.high = new Uint32Array(capacity)
        this.index = new Int32Array(capacity).fill(-1)
        this.size = 0
    }
    slot(low, high) {
        let slot = (low ^ (high >>> 7)) & this.mask
        while (this.index[slot] >= 0 && (this.low[slot] !== low || this.high[slot] !== high)) slot = (slot + 1) & this.mask
        return slot
    }
    put(low, high, index) {
        const slot = this.slot(low >>> 0, high >>> 0)
        if (this.index[slot] < 0) this.size++
        this.low[slot] = low >>> 0
        this.high[slot] = high >>> 0
        this.index[slot] = index
    }
    // [eco, name] of the position of a FEN, or undefined.
    get(fen) {
        const [low, high] = fenHalves(fen)
        const index = this.index[this.slot(low, high)]
        return index >= 0 ? this.names.entry(index) : undefined
    }
}

// The tree's moves are played on one board and taken back (its moves are
// legal by construction: the generator played them): castling moves the rook
// too, a pawn that moves aslant to an empty square takes en passant. The
// board keeps its hash halves up to date and, for each depth, what a take
// back needs, in typed arrays.
const MAX_DEPTH = 64
function board() {
    const squares = new Uint8Array(64)
    const undo = new Int32Array(MAX_DEPTH * 6)   // from, to, piece, captured, rights, side square + 64 * its piece
    const position = {rights: 15, low: 0, high: 0}
    const toggle = (index) => { position.low ^= ZOBRIST[2 * index]; position.high ^= ZOBRIST[2 * index + 1] }
    const put = (square, piece) => {
        if (squares[square]) toggle(squares[square] * 64 + square)
        squares[square] = piece
        if (piece) toggle(piece * 64 + square)
    }
    for (let square = 0; square < 64; square++) put(square, PIECES.indexOf(START[square]))
    toggle(CASTLING + 15)
    position.play = (depth, from, to) => {
        const piece = squares[from], at = depth * 6
        undo[at] = from; undo[at + 1] = to; undo[at + 2] = piece; undo[at + 3] = squares[to]
        undo[at + 4] = position.rights; undo[at + 5] = -1
        const kind = piece > 6 ? piece - 6 : piece   // 1 pawn ... 6 king
        if (kind === 1 && (from & 7) !== (to & 7) && !squares[to]) {
            const taken = (from & ~7) | (to & 7)
            undo[at + 5] = taken + 64 * squares[taken]
            put(taken, 0)
        }
        if (kind === 6 && Math.abs((from & 7) - (to & 7)) === 2) {
            const [rookFrom, rookTo] = to > from ? [from + 3, from + 1] : [from - 4, from - 1]
            undo[at + 5] = rookFrom + 64 * squares[rookFrom]
            put(rookTo, squares[rookFrom])
            put(rookFrom, 0)
        }
        put(to, piece)
        put(from, 0)
        toggle(CASTLING + position.rights)
        position.rights &= ~(RIGHTS_LOST[from] | RIGHTS_LOST[to])
        toggle(CASTLING + position.rights)
        toggle(SIDE)
    }
    position.takeBack = (depth) => {
        const at = depth * 6
        toggle(SIDE)
        toggle(CASTLING + position.rights)
        position.rights = undo[at + 4]
        toggle(CASTLING + position.rights)
        const from = undo[at], to = undo[at + 1], piece = undo[at + 2]
        put(from, piece)
        put(to, undo[at + 3])
        if (undo[at + 5] >= 0) {
            const square = undo[at + 5] % 64
            if ((piece === 6 || piece === 12) && Math.abs((from & 7) - (to & 7)) === 2) {
                put(to > from ? from + 1 : from - 1, 0)   // the castled rook leaves its new square
            }
            put(square, undo[at + 5] >> 6)
        }
    }
    return position
}

// Fills `table` from the tree, a step at a time: it yields after every STEP
// nodes (a few milliseconds, on a slow phone too), so that the page can
// decode between its other work.
const STEP = 500
function* decodeSteps(data, table) {
    yield* table.names.lineSteps()
    const position = board()
    let next = 0
    if (data.root) table.put(position.low, position.high, next++)
    const played = new Uint8Array(MAX_DEPTH)   // whether a move is on the board at each depth of the tree
    let depth = 0
    const tree = data.tree
    for (let i = 0, nodes = 0; i < tree.length;) {
        const c = tree[i]
        if (c === "(") {
            played[++depth] = 0
            i++
            continue
        }
        if (c === ")") {
            if (played[depth]) position.takeBack(depth)
            depth--
            i++
            continue
        }
        if (played[depth]) position.takeBack(depth)
        position.play(depth, SQUARES.indexOf(c), SQUARES.indexOf(tree[i + 1]))
        played[depth] = 1
        i += 2
        if (tree[i] === "-") i++
        else table.put(position.low, position.high, next++)
        if (++nodes % STEP === 0) yield
    }
}

// The table (get(fen) -> [eco, name]) from the generator's output, at once.
export function decodeOpenings(data) {
    const table = new OpeningTable(new Names(data.names))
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
        const filling = new OpeningTable(new Names(data.names))
        for (const _ of decodeSteps(data, filling)) await new Promise((done) => setTimeout(done, 0))   // eslint-disable-line no-unused-vars
        table = filling
        return table.size
    })
    return loading
}

// {eco, name} of the entry that ends in this position, or null.
export function openingOf(fen) {
    const entry = table && table.get(fen)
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

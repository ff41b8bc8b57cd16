// Opening names by position. The table (openings.json) is generated at build
// time from an ECO classification (web/tools/openings.mjs) as a tree of moves
// with a name at most nodes; here the tree is played out once to file each
// name under the position it ends in. Positions are compared by placement,
// side to move and castling rights only, so a game that reaches a named
// position by another order of moves (a transposition) finds its name.

// A square (0 = a8 ... 63 = h1, in FEN order) as one character of the tree.
export const SQUARES = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
const START = "rnbqkbnrpppppppp" + " ".repeat(32) + "PPPPPPPPRNBQKBNR"
// Castling rights lost by a move from or to a square.
const RIGHTS_LOST = {0: "q", 4: "kq", 7: "k", 56: "Q", 60: "KQ", 63: "K"}

// "placement side castling" of a FEN.
export function positionKey(fen) {
    return fen.trim().split(/\s+/).slice(0, 3).join(" ")
}

function placement(squares) {
    const rows = []
    for (let row = 0; row < 8; row++) {
        let text = "", empty = 0
        for (const piece of squares.slice(row * 8, row * 8 + 8)) {
            if (piece === " ") { empty++; continue }
            if (empty) text += empty
            text += piece
            empty = 0
        }
        rows.push(empty ? text + empty : text)
    }
    return rows.join("/")
}

// A move of the tree on a position {squares, white, rights}, legal by
// construction (the generator played it): castling moves the rook too, a pawn
// that moves aslant to an empty square takes en passant.
function play(position, from, to) {
    const squares = position.squares.slice()
    const piece = squares[from]
    if (piece.toLowerCase() === "p" && (from & 7) !== (to & 7) && squares[to] === " ") {
        squares[(from & ~7) | (to & 7)] = " "
    }
    if (piece.toLowerCase() === "k" && Math.abs((from & 7) - (to & 7)) === 2) {
        const [rookFrom, rookTo] = to > from ? [from + 3, from + 1] : [from - 4, from - 1]
        squares[rookTo] = squares[rookFrom]
        squares[rookFrom] = " "
    }
    squares[to] = piece
    squares[from] = " "
    let rights = position.rights
    for (const lost of (RIGHTS_LOST[from] || "") + (RIGHTS_LOST[to] || "")) rights = rights.replace(lost, "")
    return {squares, white: !position.white, rights}
}

const keyOf = (position) => `${placement(position.squares)} ${position.white ? "w" : "b"} ${position.rights || "-"}`

// Map: position key -> [eco, name], from the generator's output.
export function decodeOpenings(data) {
    const names = []
    let eco = "", name = ""
    for (const line of data.names.split("\n")) {
        const [code, shared, rest] = line.split("\t")
        eco = code || eco
        name = name.slice(0, Number(shared)) + rest
        names.push([eco, name])
    }
    const table = new Map()
    let next = 0
    const start = {squares: [...START], white: true, rights: "KQkq"}
    if (data.root) table.set(keyOf(start), names[next++])
    const stack = [start]
    let position = start, tree = data.tree
    for (let i = 0; i < tree.length;) {
        const c = tree[i]
        if (c === "(") { stack.push(position); i++; continue }
        if (c === ")") { stack.pop(); i++; continue }
        position = play(stack[stack.length - 1], SQUARES.indexOf(c), SQUARES.indexOf(tree[i + 1]))
        i += 2
        if (tree[i] === "-") i++
        else table.set(keyOf(position), names[next++])
    }
    return table
}

let table = null
let loading = null

// Takes the table from the generator's output (the parsed JSON).
export function useOpenings(data) {
    table = decodeOpenings(data)
    return table.size
}

// Fetches the table once; lookups answer null until it is in.
export function loadOpenings(url = "openings.json") {
    loading ||= fetch(url).then((answer) => {
        if (!answer.ok) throw new Error(`${url}: ${answer.status}`)
        return answer.json()
    }).then(useOpenings)
    return loading
}

// {eco, name} of the entry that ends in this position, or null.
export function openingOf(fen) {
    const entry = table && table.get(positionKey(fen))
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

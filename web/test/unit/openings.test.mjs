// The opening names: the generator's reading of the classification file, the
// page's decoding of what it writes (every name at the position chess.js
// reaches, castling and en passant included), and names found by
// transposition in the real classification when the system has it.
// Run: node --test test/unit/openings.test.mjs
import {test} from "node:test"
import assert from "node:assert/strict"
import {existsSync, readFileSync} from "node:fs"
import {Chess} from "chess.js"
import {buildTree, encodeTree, parseEco} from "../../tools/openings.mjs"
import {decodeOpenings, openingName, openingOf, positionKey, useOpenings} from "../../openings.js"

const SCID_ECO = "/usr/share/scid/data/scid.eco"

const FIXTURE = `# a comment "A00 "Not an entry" 1.e4 *"
A00a "Start position"  *
C20 "King's Pawn"  1.e4 *
C20 "King's walk"  1.e4 e5 2.Ke2 *
C41 "Petrov"  1.e4 e5 2.Nf3 Nf6 *
A05 "Same position by other moves"  1.Nf3 Nf6 2.e4 e5 *
C50 "Italian, castled"  1.e4 e5 2.Nf3 Nc6 3.Bc4 Bc5
  4.O-O Nf6 *
D00 "Long castling"  1.d4 d5 2.Nc3 Nc6 3.Bf4 Bf5 4.Qd2 Qd7 5.O-O-O O-O-O *
B00 "En passant"  1.e4 a6 2.e5 d5 3.exd6 *
A01 "Rook taken in its corner"  1.b3 g6 2.Bb2 Bg7 3.Bxg7 Nf6 4.Bxh8 *
C20 "Illegal"  1.e4 e4 *
`

function fens(line) {
    const game = new Chess()
    const out = [game.fen()]
    for (const san of line.split(" ").filter(Boolean)) {
        game.move(san)
        out.push(game.fen())
    }
    return out
}

function namedNodes(node, out = []) {
    if (node.entry) out.push(node)
    for (const child of node.children.values()) namedNodes(child, out)
    return out
}

test("the file's entries: codes, names, lines over several lines, comments left out", () => {
    const entries = parseEco(FIXTURE)
    assert.equal(entries.length, 10)
    assert.deepEqual(entries[0], ["A00a", "Start position", []])
    assert.deepEqual(entries[5], ["C50", "Italian, castled", ["e4", "e5", "Nf3", "Nc6", "Bc4", "Bc5", "O-O", "Nf6"]])
})

test("an illegal line and a second name of a position are left out, with a reason", () => {
    const {refused} = buildTree(parseEco(FIXTURE))
    assert.equal(refused.length, 2)
    assert.match(refused[0], /^A05 Same position by other moves: its position is named already/)
    assert.match(refused[1], /^C20 Illegal: /)
})

test("the decoded table names each position chess.js reaches, castling and en passant included", () => {
    const {root} = buildTree(parseEco(FIXTURE))
    const table = decodeOpenings(encodeTree(root))
    const nodes = namedNodes(root)
    assert.equal(table.size, nodes.length)
    for (const node of nodes) assert.deepEqual(table.get(node.fen), node.entry, node.entry[1])
    useOpenings(encodeTree(root))
    const cases = [
        ["", "A00a Start position"],
        ["e4 e5 Ke2", "C20 King's walk"],            // the king's move takes both rights
        ["Nf3 Nf6 e4 e5", "C41 Petrov"],              // by transposition
        ["e4 e5 Nf3 Nc6 Bc4 Bc5 O-O Nf6", "C50 Italian, castled"],
        ["d4 d5 Nc3 Nc6 Bf4 Bf5 Qd2 Qd7 O-O-O O-O-O", "D00 Long castling"],
        ["e4 a6 e5 d5 exd6", "B00 En passant"],
        ["b3 g6 Bb2 Bg7 Bxg7 Nf6 Bxh8", "A01 Rook taken in its corner"],
        ["e4 e5 Nf3 Nc6", "C20 King's Pawn"],        // the last named position before it
    ]
    for (const [line, name] of cases) assert.equal(openingName(fens(line)), name, line)
    assert.equal(openingOf(fens("e4 e5 Nf3 Nc6").at(-1)), null)
})

test("the position key leaves out en passant and the move counters", () => {
    assert.equal(positionKey("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"),
        "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq")
})

// Each pair reaches one position by two orders of moves; the second order
// must find the name of the first, which is a name of the expected opening.
const TRANSPOSITIONS = [
    ["d4 d5 c4 e6 Nc3", "c4 e6 Nc3 d5 d4", /^D3\d.* QGD/],
    ["d4 Nf6 c4 e6 Nf3 d5", "Nf3 d5 d4 Nf6 c4 e6", /QGD/],
    ["d4 d5 c4 c6", "c4 c6 d4 d5", /Slav/],
    ["d4 Nf6 c4 g6 Nc3 Bg7 e4 d6 Nf3 O-O", "Nf3 Nf6 c4 g6 Nc3 Bg7 d4 O-O e4 d6", /King's Indian/],
    ["e4 c5 Nf3 d6 d4 cxd4 Nxd4 Nf6 Nc3 a6", "Nf3 c5 e4 d6 d4 cxd4 Nxd4 Nf6 Nc3 a6", /Najdorf/],
    ["e4 e5 Nf3 Nc6 Bb5", "Nf3 Nc6 e4 e5 Bb5", /Ruy Lopez/],
    ["e4 e6 d4 d5", "d4 e6 e4 d5", /French/],
    ["e4 c6 d4 d5", "d4 c6 e4 d5", /Caro-Kann/],
    ["d4 Nf6 c4 e6 Nc3 Bb4", "c4 e6 Nc3 Nf6 d4 Bb4", /Nimzo-Indian/],
    ["d4 Nf6 c4 g6 Nc3 d5", "c4 Nf6 Nc3 d5 d4 g6", /Gruenfeld/],
    ["d4 Nf6 c4 e6 Nf3 b6", "Nf3 Nf6 c4 b6 d4 e6", /Queen's Indian/],
    ["e4 e5 Nf3 Nc6 Bc4 Bc5", "e4 e5 Bc4 Bc5 Nf3 Nc6", /Giuoco Piano/],
    ["e4 e5 Nf3 Nc6 d4 exd4 Nxd4", "Nf3 Nc6 e4 e5 d4 exd4 Nxd4", /Scotch/],
    ["e4 c5 Nc3 Nc6 g3", "Nc3 c5 e4 Nc6 g3", /Sicilian: Closed/],
    ["d4 f5 c4 Nf6 g3", "c4 f5 d4 Nf6 g3", /Dutch/],
    ["d4 d5 c4 dxc4", "c4 d5 d4 dxc4", /Queen's Gambit Accepted/],
    ["e4 d6 d4 Nf6 Nc3 g6", "d4 d6 e4 Nf6 Nc3 g6", /Pirc/],
    ["d4 Nf6 c4 c5 d5 e6 Nc3 exd5 cxd5 d6", "d4 c5 d5 e6 c4 Nf6 Nc3 exd5 cxd5 d6", /Benoni/],
    ["e4 e5 Nf3 Nf6", "Nf3 Nf6 e4 e5", /Petroff/],
    ["e4 e5 Nc3 Nf6", "Nc3 Nf6 e4 e5", /Vienna/],
    ["d4 Nf6 c4 e6 g3 d5 Bg2", "c4 e6 g3 d5 Bg2 Nf6 d4", /Catalan/],
    ["e4 c5 Nf3 e6 d4 cxd4 Nxd4 a6", "Nf3 c5 e4 e6 d4 cxd4 Nxd4 a6", /Kan/],
    ["d4 d5 c4 c6 Nf3 Nf6 Nc3 e6", "c4 e6 Nc3 d5 d4 c6 Nf3 Nf6", /Semi-Slav/],
    ["c4 e5 Nc3 Nf6 Nf3 Nc6", "Nf3 Nc6 c4 e5 Nc3 Nf6", /English: Four Knights/],
]

test("positions reached by transposition in the classification have their names",
    {skip: !existsSync(SCID_ECO) && "scid-data is not installed"}, () => {
        const entries = parseEco(readFileSync(SCID_ECO, "latin1"))
        const {root, refused} = buildTree(entries)
        assert.equal(refused.length, 0, refused.join("\n"))
        assert.ok(entries.length > 10000, `${entries.length} entries`)
        const table = decodeOpenings(encodeTree(root))
        for (const node of namedNodes(root)) assert.deepEqual(table.get(node.fen), node.entry)
        useOpenings(encodeTree(root))
        for (const [main, other, expected] of TRANSPOSITIONS) {
            const mainFens = fens(main), otherFens = fens(other)
            assert.equal(positionKey(otherFens.at(-1)), positionKey(mainFens.at(-1)), `${other} is not ${main}`)
            const name = openingName(otherFens)
            assert.match(name, expected, other)
            assert.equal(name, openingName(mainFens), other)
        }
    })

// The move tree: variations instead of lost moves, promotion, deletion, PGN both ways.
import {test} from "node:test"
import assert from "node:assert/strict"
import {MoveTree, readPgn} from "../../src/tree.js"
import {readMove, chess960Start} from "../../src/rules.js"

function play(tree, moves, options) {
    for (const text of moves) tree.play(readMove(tree.position(), text), options)
}

test("a move off the line starts a variation in analysis and becomes the line in a game", () => {
    const tree = new MoveTree()
    play(tree, ["e4", "e5", "Nf3", "Nc6"])
    tree.back()
    tree.back()
    play(tree, ["Bc4", "Nf6"])
    assert.deepEqual(tree.mainLine().map((n) => n.notation()), ["e4", "e5", "Nf3", "Nc6"])
    assert.equal(tree.onMainLine(), false)
    assert.match(tree.pgn(), /2\. Nf3 \(2\. Bc4 Nf6\) 2\.\.\. Nc6/)
    tree.promote()
    assert.deepEqual(tree.mainLine().map((n) => n.notation()), ["e4", "e5", "Bc4", "Nf6"])
    assert.equal(tree.current.notation(), "Nf6")
    // In a game the new move is the line; the old one is kept as a variation.
    tree.goTo(tree.mainLine()[1])
    play(tree, ["Nc3"], {asMainLine: true})
    assert.deepEqual(tree.mainLine().map((n) => n.notation()), ["e4", "e5", "Nc3"])
    assert.equal(tree.mainLine()[2].variations().length, 2)
    // A move the tree has is stepped on, not added again.
    tree.goTo(tree.mainLine()[1])
    play(tree, ["Nc3"], {asMainLine: true})
    assert.equal(tree.mainLine()[2].variations().length, 2)
    tree.goTo(tree.mainLine()[2].variations()[0].first())
    assert.ok(tree.deleteVariation())
    assert.equal(tree.mainLine()[2].variations().length, 1)
    assert.equal(tree.current.notation(), "e5")
})

test("PGN with variations, comments and NAGs reads back equal; a bad start is refused", () => {
    const text = '[Event "x"]\n\n1. e4 {open} e5 2. Nf3 $1 (2. f4 exf4 (2... d5) 3. Nf3) 2... Nc6 *'
    const {tree, problem} = readPgn(text)
    assert.equal(problem, undefined)
    const written = tree.pgn()
    assert.match(written, /\{open\}/)
    assert.match(written, /\$1/)
    assert.match(written, /\(2\. f4 exf4 \(2\.\.\. d5\) 3\. Nf3\)/)
    assert.equal(readPgn(written).tree.pgn(), written)
    assert.match(readPgn('[FEN "8/8/8/8/8/8/8/8 w - - 0 1"]\n[SetUp "1"]\n\n*').problem, /start position|not a FEN/)
    assert.ok(readPgn("1. e4 e5 2. Ke3 Kd6 *").problem)
})

test("a Chess960 game writes and reads the variant's tags", () => {
    const tree = new MoveTree(chess960Start(195), "chess960")
    play(tree, ["Ne3", "Ne6", "e1g1"])
    const pgn = tree.pgn()
    assert.match(pgn, /\[Variant "Chess960"\]/)
    assert.match(pgn, /\[SetUp "1"\]/)
    assert.match(pgn, /\[FEN "bqnrknrb\/pppppppp\/8\/8\/8\/8\/PPPPPPPP\/BQNRKNRB w KQkq - 0 1"\]/)
    assert.match(pgn, /2\. O-O/)
    const back = readPgn(pgn).tree
    assert.equal(back.variant, "chess960")
    assert.equal(back.mainLine().slice(-1)[0].fen(), tree.current.fen())
})

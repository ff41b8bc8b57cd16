// The learn-file check before an import.
import {test} from "node:test"
import assert from "node:assert/strict"
import {learnFileProblem} from "../../src/learnfile.js"

// One record as the engine writes it: the header, the FEN, a zero byte and padding to its length.
function record(fen, side = 0) {
    const length = fen.length + 48
    const bytes = new Uint8Array(length)
    const view = new DataView(bytes.buffer)
    view.setInt32(0, 25, true)          // score
    view.setInt32(4, 16, true)          // weight
    view.setInt32(8, side, true)
    view.setInt32(12, 9, true)          // depth
    view.setInt32(16, length, true)
    bytes.set(new TextEncoder().encode(fen), 40)
    return bytes
}

test("a learn file passes; other files are refused with the reason", () => {
    const a = record("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3", 1)
    const b = record("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -")
    const file = new Uint8Array([...a, ...b])
    assert.equal(learnFileProblem(file), null)
    assert.equal(learnFileProblem(new Uint8Array(0)), null)
    const cases = [
        [new TextEncoder().encode("[Event \"a PGN, not a learn file\"]\n1. e4 e5 *\n".repeat(3)), /length|side|position/],
        [file.slice(0, file.length - 3), /length|middle/],
        [record("hello world, no position here"), /no position/],
        [record("8/8/8/8/8/8/8/8 w - -", 7), /side/],
    ]
    for (const [bytes, reason] of cases) assert.match(learnFileProblem(bytes) || "", reason)
})

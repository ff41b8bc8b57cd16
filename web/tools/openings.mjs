// The opening names the page shows, generated at build time from an ECO
// classification file in the format of Debian's scid-data (scid.eco: entries
// of `CODE "Name" 1.e4 e5 2.Nf3 *`, one may run over several lines and ends
// with "*"). Every entry's line is played with chess.js; the lines make a tree
// of moves, and the page files each named node under the position it ends in
// (web/openings.js), so a game that reaches that position by another order of
// moves finds the same name.
// Usage: node web/tools/openings.mjs SCID_ECO OUT_JSON
import {readFileSync, writeFileSync} from "node:fs"
import {Chess} from "chess.js"
import {SQUARES, decodeOpenings, positionKey} from "../openings.js"

// The entries of the file: [code, name, moves] in file order.
export function parseEco(text) {
    const entries = []
    const body = text.split("\n").filter((line) => !line.startsWith("#")).join("\n")
    const pattern = /([A-E]\d\d[a-z]?\d?)\s+"([^"]*)"\s+([^*]*)\*/g
    for (let match; (match = pattern.exec(body));) {
        const moves = match[3].replace(/\d+\.(\.\.)?/g, " ").trim().split(/\s+/).filter(Boolean)
        entries.push([match[1], match[2], moves])
    }
    return entries
}

const squareIndex = (square) => (8 - Number(square[1])) * 8 + square.charCodeAt(0) - 97

// The tree of the entries' lines: node = {move, children: Map(san -> node),
// fen, key, entry}. A line with an illegal move is refused; an entry that ends in
// a position an earlier entry already names is left out (the first name
// stands), and so is a promotion (no opening line has one).
export function buildTree(entries) {
    const start = new Chess().fen()
    const root = {children: new Map(), fen: start, key: positionKey(start)}
    const named = new Set()
    const refused = []
    for (const entry of entries) {
        const [eco, name, moves] = entry
        let node = root, game = null
        try {
            for (const san of moves) {
                let child = node.children.get(san)
                if (!child) {
                    // Played from the deepest node the tree has already: a move is played once.
                    game ||= new Chess(node.fen)
                    const move = game.move(san)
                    if (move.promotion) throw new Error(`the promotion ${san}`)
                    const fen = game.fen()
                    child = {move: SQUARES[squareIndex(move.from)] + SQUARES[squareIndex(move.to)],
                        children: new Map(), fen, key: positionKey(fen)}
                    node.children.set(san, child)
                }
                node = child
            }
        } catch (error) {
            refused.push(`${eco} ${name}: ${error.message}`)
            continue
        }
        if (named.has(node.key)) {
            refused.push(`${eco} ${name}: its position is named already`)
            continue
        }
        named.add(node.key)
        node.entry = [eco, name]
    }
    return {root, refused}
}

// The tree in preorder: each node is its move (two characters, from and to
// square), "-" after it when it has no name, and its children between "(" and
// ")". The names follow in the same order, each "ECO\tshared\trest": the ECO
// code (empty when it is the previous one's), how many leading characters it
// shares with the previous name and the rest of it.
export function encodeTree(root) {
    let tree = ""
    const names = []
    let previousEco = "", previousName = ""
    const addName = ([eco, name]) => {
        let shared = 0
        while (shared < name.length && name[shared] === previousName[shared]) shared++
        names.push(`${eco === previousEco ? "" : eco}\t${shared}\t${name.slice(shared)}`)
        previousEco = eco
        previousName = name
    }
    const visit = (node) => {
        tree += node.move
        if (node.entry) addName(node.entry)
        else tree += "-"
        if (node.children.size) {
            tree += "("
            for (const child of node.children.values()) visit(child)
            tree += ")"
        }
    }
    if (root.entry) addName(root.entry)
    for (const child of root.children.values()) visit(child)
    return {root: Boolean(root.entry), tree, names: names.join("\n")}
}

function main([source, out]) {
    if (!source || !out) {
        console.error("usage: node web/tools/openings.mjs SCID_ECO OUT_JSON")
        process.exit(2)
    }
    const entries = parseEco(readFileSync(source, "latin1"))
    const {root, refused} = buildTree(entries)
    for (const line of refused) console.error("openings: left out " + line)
    const data = {
        source: "scid.eco of Debian's scid-data package, by Shane Hudson; GPL-2.0 (lib/openings/COPYING)",
        ...encodeTree(root),
    }
    // The page's decoder must find each name at the position chess.js reached.
    const decoded = decodeOpenings(data)
    const check = (node) => {
        if (node.entry && decoded.get(node.fen)?.[1] !== node.entry[1]) {
            throw new Error(`${node.entry.join(" ")}: decoded ${JSON.stringify(decoded.get(node.fen))}`)
        }
        for (const child of node.children.values()) check(child)
    }
    check(root)
    writeFileSync(out, JSON.stringify(data))
    console.log(`openings: ${decoded.size} positions named from ${entries.length} entries`)
}

if (import.meta.url === `file://${process.argv[1]}`) main(process.argv.slice(2))

// The page in a real browser (Debian's chromium, headless, driven by
// puppeteer-core), used as a person uses it: keys, clicks, drags and touch.
// Steps: the board's name and coordinate contrast; moves typed in the move
// box; flip and play-as; a refused position (no loop of searches) and move
// numbers from a FEN; a hint; a click during the engine's reply; clicks and
// drags while the board still draws the position before them (the reply, a new
// game, a take back); a game at a chosen level and clock played to its result;
// a flag fall; the learned panel of the start position; three analysis lines
// that start legally and play when clicked; a search with 2 threads (isolated
// page); a PGN of 60 moves stepped by keys and reviewed (graph and marks); a
// table of take backs, redos and moves played again on each kind of clock,
// each ending with the engine's answer and no flag; the analysis as deep at
// 800 Elo as at full strength; a loaded game kept whole under two variations,
// promoted and back, its PGN read back equal; two tabs that both keep their
// games' learning (and a file that is not a learn file refused); a page without isolation whose
// take back answers at once and whose lines stay to be clicked between the
// analysis's steps; the phone size with touch (a drag at once after a new game
// too); compression, validators and the service worker (offline); a Chess960
// game castled both ways (last: it needs an engine with UCI_Chess960). Both engine
// modules' bytes, the bytes of the first and second visit, the time to a
// usable board on slow 3G and the review's time are measured and printed. Any
// console error fails the test.
//   node test/browser_test.mjs [PAGE_DIRECTORY [OUTPUT_DIRECTORY]]
// (by default build/web, as tools/web.sh builds it, and build/web-test)
import {spawn} from "node:child_process"
import {existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync} from "node:fs"
import {brotliCompressSync} from "node:zlib"
import {tmpdir} from "node:os"
import {join, resolve, dirname} from "node:path"
import {fileURLToPath} from "node:url"
import puppeteer, {PredefinedNetworkConditions} from "puppeteer-core"
import {Chess} from "chess.js"
import {Position} from "kokopu"

const here = dirname(fileURLToPath(import.meta.url))
const repository = join(here, "..", "..")
const pageDir = resolve(process.argv[2] || join(repository, "build", "web"))
const outDir = resolve(process.argv[3] || join(repository, "build", "web-test"))
const browserPath = process.env.CHROMIUM || "/usr/bin/chromium"
const STEP_TIMEOUT = 30000
// PELGRIN_STEPS: a pattern of the step names to run (all by default).
const only = new RegExp(process.env.PELGRIN_STEPS || ".")
const sleep = (ms) => new Promise((done) => setTimeout(done, ms))

mkdirSync(outDir, {recursive: true})
const profile = mkdtempSync(join(tmpdir(), "pelgrin-browser-"))
const servers = []
let browser = null
let current = null   // the page under test, for the report of a failure
const errors = []
const figures = []
let shot = 0

function fail(message) {
    throw new Error(message)
}

function startServer(extra) {
    return new Promise((resolveAddress, reject) => {
        const server = spawn(process.execPath, [join(here, "..", "server.mjs"), pageDir, "--port", "0", ...extra],
            {stdio: ["ignore", "pipe", "inherit"]})
        servers.push(server)
        server.stdout.setEncoding("utf8")
        server.answers = []   // with --log: [status, body bytes, path] of each answer
        let first = true
        server.stdout.on("data", (text) => {
            if (first) {
                first = false
                const match = /http:\/\/\S+/.exec(text)
                if (match) resolveAddress(match[0])
                else reject(new Error("server said: " + text))
            }
            for (const line of text.split("\n")) {
                const words = line.split(" ")
                if (words[0] === "log") server.answers.push([Number(words[1]), Number(words[2]), words[3]])
            }
        })
        server.once("exit", (code) => reject(new Error("server ended with " + code)))
    })
}

function watch(page, label) {
    page.on("console", (message) => {
        if (message.type() === "error" || message.type() === "warn" || message.type() === "warning") {
            errors.push(`${label}: console ${message.type()}: ${message.text()}`)
        }
    })
    page.on("pageerror", (error) => errors.push(`${label}: page error: ${error.message}`))
    page.on("response", (response) => {
        if (response.status() >= 400) errors.push(`${label}: HTTP ${response.status()} for ${response.url()}`)
    })
}

// A page with the "go" lines it sends counted (window.goCount). With
// window.goDelay set (ms), a "go" and what follows it reach the engine that
// much later, as on a slow device.
async function openPage(url, {context = browser, viewport = {width: 1200, height: 1000}, label = "page"} = {}) {
    const page = await context.newPage()
    await page.setViewport(viewport)
    watch(page, label)
    if (process.env.PELGRIN_DEBUG) {
        page.on("console", (m) => { if (/DBG/.test(m.text())) console.log(label + ": " + m.text()) })
        await page.evaluateOnNewDocument(() => {
            addEventListener("DOMContentLoaded", () => new MutationObserver(() => {
                const text = document.querySelector("#learning").textContent
                if (/DBG|kept|starts/.test(text)) console.log("DBG learning: " + text)
            }).observe(document.querySelector("#learning"), {childList: true, characterData: true, subtree: true}))
        })
    }
    await page.evaluateOnNewDocument(() => {
        window.goCount = 0
        window.goDelay = 0
        window.optionsSent = []   // the "setoption" lines
        const post = Worker.prototype.postMessage
        Worker.prototype.postMessage = function (message, ...rest) {
            const go = typeof message === "string" && message.startsWith("go")
            if (go) window.goCount++
            if (typeof message === "string" && message.startsWith("setoption")) window.optionsSent.push(message)
            if (!this.late && !(go && window.goDelay > 0)) return post.call(this, message, ...rest)
            if (!this.late) {
                this.late = []
                setTimeout(() => {
                    const late = this.late
                    this.late = null
                    for (const args of late) post.call(this, ...args)
                }, window.goDelay)
            }
            this.late.push([message, ...rest])
        }
    })
    await page.goto(url, {waitUntil: "load"})
    await waitForText(page, "#engine-status", /is ready/)
    current = page
    return page
}

async function screenshot(page, name) {
    shot++
    await page.screenshot({path: join(outDir, `${String(shot).padStart(2, "0")}-${name}.png`)})
}

function checkErrors(stage) {
    if (errors.length) fail(`${stage}: ${errors.join("; ")}`)
}

async function text(page, selector) {
    return page.$eval(selector, (element) => element.textContent)
}

async function waitForText(page, selector, pattern, timeout = STEP_TIMEOUT) {
    try {
        await page.waitForFunction((sel, source) => {
            const element = document.querySelector(sel)
            return element && new RegExp(source).test(element.textContent)
        }, {timeout, polling: 100}, selector, pattern.source)
    } catch (error) {
        fail(`${selector} never matched ${pattern} (it reads "${await text(page, selector).catch(() => "?")}")`)
    }
}

async function moveList(page) {
    return page.$$eval("#move-list button.move", (list) => list.map((b) => b.textContent))
}

async function fen(page) {
    return page.$eval("#fen", (input) => input.value)
}

async function waitForPlies(page, count, timeout = STEP_TIMEOUT) {
    await page.waitForFunction((n) => document.querySelectorAll("#move-list button.move").length >= n,
        {timeout, polling: 50}, count)
}

function replay(moves, start) {
    const game = new Chess(start)
    for (const san of moves) {
        try {
            game.move(san)
        } catch (error) {
            fail(`illegal move ${san} after ${game.history().join(" ")}`)
        }
    }
    return game
}

async function squareCentre(page, square) {
    const rect = await page.$(`#board rect[data-square="${square}"]`)
    if (!rect) fail("no square " + square + " on the board")
    // A control clicked below the board may have scrolled it out of the
    // window: the whole board is brought back, so that the squares of one
    // move are measured in the same place.
    await page.$eval("#board", (board) => {
        const box = board.getBoundingClientRect()
        if (box.top < 0 || box.bottom > window.innerHeight) board.scrollIntoView({block: "center"})
    })
    const box = await rect.boundingBox()
    return {x: box.x + box.width / 2, y: box.y + box.height / 2}
}

async function clickMove(page, from, to) {
    for (const square of [from, to]) {
        const point = await squareCentre(page, square)
        await page.mouse.click(point.x, point.y)
    }
}

async function dragMove(page, from, to) {
    const a = await squareCentre(page, from), b = await squareCentre(page, to)
    await page.mouse.move(a.x, a.y)
    await page.mouse.down()
    await page.mouse.move((a.x + b.x) / 2, (a.y + b.y) / 2, {steps: 4})
    await page.mouse.move(b.x, b.y, {steps: 4})
    await page.mouse.up()
}

async function setFen(page, text) {
    await page.click("#fen", {clickCount: 3})
    await page.keyboard.press("Backspace")
    await page.type("#fen", text)
    await page.click("#set-fen")
}

async function newGame(page) {
    await page.click("#new-game")
    await page.waitForFunction(() => document.querySelectorAll("#move-list button.move").length === 0)
}

// A greedy player: mate if it can, else the biggest capture, else a quiet
// move that does not hang the moved piece to a pawn (cheap and legal).
function chooseMove(game) {
    const legal = game.moves({verbose: true})
    const value = {p: 1, n: 3, b: 3, r: 5, q: 9, k: 0}
    for (const move of legal) {
        const probe = new Chess(game.fen())
        probe.move(move.lan)
        if (probe.isCheckmate()) return move
    }
    const captures = legal.filter((m) => m.captured).sort((a, b) => value[b.captured] - value[a.captured])
    if (captures.length) return captures[0]
    for (const lan of ["e2e4", "d2d4", "g1f3", "b1c3", "e7e5", "d7d5", "g8f6", "b8c6"]) {
        const move = legal.find((m) => m.lan === lan)
        if (move) return move
    }
    return legal[0]
}

// ---- the steps ----

// WCAG contrast of two colours given as CSS rgb() strings.
function contrast(a, b) {
    const lum = (css) => {
        const [r, g, bl] = css.match(/[\d.]+/g).slice(0, 3).map((v) => {
            const c = Number(v) / 255
            return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4
        })
        return 0.2126 * r + 0.7152 * g + 0.0722 * bl
    }
    const [x, y] = [lum(a), lum(b)].sort((p, q) => q - p)
    return (x + 0.05) / (y + 0.05)
}

async function boardAccessibility(page) {
    const name = await page.$eval("#board", (board) => board.getAttribute("aria-label") || "")
    if (!/Chess board/.test(name)) fail(`the board has no accessible name ("${name}")`)
    for (const theme of ["default", "green", "blue"]) {
        await page.select("#theme", theme)
        const colours = await page.evaluate(() => {
            const fill = (selector) => getComputedStyle(document.querySelector(selector)).fill
            return {light: fill("#board .square.white"), dark: fill("#board .square.black"),
                onLight: fill("#board .coordinate.white"), onDark: fill("#board .coordinate.black")}
        })
        const low = Math.min(contrast(colours.onLight, colours.light), contrast(colours.onDark, colours.dark),
            contrast(colours.onLight, colours.dark), contrast(colours.onDark, colours.light))
        if (low < 4.5) fail(`coordinates of the ${theme} board have a contrast of ${low.toFixed(2)}:1`)
    }
    await page.select("#theme", "default")
    // A piece set drawn in place of the other, without a reload; every piece still there.
    const sprite = () => page.$eval("#cm-chessboard-sprite", (e) => e.innerHTML.length)
    const before = await sprite()
    await page.select("#pieces", "staunty")
    await page.waitForFunction((n) => document.querySelector("#cm-chessboard-sprite").innerHTML.length !== n,
        {timeout: STEP_TIMEOUT, polling: 50}, before).catch(() => fail("choosing the staunty pieces changed nothing"))
    const pieces = await page.$$eval("#board use.piece", (list) => list.length)
    if (pieces !== 32) fail(`${pieces} pieces drawn after a change of the piece set`)
    await page.select("#pieces", "standard")
    await page.waitForFunction((n) => document.querySelector("#cm-chessboard-sprite").innerHTML.length === n,
        {timeout: STEP_TIMEOUT, polling: 50}, before).catch(() => fail("the standard pieces did not come back"))
}

// Keys only: Tab to the move box, type moves; the legal moves are announced.
async function keyboardMoves(page) {
    for (let i = 0; i < 60; i++) {
        if (await page.evaluate(() => document.activeElement && document.activeElement.id === "move-input")) break
        await page.keyboard.press("Tab")
    }
    if (!await page.evaluate(() => document.activeElement.id === "move-input")) fail("Tab never reaches the move box")
    const help = await text(page, "#move-help")
    if (!/Legal: .*e4/.test(help)) fail(`the move box does not announce the legal moves ("${help}")`)
    if (await page.$eval("#move-help", (e) => e.getAttribute("aria-live")) !== "polite") fail("the legal moves are not live")
    await page.keyboard.type("e4")
    await page.keyboard.press("Enter")
    await waitForPlies(page, 2)
    await waitForText(page, "#announce", /Pelgrin.* played/)
    await page.keyboard.type("Qh9")
    await page.keyboard.press("Enter")
    await waitForText(page, "#move-help", /not a legal move/)
    await sleep(500)   // the list of the typing before it does not replace what Enter said
    if (!/not a legal move/.test(await text(page, "#move-help"))) fail(`the refusal was replaced by "${await text(page, "#move-help")}"`)
    for (let i = 0; i < 3; i++) await page.keyboard.press("Backspace")
    const game = replay(await moveList(page))
    const reply = game.moves().find((san) => san.startsWith("N")) || game.moves()[0]
    // A lower-case piece letter is read where it is no pawn's move: "nf3" for Nf3.
    await page.keyboard.type(reply.startsWith("N") ? "n" + reply.slice(1) : reply)
    await page.keyboard.press("Enter")
    await waitForPlies(page, 4)
    const moves = await moveList(page)
    replay(moves)
    if (moves[0] !== "e4" || moves[2] !== reply) fail(`typed e4 and ${reply}, the list reads ${moves.join(" ")}`)
    console.log(`keyboard: ${moves.join(" ")}; announced "${await text(page, "#announce")}"`)
    await screenshot(page, "keyboard")
}

async function whiteAtBottom(page) {
    const a1 = await squareCentre(page, "a1"), a8 = await squareCentre(page, "a8")
    return a1.y > a8.y
}

async function orientation(page) {
    await newGame(page)
    await page.click("#flip")
    await sleep(600)
    if (await whiteAtBottom(page)) fail("Flip left White at the bottom")
    await page.select("#side", "b")
    await waitForPlies(page, 1)
    await sleep(600)
    if (await whiteAtBottom(page)) fail("Play as Black after Flip left White at the bottom")
    await page.click("#flip")
    await page.click("#flip")
    await sleep(900)
    if (await whiteAtBottom(page)) fail("two quick flips did not come back to Black at the bottom")
    await page.select("#side", "w")
    await sleep(600)
    if (!await whiteAtBottom(page)) fail("Play as White left Black at the bottom")
}

// The side not to move in check: refused, and no search starts.
async function refusedPosition(page) {
    await newGame(page)
    await sleep(300)
    const before = await page.evaluate(() => window.goCount)
    await setFen(page, "4k3/8/8/3q4/8/8/8/3K4 b - - 0 1")
    await waitForText(page, "#game-status", /refused: the side not to move is in check/)
    for (const [bad, reason] of [["rnbqkbnr/pppppppp/8/8/8/P7/PPPPPPPP/RNBQKBNR w KQkq - 0 1", /9 pawns/],
        ["rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w KQkq - 0 1", /rook is not on its square/]]) {
        await setFen(page, bad)
        await waitForText(page, "#game-status", reason)
    }
    await sleep(1500)
    const gos = (await page.evaluate(() => window.goCount)) - before
    if (gos > 0) fail(`${gos} searches after a refused position`)
    // A FEN from move 11: the list and the PGN number from there.
    await setFen(page, "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 11")
    await waitForText(page, "#fen", /^$/, 1000).catch(() => {})
    await clickMove(page, "h2", "h3")
    await waitForPlies(page, 2)
    const numbers = await page.$$eval("#move-list .number", (list) => list.map((e) => e.textContent))
    if (numbers[0] !== "11.") fail(`the list numbers a game from move 11 as ${numbers[0]}`)
    const pgn = await page.$eval("#pgn", (area) => area.value)
    if (!/11\. h3/.test(pgn)) fail("the PGN does not number from move 11")
}

async function hint(page) {
    await newGame(page)
    await page.click("#hint")
    await waitForText(page, "#hint-text", /^Hint: \S+/)
    const san = (await text(page, "#hint-text")).slice(6)
    const arrows = await page.$$eval("#board .arrow-info", (list) => list.length)
    if (arrows < 1) fail("the hint shows no arrow on the board")
    if (!new Chess().moves().includes(san)) fail(`the hint ${san} is not a legal first move`)
    console.log("hint at the start: " + san)
    await screenshot(page, "hint")
    // A draw offer gets an answer by the engine's rule, accepted or declined.
    await clickMove(page, "d2", "d4")
    await waitForPlies(page, 2)
    await page.click("#offer-draw")
    await page.waitForFunction(() => /Draw agreed|declines the draw/.test(
        document.querySelector("#game-status").textContent + document.querySelector("#hint-text").textContent),
    {timeout: STEP_TIMEOUT, polling: 100})
    const level = /Draw agreed/.test(await text(page, "#game-status"))
    if (level) fail("the engine took a draw after 1. d4, in a level position")
    // Two queens down, the engine takes it.
    await setFen(page, "4k3/8/8/8/8/8/8/QQ2K3 w - - 0 1")
    await sleep(300)
    await page.click("#offer-draw")
    await waitForText(page, "#game-status", /Draw agreed/)
    console.log("draw offer: declined after 1. d4, accepted two queens down")
}

// A click made right after the engine's instant book reply lands.
async function clickDuringAnimation(page) {
    await newGame(page)
    await clickMove(page, "e2", "e4")
    await waitForPlies(page, 2)
    await clickMove(page, "g1", "f3")   // no pause for the reply's animation
    await waitForPlies(page, 3, STEP_TIMEOUT).catch(() => fail("a click during the board's animation was lost"))
    await waitForPlies(page, 4)
}

// Moves made at once while the board still draws what came before them: the
// engine's book reply gliding in, and over that glide a new game or a take
// back. The board knows the new position before its pieces stand there; each
// move is kept all the same, and no piece goes missing on the way (a warning
// on the console fails the step).
async function movesWhileDrawn(page) {
    const cases = [
        // name, what comes right after the reply, the move, the half-move it is and its SAN
        ["a drag during the reply's glide", null, dragMove, "g1", "f3", 3, "Nf3"],
        ["a drag at once after a new game", "#new-game", dragMove, "e2", "e4", 1, "e4"],
        ["a click at once after a new game", "#new-game", clickMove, "e2", "e4", 1, "e4"],
        ["a drag at once after a take back", "#take-back", dragMove, "e2", "e3", 1, "e3"],
    ]
    for (const [name, button, move, from, to, ply, san] of cases) {
        await newGame(page)
        await clickMove(page, "e2", "e4")
        await waitForPlies(page, 2)
        if (button) await page.click(button)
        await move(page, from, to)
        await page.waitForFunction((n, wanted) => {
            const list = document.querySelectorAll("#move-list button.move")
            return list.length >= n + 1 && list[n - 1].textContent === wanted
        }, {timeout: STEP_TIMEOUT, polling: 50}, ply, san)
            .catch(async () => fail(`${name}: ${san} was lost (the list reads ${(await moveList(page)).join(" ")})`))
        checkErrors(name)
    }
}

// A game at 1200 Elo on a 30-second clock, played to its result with clicks and drags.
async function fullGame(page) {
    await newGame(page)
    await page.select("#strength", "1200")
    const levels = await page.$$eval("#strength option", (list) => list.map((o) => o.value).join(" "))
    if (levels !== "800 1000 1200 1400 1600 1800 1950 full") fail(`the levels offered are ${levels}`)
    await page.select("#clock-control", "custom")
    await page.click("#custom-minutes", {clickCount: 3})
    await page.type("#custom-minutes", "0.5")
    await page.click("#custom-increment", {clickCount: 3})
    await page.type("#custom-increment", "0")
    await page.$eval("#custom-increment", (input) => input.dispatchEvent(new Event("change")))
    await newGame(page)
    if (await page.$eval("#clocks", (e) => e.hidden)) fail("no clock shown for a 30-second game")
    const started = Date.now()
    let plies = 0
    for (let turn = 0; turn < 150; turn++) {
        if (!await page.$eval("#review-game", (b) => b.hidden)) break
        const game = replay(await moveList(page))
        if (game.isGameOver() || game.turn() !== "w") {
            await sleep(100)
            continue
        }
        const thinking = await page.$$eval("#thinking tbody tr", (rows) => rows.length)
        if (thinking > 0) fail(`during the game the lines show ${thinking} of the engine's own lines`)
        const move = chooseMove(game)
        if (move.promotion) {
            await page.click("#move-input")
            await page.keyboard.type(move.san)
            await page.keyboard.press("Enter")
        } else if (turn % 3 === 0) await dragMove(page, move.from, move.to)
        else await clickMove(page, move.from, move.to)
        plies = game.history().length + 1
        await page.waitForFunction((n) => document.querySelectorAll("#move-list button.move").length >= n + 1 ||
            !document.querySelector("#review-game").hidden, {timeout: STEP_TIMEOUT, polling: 50}, plies)
    }
    const status = await text(page, "#game-status")
    if (!/\((1-0|0-1|1\/2-1\/2)\)/.test(status)) fail(`the game ended without a result: "${status}"`)
    const pgn = await page.$eval("#pgn", (area) => area.value)
    if (!/\[Result "(1-0|0-1|1\/2-1\/2)"\]/.test(pgn)) fail("the PGN carries no result")
    console.log(`game at 1200 Elo, 30 s: ${status} after ${(await moveList(page)).length} half-moves in ` +
        `${((Date.now() - started) / 1000).toFixed(1)} s`)
    await screenshot(page, "game-result")
}

async function flagFall(page) {
    await page.select("#clock-control", "custom")
    await page.click("#custom-minutes", {clickCount: 3})
    await page.type("#custom-minutes", "0.05")
    await page.$eval("#custom-minutes", (input) => input.dispatchEvent(new Event("change")))
    await newGame(page)
    await clickMove(page, "e2", "e4")
    await waitForText(page, "#game-status", /You lost on time \(0-1\)/, 15000)
    await screenshot(page, "flag")
    await page.select("#clock-control", "move:500")
    await page.select("#strength", "full")
    await newGame(page)
}

async function learnedPanel(page) {
    await newGame(page)
    await page.click("#learned-panel summary")
    await page.waitForFunction(() => document.querySelectorAll("#learned tbody tr").length > 0, {timeout: STEP_TIMEOUT})
    const rows = await page.$$eval("#learned tbody tr", (list) => list.map((r) => [...r.cells].map((c) => c.textContent)))
    const legal = new Chess().moves()
    for (const row of rows) if (!legal.includes(row[0])) fail(`the learned panel lists ${row[0]} at the start`)
    if (!rows.some((row) => row[1] === "book")) fail("no book move in the learned panel at the start")
    console.log("learned at the start: " + rows.map((row) => `${row[0]} ${row[2]}`).join(", "))
    await screenshot(page, "learned")
    await page.click("#learned-panel summary")
}

// Analysis: lines (up to three) that each start legally; a click plays one.
async function analysisLines(page, label) {
    await newGame(page)
    await page.click("#analysis")
    await page.waitForFunction(() => document.querySelectorAll("#thinking tbody tr").length >= 3, {timeout: STEP_TIMEOUT})
        .catch(async () => fail(`${label}: ${await page.$$eval("#thinking tbody tr", (rows) => rows.length)} analysis lines, not 3`))
    await sleep(1200)
    const start = await fen(page)
    const lines = await page.$$eval("#thinking tbody tr td.line", (cells) => cells.map((c) => c.textContent.trim()))
    if (lines.length !== 3) fail(`${label}: ${lines.length} analysis lines, not 3`)
    const starts = lines.map((line) => line.split(/\s+/)[0])
    if (new Set(starts).size !== 3) fail(`${label}: the three lines do not start with three moves (${starts.join(", ")})`)
    for (const line of lines) {
        const game = new Chess(start)
        for (const san of line.split(/\s+/)) {
            try {
                game.move(san)
            } catch (error) {
                fail(`${label}: the line "${line}" does not start from ${start}`)
            }
        }
    }
    const bar = await page.$eval("#eval-bar", (e) => e.getAttribute("aria-valuetext"))
    if (!/White [+-]?\d|White -?M\d/.test(bar || "")) fail(`${label}: the evaluation bar shows "${bar}"`)
    // The lines are redrawn as the engine reports: a person clicks where a move
    // stands (found and measured in one go, before a redraw replaces it), and
    // the move under the press is the one played.
    const where = await page.evaluate(() => {
        const button = document.querySelector("#thinking tbody tr td.line button")
        button.scrollIntoView({block: "center"})
        const box = button.getBoundingClientRect()
        document.querySelector("#thinking").addEventListener("pointerdown",
            (event) => { window.pressedMove = event.target.textContent }, {capture: true, once: true})
        return {x: box.x + box.width / 2, y: box.y + box.height / 2}
    })
    await page.mouse.click(where.x, where.y)
    await waitForPlies(page, 1, STEP_TIMEOUT).catch(() => fail(`${label}: a click on the first line played nothing`))
    const [played] = await moveList(page)
    const pressed = await page.evaluate(() => window.pressedMove)
    if (played !== pressed) fail(`${label}: a click on ${pressed} of the first line played ${played}`)
    console.log(`${label}: ${lines.length} line(s); first ${lines[0].slice(0, 40)}; bar ${bar}`)
    await screenshot(page, label)
    await page.click("#analysis")
}

// The isolated page runs the threaded module and offers threads up to the
// browser's cores: 2 chosen, an analysis comes, the choice is kept on a reload.
async function threads(page) {
    const offered = await page.$$eval("#threads option", (options) => options.map((o) => Number(o.value)))
    const cores = await page.evaluate(() => navigator.hardwareConcurrency)
    if (await page.$eval("#threads-choice", (e) => e.hidden)) fail("the isolated page offers no Threads choice")
    if (offered.join(" ") !== Array.from({length: cores}, (_, i) => i + 1).join(" ")) {
        fail(`Threads offers ${offered.join(" ")} on ${cores} cores`)
    }
    if (cores < 2) fail(`the browser reports ${cores} core(s): no search with 2 threads`)
    const worker = page.workers().find((w) => /engine-worker\.js/.test(w.url()))
    const module = worker ? await worker.evaluate(() => MODULE_SCRIPT) : "?"
    if (module !== "pelgrin-uci-threads.js") fail(`the isolated page's engine runs ${module}`)
    await newGame(page)
    await page.select("#threads", "2")
    await page.click("#analysis")
    await page.waitForFunction(() => document.querySelectorAll("#thinking tbody tr td.line").length > 0,
        {timeout: STEP_TIMEOUT, polling: 100})
    await sleep(1000)
    const line = await text(page, "#thinking tbody tr td.line")
    const first = line.trim().split(/\s+/)[0]
    if (!new Chess().moves().includes(first)) fail(`with 2 threads the line "${line}" does not start legally`)
    const sent = await page.evaluate(() => window.optionsSent.filter((line) => /Threads/.test(line)))
    if (sent[sent.length - 1] !== "setoption name Threads value 2") fail(`the page sent ${sent.join("; ") || "no Threads line"}`)
    const speed = await text(page, "#speed")
    await page.click("#analysis")
    await page.reload({waitUntil: "load"})
    await waitForText(page, "#engine-status", /is ready/)
    if (await page.$eval("#threads", (s) => s.value) !== "2") fail("the Threads choice was not kept on a reload")
    if (!(await page.evaluate(() => window.optionsSent)).includes("setoption name Threads value 2")) {
        fail("after a reload the page did not send its 2 threads")
    }
    await page.select("#threads", "1")
    console.log(`threads: 1 to ${cores} offered; with 2: ${line.trim().slice(0, 30)}; ${speed}`)
}

// A fixture of 60 full moves: a seeded random game that does not end before.
function sixtyMoveGame() {
    for (let seed = 1; ; seed++) {
        let x = seed
        const random = () => (x = (x * 1103515245 + 12345) % 2147483648) / 2147483648
        const game = new Chess()
        while (game.history().length < 120 && !game.isGameOver()) {
            const moves = game.moves()
            game.move(moves[Math.floor(random() * moves.length)])
        }
        if (game.history().length === 120) {
            game.setHeader("White", "Seed " + seed)
            game.setHeader("Black", "Random")
            return game
        }
    }
}

async function pgnReview(page) {
    const game = sixtyMoveGame()
    await page.click("#pgn-in")
    await page.$eval("#pgn-in", (area, pgn) => { area.value = pgn }, game.pgn())
    await page.click("#load-pgn")
    await waitForText(page, "#pgn-status", /Loaded 120 half-moves/)
    // The same game from a file.
    const file = join(outDir, "sixty-moves.pgn")
    writeFileSync(file, game.pgn())
    await page.$eval("#pgn-status", (e) => { e.textContent = "" })
    await (await page.$("#pgn-file")).uploadFile(file)
    await waitForText(page, "#pgn-status", /Loaded 120 half-moves: Seed/)
    const fens = [new Chess().fen()]
    const replayed = new Chess()
    for (const san of game.history()) {
        replayed.move(san)
        fens.push(replayed.fen())
    }
    await page.focus("#move-list")
    await page.click("header h1")   // the focus off any field, as a person clicks the page
    for (let i = 1; i <= 7; i++) await page.keyboard.press("ArrowRight")
    if (await fen(page) !== fens[7]) fail("seven steps right do not show the seventh position")
    await page.keyboard.press("ArrowLeft")
    if (await fen(page) !== fens[6]) fail("a step left does not go back one move")
    await page.keyboard.press("End")
    if (await fen(page) !== fens[120]) fail("End does not show the last position")
    await page.keyboard.press("Home")
    if (await fen(page) !== fens[0]) fail("Home does not show the start")
    if ((await moveList(page)).length !== 120) fail("stepping through the moves deleted some")
    await page.click("#move-list button.move[data-ply='40']")
    if (await fen(page) !== fens[40]) fail("clicking the 40th half-move does not show its position")
    await screenshot(page, "pgn-stepped")

    // The review searches at full strength whatever the level (at 800 Elo it once marked nothing).
    await page.select("#strength", "800")
    const started = Date.now()
    await page.click("#review-game")
    await page.waitForFunction(() => /moves reviewed/.test(document.querySelector("#review-summary").textContent),
        {timeout: 240000, polling: 250})
    const seconds = (Date.now() - started) / 1000
    const summary = await text(page, "#review-summary")
    const marks = Number(await page.$eval("#review-graph", (e) => e.dataset.marks))
    const counted = [...summary.matchAll(/(\d+) (inaccuracies|mistakes|blunders)/g)].reduce((sum, m) => sum + Number(m[1]), 0)
    if (!await page.$("#review-graph canvas")) fail("no review graph drawn")
    if (marks !== counted) fail(`the graph marks ${marks} moves, the summary counts ${counted}`)
    if (marks === 0) fail("a random game reviewed without a single mark")
    const listed = await page.$$eval("#move-list button.blunder, #move-list button.mistake, #move-list button.inaccuracy",
        (list) => list.length)
    if (listed !== marks) fail(`the move list marks ${listed} moves, the graph ${marks}`)
    const box = await (await page.$("#review-graph .u-over")).boundingBox()
    await page.mouse.click(box.x + box.width * 0.75, box.y + box.height / 2)
    const ply = await page.$eval("#move-list button.current", (b) => Number(b.dataset.ply)).catch(() => 0)
    if (ply < 70 || ply > 110) fail(`a click at three quarters of the graph went to half-move ${ply}`)
    await page.select("#strength", "full")
    figures.push(`review of a 60-move game at the 800 Elo level: ${seconds.toFixed(1)} s (${summary})`)
    console.log(`review: ${seconds.toFixed(1)} s; ${summary}`)
    await screenshot(page, "review")
    await page.click("#analysis")
}

// ---- play sequences: the side to move is always played ----

async function currentPly(page) {
    return page.evaluate(() => {
        const buttons = [...document.querySelectorAll("#move-list button.move")]
        return buttons.findIndex((b) => b.classList.contains("current")) + 1
    })
}

// Waits until it is the person's move again (the engine has answered) at
// the end of the list, with no flag fallen meanwhile.
async function personToMove(page, name) {
    await page.waitForFunction(() => /^Your move/.test(document.querySelector("#game-status").textContent),
        {timeout: STEP_TIMEOUT, polling: 50})
        .catch(async () => fail(`${name}: the engine did not move (status "${await text(page, "#game-status")}", ` +
            `list ${(await moveList(page)).join(" ")})`))
    const status = await text(page, "#game-status")
    if (/on time/.test(status)) fail(`${name}: a flag fell: ${status}`)
    // The line kept after a take back may go on beyond the board (Redo steps along it).
    const ply = await currentPly(page)
    if (ply % 2 !== 0) fail(`${name}: the board shows half-move ${ply}, Black to move, on the person's move`)
}

async function setClock(page, value, minutes) {
    await page.select("#clock-control", value)
    if (value === "custom") {
        await page.click("#custom-minutes", {clickCount: 3})
        await page.type("#custom-minutes", String(minutes))
        await page.click("#custom-increment", {clickCount: 3})
        await page.type("#custom-increment", "0")
        await page.$eval("#custom-increment", (input) => input.dispatchEvent(new Event("change")))
    }
}

// A table of sequences of play, each on each kind of clock: a take back and
// the same move again, another move, a redo, a take back after mate. Each
// ends with the engine having answered and the person to move.
async function playSequences(page) {
    const mateFen = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1"
    const cases = [
        ["take back, the same move again", null, [["g2", "g4"], ["f2", "f3"], "take-back", ["f2", "f3"]]],
        ["take back, another move", null, [["g2", "g4"], ["f2", "f3"], "take-back", ["h2", "h3"]]],
        ["take back, redo, a move", null, [["g2", "g4"], ["f2", "f3"], "take-back", "redo", ["d2", "d3"]]],
        ["two take backs, the first move again", null, [["g2", "g4"], ["f2", "f3"], "take-back", "take-back", ["g2", "g4"]]],
        ["take back after mate, another move", mateFen, [["a1", "a8"], "take-back", ["a1", "a7"]]],
    ]
    for (const [clock, minutes] of [["move:500", 0], ["custom", 1]]) {
        await setClock(page, clock, minutes)
        for (const [name, start, steps] of cases) {
            const label = `${name} (${clock === "custom" ? "1 minute clock" : "0.5 s a move"})`
            if (start) await setFen(page, start)
            else await newGame(page)
            for (const step of steps) {
                if (typeof step === "string") {
                    await page.click("#" + step)
                    await sleep(150)
                    continue
                }
                const before = await currentPly(page)
                await clickMove(page, ...step)
                await page.waitForFunction((n) => {
                    const buttons = [...document.querySelectorAll("#move-list button.move")]
                    return buttons.findIndex((b) => b.classList.contains("current")) + 1 > n
                }, {timeout: STEP_TIMEOUT, polling: 50}, before).catch(() => fail(`${label}: the move ${step.join("")} was not played`))
                if (/Checkmate/.test(await text(page, "#game-status"))) continue
                await personToMove(page, label)
            }
            await personToMove(page, label)
        }
    }
    // A clock starts with its side's first move: three seconds without a move lose nothing.
    await setClock(page, "custom", 0.05)
    await newGame(page)
    await sleep(4000)
    const status = await text(page, "#game-status")
    if (/on time/.test(status)) fail(`the person lost on time before a first move: ${status}`)
    await clickMove(page, "e2", "e4")
    await waitForText(page, "#game-status", /You lost on time \(0-1\)/, 15000)
    await setClock(page, "move:500")
}

// The level is the opponent's only: the analysis searches as deep, with as
// many lines, at every level as at full strength, and a move search at 1200
// sends the level.
async function analysisAtEveryLevel(page) {
    const seen = {}
    const levels = await page.$$eval("#strength option", (list) => list.map((o) => o.value))
    for (const level of ["full", ...levels.filter((value) => value !== "full")]) {
        await page.select("#strength", level)
        await newGame(page)
        await page.evaluate(() => { window.optionsSent.length = 0 })
        await page.click("#analysis")
        await sleep(2500)
        seen[level] = await page.$$eval("#thinking tbody tr", (rows) => ({
            lines: rows.length, depth: Math.max(0, ...rows.map((row) => Number(row.cells[0].textContent)))}))
        const options = await page.evaluate(() => window.optionsSent.join("; "))
        if (/UCI_LimitStrength value true/.test(options)) fail(`the analysis at ${level} sent a limited strength: ${options}`)
        await page.click("#analysis")
    }
    for (const [level, {lines, depth}] of Object.entries(seen)) {
        if (lines !== 3) fail(`analysis at ${level}: ${lines} lines, not 3`)
        if (depth < seen.full.depth - 2) fail(`analysis depth ${depth} at ${level} Elo, ${seen.full.depth} at full strength`)
    }
    figures.push("analysis for 2.5 s, depth by level: " +
        Object.entries(seen).map(([level, {depth}]) => `${level} ${depth}`).join(", ") + "; 3 lines at each")
    await page.select("#strength", "1200")
    await newGame(page)
    await page.evaluate(() => { window.optionsSent.length = 0 })
    await clickMove(page, "e2", "e4")
    await waitForPlies(page, 2)
    const sent = await page.evaluate(() => window.optionsSent.join("; "))
    if (!/UCI_LimitStrength value true.*UCI_Elo value 1200/.test(sent)) fail(`a move at 1200 Elo sent "${sent}"`)
    await page.select("#strength", "full")
}

// A loaded game is kept whole when two variations are explored in it, and
// its PGN with the variations reads back equal.
async function treeKept(page) {
    const game = sixtyMoveGame()
    await page.$eval("#pgn-in", (area, pgn) => { area.value = pgn }, game.pgn())
    await page.click("#load-pgn")
    await waitForText(page, "#pgn-status", /Loaded 120 half-moves/)
    const main = await moveList(page)
    for (const ply of [10, 31]) {
        await page.click(`#move-list button.move[data-ply='${ply}']`)
        const replayed = replay(main.slice(0, ply))
        const other = replayed.moves().find((san) => san !== main[ply])
        await page.click("#move-input")
        await page.keyboard.type(other)
        await page.keyboard.press("Enter")
        await page.waitForFunction(() => document.querySelector("#move-list button.varmove.current"), {timeout: STEP_TIMEOUT})
            .catch(() => fail(`${other} after half-move ${ply} started no variation`))
        await page.click("header h1")
    }
    const after = await moveList(page)
    if (after.join(" ") !== main.join(" ")) fail(`two variations changed the main line to ${after.length} half-moves`)
    await screenshot(page, "move-tree")
    const variations = await page.$$eval("#move-list .variation", (list) => list.length)
    if (variations !== 2) fail(`${variations} variations shown, not 2`)
    // Promote the second variation to the line, then back; delete it, then play it again.
    await page.evaluate(() => [...document.querySelectorAll("#move-list button.varmove")].pop().click())
    const variationMove = await page.$eval("#move-list button.varmove.current", (b) => b.textContent)
    await page.click("#promote-variation")
    const promoted = await moveList(page)
    if (promoted[31] !== variationMove || promoted.length === 120) fail(`promoting ${variationMove} made the line ${promoted.slice(28, 34).join(" ")}`)
    // The old line's move, a variation of the promoted one now.
    await page.click("#move-list button.move[data-ply='32'] ~ span.variation button.varmove")
    await page.click("#promote-variation")
    if ((await moveList(page)).join(" ") !== main.join(" ")) fail("promoting the old line back did not restore it")
    const pgn = await page.$eval("#pgn", (area) => area.value)
    if ((pgn.match(/\(/g) || []).length !== 2) fail("the PGN does not write the two variations")
    await page.$eval("#pgn-in", (area, text) => { area.value = text }, pgn)
    await page.click("#load-pgn")
    await waitForText(page, "#pgn-status", /Loaded 120 half-moves/)
    const again = await page.$eval("#pgn", (area) => area.value)
    if (again !== pgn) fail(`the PGN read back differs:\n${pgn}\n---\n${again}`)
    if (!/\[White "Seed/.test(pgn)) fail("the loaded game's headers were not kept")
    const body = (text) => text.replace(/^\[.*\]\n/gm, "").trim()
    // A comment and a NAG are read and written too.
    const annotated = '[Event "x"]\n\n1. e4 {the king\'s pawn} e5 2. Nf3 $1 (2. f4 exf4) Nc6 *'
    await page.$eval("#pgn-in", (area, text) => { area.value = text }, annotated)
    await page.click("#load-pgn")
    await waitForText(page, "#pgn-status", /Loaded 4 half-moves/)
    const written = body(await page.$eval("#pgn", (area) => area.value))
    if (!/\{the king's pawn\}/.test(written) || !/\$1|Nf3!/.test(written) || !/\(2\. f4 exf4\)/.test(written)) {
        fail(`the comment, NAG or variation was lost: ${written}`)
    }
    await page.click("#analysis")
}

// Chess960: a start position by its number, both castlings made by
// dragging the king (onto its rook, and onto its target square), the
// engine's answers in a game, and FEN and PGN with the variant's tags.
// Needs an engine that plays Chess960 (the UCI_Chess960 option).
async function chess960(page) {
    if (!await page.$("#variant")) fail("no Chess960 choice on the page")
    if (await page.evaluate(() => document.body.dataset.chess960) !== "yes") {
        fail("the engine does not offer UCI_Chess960: Chess960 cannot be played")
    }
    await page.select("#variant", "chess960")
    await page.click("#chess960-number", {clickCount: 3})
    await page.type("#chess960-number", "195")
    await newGame(page)
    const startFen = await fen(page)
    if (!startFen.startsWith("bqnrknrb/pppppppp/8/8/8/8/PPPPPPPP/BQNRKNRB w")) fail(`position 195 is ${startFen}`)
    await page.click("#analysis")
    // 1. Ne3 Ne6 2. O-O (the king dragged onto its rook) Nb6 3. Nb3 O-O-O (the king dragged to c8).
    const moves = [["f1", "e3"], ["f8", "e6"], ["e1", "g1"], ["c8", "b6"], ["c1", "b3"], ["e8", "c8"]]
    for (let i = 0; i < moves.length; i++) {
        await dragMove(page, ...moves[i])
        await waitForPlies(page, i + 1, STEP_TIMEOUT).catch(() => fail(`Chess960: the drag ${moves[i].join("-")} played nothing`))
    }
    const list = await moveList(page)
    if (list[2] !== "O-O" || list[5] !== "O-O-O") fail(`Chess960 castlings read ${list.join(" ")}`)
    const after = await fen(page)
    // White's king on g1 and rook on f1; Black's king on c8, its rook already on d8.
    if (!after.startsWith("bqkr2rb/pppppppp/1n2n3/8/8/1N2N3/PPPPPPPP/BQ1R1RKB w - ")) fail(`after both castlings: ${after}`)
    await page.waitForFunction(() => document.querySelectorAll("#thinking tbody tr").length >= 1, {timeout: STEP_TIMEOUT})
    const pgn = await page.$eval("#pgn", (area) => area.value)
    if (!/\[Variant "Chess960"\]/.test(pgn) || !/\[SetUp "1"\]/.test(pgn) || !/\[FEN "bqnrknrb\//.test(pgn)) {
        fail(`the Chess960 PGN lacks its tags: ${pgn}`)
    }
    // The PGN reads back as the same game.
    await page.$eval("#pgn-in", (area, text) => { area.value = text }, pgn)
    await page.click("#load-pgn")
    await waitForText(page, "#pgn-status", /Loaded 6 half-moves/)
    await page.keyboard.press("End")
    await page.click("header h1")
    await page.keyboard.press("End")
    if (await fen(page) !== after) fail(`the Chess960 PGN read back ends in ${await fen(page)}`)
    await page.click("#analysis")
    // FEN in: Shredder-FEN's rook files read, written back as X-FEN; a right without its rook refused.
    await setFen(page, "bqnrknrb/pppppppp/8/8/8/8/PPPPPPPP/BQNRKNRB w GDgd - 0 1")
    await page.waitForFunction(() => document.querySelector("#fen").value.startsWith("bqnrknrb/pppppppp/8/8/8/8/PPPPPPPP/BQNRKNRB w KQkq"),
        {timeout: STEP_TIMEOUT}).catch(async () => fail(`a Shredder-FEN was read as ${await fen(page)}`))
    await setFen(page, "bqnrknrb/pppppppp/8/8/8/8/PPPPPPPP/BQNRKNRB w CDgd - 0 1")
    await waitForText(page, "#game-status", /refused: White may castle but its rook is not on its square/)
    // A game against the engine from a random start: it answers with legal moves.
    await page.$eval("#chess960-number", (input) => { input.value = "" })
    await newGame(page)
    for (let i = 0; i < 3; i++) {
        const here = replay960(await fen(page))
        const move = here.moves().find((m) => !m.isCastling())
        const from = move.from(), to = move.to()
        await clickMove(page, from, to)
        await waitForPlies(page, 2 * i + 2, STEP_TIMEOUT).catch(() => fail("Chess960: the engine did not answer"))
    }
    console.log(`Chess960: position 195 castled both ways (${list.join(" ")}); a game from a random start: ${(await moveList(page)).join(" ")}`)
    await page.select("#variant", "standard")
    await newGame(page)
}

async function chess960Page(url) {
    const page = await openPage(url, {label: "chess960"})
    await page.select("#clock-control", "move:500")
    await chess960(page)
    await page.close()
}

function replay960(fenText) {
    return new Position("chess960", fenText)
}

// One move from a position and the engine's reply, then a resignation: the
// engine has searched (and learned) the position after the move.
async function shortGame(page, start, from, to) {
    await page.bringToFront()
    await setFen(page, start)
    await sleep(200)
    await clickMove(page, from, to)
    await waitForPlies(page, 2)
    await sleep(300)
    await page.click("#resign")
    await waitForText(page, "#game-status", /resigned/)
}

// What the panel says of the position after the move, set up with the
// person to move (so that no search of this tab's own learns it first). The
// moves are piece moves: the engine's position text after a pawn move names
// a square that a FEN set up afresh does not.
async function learnedScoreAfter(page, start, from, to) {
    const game = new Chess(start)
    game.move({from, to})
    await page.select("#side", game.turn())
    await setFen(page, game.fen())
    await page.click("#learned-panel summary")
    await waitForText(page, "#learned-position", /\S/)
    const said = await text(page, "#learned-position")
    await page.click("#learned-panel summary")
    await page.select("#side", "w")
    return said
}

async function twoTabs(url) {
    const log = (text) => process.env.PELGRIN_DEBUG && console.log("    two tabs: " + text)
    const first = await openPage(url, {label: "tab A"})
    const second = await openPage(url, {label: "tab B"})
    if (await second.$eval("#learn-role", (e) => e.hidden)) fail("the second tab does not say it saves nothing")
    if (!await first.$eval("#learn-role", (e) => e.hidden)) fail("the first tab says it saves nothing")
    await first.select("#clock-control", "move:500")
    await second.select("#clock-control", "move:500")
    const gameA = ["r3k2r/ppp2ppp/2n1bn2/3qp3/3P4/2N1BN2/PPP2PPP/R2QKB1R w KQkq - 0 9", "f1", "e2"]
    const gameB = ["rnbqk2r/pp2ppbp/3p1np1/8/3NP3/2N1B3/PPP2PPP/R2QKB1R w KQkq - 0 7", "f1", "e2"]
    await shortGame(second, ...gameB)   // learned while another tab keeps the file
    log("B played")
    await shortGame(first, ...gameA)
    log("A played")
    await first.close()
    log("A closed")
    await second.bringToFront()
    await waitForText(second, "#learning", /kept by this tab now/)
    if (!await second.$eval("#learn-role", (e) => e.hidden)) fail("the second tab still says it saves nothing")
    await second.close()
    const third = await openPage(url, {label: "tab C"})
    const saidA = await learnedScoreAfter(third, ...gameA)
    const saidB = await learnedScoreAfter(third, ...gameB)
    if (!/Learned score of this position/.test(saidA)) fail(`the first tab's game was not kept: "${saidA}"`)
    if (!/Learned score of this position/.test(saidB)) fail(`the second tab's game was not kept: "${saidB}"`)
    console.log(`two tabs: ${saidA} / ${saidB}`)
    // Export the learn file, reset (the learning is gone), import it back.
    const downloads = mkdtempSync(join(tmpdir(), "pelgrin-downloads-"))
    const session = await browser.target().createCDPSession()
    await session.send("Browser.setDownloadBehavior", {behavior: "allow", downloadPath: downloads})
    await third.click("#learned-panel summary")
    await third.click("#export-learning")
    const exported = join(downloads, "learnch12.dat")
    // Done once the file is there whole: no partial download beside it, its size steady.
    let size = -1
    for (let i = 0; i < 100; i++) {
        await sleep(200)
        const busy = readdirSync(downloads).some((name) => name.endsWith(".crdownload"))
        const now = existsSync(exported) ? statSync(exported).size : -1
        if (!busy && now > 0 && now === size) break
        size = now
    }
    if (!existsSync(exported) || statSync(exported).size !== size) fail("the learn file was not exported")
    third.once("dialog", (dialog) => dialog.accept())
    await third.click("#reset-learning")
    await waitForText(third, "#learning", /starts from the book/)
    await third.click("#learned-panel summary")
    const afterReset = await learnedScoreAfter(third, ...gameA)
    if (/Learned score/.test(afterReset)) fail(`after a reset the panel still says "${afterReset}"`)
    await third.click("#learned-panel summary")
    await (await third.$("#import-learning")).uploadFile(exported)
    await waitForText(third, "#learning", new RegExp(`kept from earlier visits \\(${statSync(exported).size} bytes\\)`))
    await third.click("#learned-panel summary")
    const afterImport = await learnedScoreAfter(third, ...gameA)
    if (!/Learned score/.test(afterImport)) fail(`after importing the exported file the panel says "${afterImport}"`)
    // A file that is not a learn file is refused, and what was learned stays.
    const notLearning = join(downloads, "game.pgn")
    writeFileSync(notLearning, '[Event "a game"]\n\n1. e4 e5 2. Nf3 Nc6 *\n'.repeat(20))
    await third.click("#learned-panel summary")
    await (await third.$("#import-learning")).uploadFile(notLearning)
    await waitForText(third, "#learning", /game\.pgn is not a learn file .*what was learned is kept/)
    await third.click("#learned-panel summary")
    const afterRefusal = await learnedScoreAfter(third, ...gameA)
    if (!/Learned score/.test(afterRefusal)) fail(`after a refused import the panel says "${afterRefusal}"`)
    console.log(`learn file: exported ${statSync(exported).size} bytes, reset, imported back; a PGN refused`)
    rmSync(downloads, {recursive: true, force: true})
    await third.close()
}

// Without a stop flag the analysis runs in steps, a search each. The lines
// stay while the next step has yet to report (here its engine is slow to
// start), and a click on one plays it.
async function lineClickAtNextStep(page) {
    const searchesSent = (n) => page.waitForFunction((count) => window.goCount > count,
        {timeout: STEP_TIMEOUT, polling: 10}, n)
    await newGame(page)
    const before = await page.evaluate(() => window.goCount)
    await page.click("#analysis")
    // The first step of this position has started (the lines of any before it
    // are gone then) and reported.
    await searchesSent(before)
    await page.waitForFunction(() => document.querySelectorAll("#thinking tbody tr").length > 0, {timeout: STEP_TIMEOUT})
    await searchesSent(await page.evaluate(() => { window.goDelay = 400; return window.goCount }))
    const first = await page.evaluate(() => {
        const button = document.querySelector("#thinking tbody tr td.line button")
        if (button) button.scrollIntoView({block: "center"})
        const box = button && button.getBoundingClientRect()
        return button && {x: box.x + box.width / 2, y: box.y + box.height / 2, san: button.textContent}
    })
    if (!first) fail("the lines went as the next step of the analysis started")
    await page.mouse.click(first.x, first.y)
    await page.evaluate(() => { window.goDelay = 0 })
    await waitForPlies(page, 1, STEP_TIMEOUT).catch(() => fail(`a click on ${first.san} of a line before the next step reported was lost`))
    const [move] = await moveList(page)
    if (move !== first.san) fail(`a click on ${first.san} of a line played ${move}`)
    await page.click("#analysis")
}

// Without isolation a take back during a long search answers at once.
async function takeBackWithoutIsolation(url) {
    const page = await openPage(url, {label: "no isolation"})
    if (!/short steps/.test(await text(page, "#stop-mode"))) fail("the page without isolation claims a stop flag")
    await page.select("#clock-control", "move:10000")
    // The engine may end a search early on a steady score: then another move is tried.
    let started = 0
    for (const [from, to] of [["d2", "d3"], ["a2", "a3"], ["h2", "h3"]]) {
        await setFen(page, "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4")
        await sleep(300)
        await clickMove(page, from, to)
        await sleep(800)
        if (!/thinking/.test(await text(page, "#engine-status")) || (await moveList(page)).length > 1) continue
        started = Date.now()
        await page.click("#take-back")
        break
    }
    if (!started) fail("three searches of 10 s all ended within a second")
    await page.select("#clock-control", "move:500")
    await clickMove(page, "b1", "c3")
    await waitForPlies(page, 2, 8000).catch(() => fail("no reply within 8 s of a take back during a 10 s search"))
    const moves = await moveList(page)
    if (moves[0] !== "Nc3") fail(`after the take back the list reads ${moves.join(" ")}`)
    console.log(`without isolation: take back during a 10 s search, reply to the new move after ${Date.now() - started} ms`)
    await analysisLines(page, "analysis-stepped")
    await lineClickAtNextStep(page)
    await page.close()
}

async function phone(url) {
    const page = await openPage(url, {viewport: {width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2},
        label: "phone"})
    await page.select("#clock-control", "move:500")
    await newGame(page)
    for (const square of ["e2", "e4"]) {
        const point = await squareCentre(page, square)
        await page.touchscreen.tap(point.x, point.y)
    }
    await waitForPlies(page, 2)
    const moves = await moveList(page)
    if (moves[0] !== "e4") fail("a tapped move did not play e4")
    // A new game over the reply's glide, and at once a drag by touch.
    await page.click("#new-game")
    const from = await squareCentre(page, "e2"), to = await squareCentre(page, "e3")
    await page.touchscreen.touchStart(from.x, from.y)
    await page.touchscreen.touchMove((from.x + to.x) / 2, (from.y + to.y) / 2)
    await page.touchscreen.touchMove(to.x, to.y)
    await page.touchscreen.touchEnd()
    await waitForPlies(page, 2, STEP_TIMEOUT).catch(() => fail("a drag by touch at once after a new game was lost"))
    if ((await moveList(page))[0] !== "e3") fail(`a drag by touch played ${(await moveList(page))[0]}, not e3`)
    const width = await page.evaluate(() => document.documentElement.scrollWidth)
    if (width > 400) fail(`the page is ${width} px wide on a 390 px phone`)
    await screenshot(page, "phone")
    await page.close()
}

// Compression, validators, the service worker and the figures of delivery.
async function delivery(slowUrl) {
    const url = await startServer(["--log"])   // its own server, stopped below to go offline
    const server = servers[servers.length - 1]
    const sent = () => {
        const answers = server.answers.splice(0)
        if (process.env.PELGRIN_DEBUG) for (const answer of answers) console.log("answer " + answer.join(" "))
        return {bytes: answers.reduce((sum, answer) => sum + answer[1], 0), count: answers.length,
            notModified: answers.filter((answer) => answer[0] === 304).length}
    }
    const index = await fetch(url + "app.js", {headers: {"Accept-Encoding": "br, gzip"}})
    if (index.headers.get("content-encoding") !== "br") fail("app.js is not sent compressed")
    const etag = index.headers.get("etag")
    if (!etag || !index.headers.get("last-modified")) fail("app.js has no validators")
    const again = await fetch(url + "app.js", {headers: {"If-None-Match": etag}})
    if (again.status !== 304) fail(`a request with the ETag got ${again.status}, not 304`)
    sent()   // these two requests are no part of a visit

    const context = await browser.createBrowserContext()
    const page = await context.newPage()
    watch(page, "delivery")
    await page.goto(url, {waitUntil: "load"})
    await waitForText(page, "#engine-status", /is ready/)
    await page.evaluate(() => navigator.serviceWorker.ready)
    await sleep(1500)
    const first = sent()
    await page.reload({waitUntil: "load"})
    await waitForText(page, "#engine-status", /is ready/)
    await sleep(1500)
    const second = sent()
    for (const [name, files] of [["single-threaded", ["pelgrin-uci.js", "pelgrin-uci.wasm"]],
        ["threaded", ["pelgrin-uci-threads.js", "pelgrin-uci-threads.wasm", "pelgrin-uci-threads.worker.js"]]]) {
        const bytes = files.map((file) => statSync(join(pageDir, file)).size)
        const packed = files.map((file) => brotliCompressSync(readFileSync(join(pageDir, file))).length)
        const sum = (list) => list.reduce((a, b) => a + b, 0)
        figures.push(`${name} module: ${files.map((file, i) => `${file} ${bytes[i]}`).join(", ")} ` +
            `(${sum(bytes)} bytes, ${sum(packed)} compressed)`)
    }
    figures.push(`bytes sent by the server: first visit ${first.bytes} in ${first.count} answers, ` +
        `second visit ${second.bytes} in ${second.count} answers (${second.notModified} of them 304)`)
    if (first.bytes >= 400000) fail(`the first visit took ${first.bytes} bytes, not under 400 KB`)
    if (second.bytes > 0) fail(`the second visit took ${second.bytes} bytes, not 0`)

    // Offline: the server is gone, the service worker serves the page.
    server.kill()
    await new Promise((done) => server.once("exit", done))
    await page.reload({waitUntil: "load"})
    await waitForText(page, "#engine-status", /is ready/)
    await screenshot(page, "offline")
    await page.close()
    await context.close()

    const slow = await browser.createBrowserContext()
    const slowPage = await slow.newPage()
    watch(slowPage, "slow 3G")
    const slowClient = await slowPage.createCDPSession()
    await slowClient.send("Network.enable")
    const preset = PredefinedNetworkConditions["Slow 3G"]
    const conditions = {latency: preset.latency, downloadThroughput: preset.download, uploadThroughput: preset.upload}
    // Newer browsers throttle by rule only; older ones know the one call.
    await slowClient.send("Network.emulateNetworkConditionsByRule",
        {offline: false, matchedNetworkConditions: [{urlPattern: "", ...conditions}]})
        .catch(() => slowClient.send("Network.emulateNetworkConditions", {offline: false, ...conditions}))
    const started = Date.now()
    await slowPage.goto(slowUrl, {waitUntil: "domcontentloaded", timeout: 120000})
    await slowPage.waitForFunction(() => document.querySelectorAll("#board use.piece").length >= 32,
        {timeout: 120000, polling: 100})
    const boardShown = Date.now() - started
    await slowPage.waitForFunction(() => /is ready/.test(document.querySelector("#engine-status").textContent),
        {timeout: 120000, polling: 100})
    const ready = Date.now() - started
    figures.push(`slow 3G: board drawn after ${(boardShown / 1000).toFixed(1)} s, ready to play after ${(ready / 1000).toFixed(1)} s`)
    await slowPage.close()
    await slow.close()
}

async function main() {
    const started = Date.now()
    const isolatedUrl = await startServer([])
    const plainUrl = await startServer(["--no-isolation"])
    const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
        "--disable-component-update", "--disable-sync"]
    if (process.getuid && process.getuid() === 0) args.push("--no-sandbox")
    // The browser is driven over a pipe, so that only the page needs the network (the loopback).
    browser = await puppeteer.launch({executablePath: browserPath, headless: true, args, userDataDir: profile, pipe: true})

    const page = await openPage(isolatedUrl, {label: "main"})
    if (!/stop a search/.test(await text(page, "#stop-mode"))) fail("the isolated page cannot share the stop flag")
    await page.select("#clock-control", "move:500")
    const steps = [
        ["board name and contrast", () => boardAccessibility(page)],
        ["keyboard moves", () => keyboardMoves(page)],
        ["orientation", () => orientation(page)],
        ["refused position and move numbers", () => refusedPosition(page)],
        ["hint", () => hint(page)],
        ["click during an animation", () => clickDuringAnimation(page)],
        ["moves while the board is drawn", () => movesWhileDrawn(page)],
        ["game to its result", () => fullGame(page)],
        ["flag fall", () => flagFall(page)],
        ["learned panel", () => learnedPanel(page)],
        ["analysis lines", () => analysisLines(page, "analysis")],
        ["threads", () => threads(page)],
        ["PGN and review", () => pgnReview(page)],
        ["play sequences", () => playSequences(page)],
        ["analysis at every level", () => analysisAtEveryLevel(page)],
        ["move tree", () => treeKept(page)],
    ]
    for (const [name, step] of steps) {
        if (!only.test(name)) continue
        current = page
        const begun = Date.now()
        await step()
        checkErrors(name)
        console.log(`  ok: ${name} (${((Date.now() - begun) / 1000).toFixed(1)} s)`)
    }
    await page.close()
    for (const [name, step] of [["two tabs", () => twoTabs(isolatedUrl)],
        ["take back without isolation", () => takeBackWithoutIsolation(plainUrl)],
        ["phone", () => phone(isolatedUrl)], ["delivery", () => delivery(isolatedUrl)],
        // Last: it needs an engine that plays Chess960.
        ["chess960", () => chess960Page(isolatedUrl)]]) {
        if (!only.test(name)) continue
        const begun = Date.now()
        await step()
        checkErrors(name)
        console.log(`  ok: ${name} (${((Date.now() - begun) / 1000).toFixed(1)} s)`)
    }
    for (const figure of figures) console.log("measured: " + figure)
    console.log(`browser test passed in ${((Date.now() - started) / 1000).toFixed(1)} s; screenshots in ${outDir}`)
}

try {
    await main()
} catch (error) {
    console.error("browser test failed: " + error.message)
    if (current) {
        const show = async (selector) => current.$eval(selector, (e) => e.textContent).catch(() => "?")
        console.error(`  engine: "${await show("#engine-status")}", game: "${await show("#game-status")}", ` +
            `moves: "${await show("#move-list")}"; screenshot failure.png`)
        await current.screenshot({path: join(outDir, "failure.png")}).catch(() => {})
    }
    if (errors.length) console.error("  page errors: " + errors.join("; "))
    process.exitCode = 1
} finally {
    if (browser) await browser.close().catch(() => {})
    for (const server of servers) server.kill()
    try {
        rmSync(profile, {recursive: true, force: true, maxRetries: 10, retryDelay: 200})
    } catch (error) {
        console.error("could not remove the browser profile " + profile + ": " + error.message)
    }
}

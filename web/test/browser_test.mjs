// The page in a real browser (Debian's chromium, headless, driven by
// puppeteer-core): a few moves as White with legal replies, thinking lines and
// the move list; analysis that follows a move on the board; the learning
// remembered after a reload; the same analysis on a page that is not
// cross-origin isolated. Any console error on the page fails the test.
//   node test/browser_test.mjs [PAGE_DIRECTORY [OUTPUT_DIRECTORY]]
// (by default build/web, as tools/web.sh builds it, and build/web-test)
import {spawn} from "node:child_process"
import {mkdirSync, mkdtempSync, rmSync} from "node:fs"
import {tmpdir} from "node:os"
import {join, resolve, dirname} from "node:path"
import {fileURLToPath} from "node:url"
import puppeteer from "puppeteer-core"
import {Chess} from "chess.js"

const here = dirname(fileURLToPath(import.meta.url))
const repository = join(here, "..", "..")
const pageDir = resolve(process.argv[2] || join(repository, "build", "web"))
const outDir = resolve(process.argv[3] || join(repository, "build", "web-test"))
const browserPath = process.env.CHROMIUM || "/usr/bin/chromium"
const STEP_TIMEOUT = 30000

mkdirSync(outDir, {recursive: true})
const profile = mkdtempSync(join(tmpdir(), "pelgrin-browser-"))
const servers = []
let browser = null
let current = null   // the page under test, for the report of a failure
const errors = []

function fail(message) {
    throw new Error(message)
}

// Starts the page server on a free port; resolves to the page's address.
function startServer(extra) {
    return new Promise((resolveAddress, reject) => {
        const server = spawn(process.execPath, [join(here, "..", "server.mjs"), pageDir, "--port", "0", ...extra],
            {stdio: ["ignore", "pipe", "inherit"]})
        servers.push(server)
        server.stdout.setEncoding("utf8")
        server.stdout.once("data", (text) => {
            const match = /http:\/\/\S+/.exec(text)
            if (match) resolveAddress(match[0])
            else reject(new Error("server said: " + text))
        })
        server.once("exit", (code) => reject(new Error("server ended with " + code)))
    })
}

async function openPage(url) {
    const page = await browser.newPage()
    await page.setViewport({width: 1200, height: 900})
    page.on("console", (message) => {
        if (message.type() === "error") errors.push(`${url}: console: ${message.text()}`)
    })
    page.on("pageerror", (error) => errors.push(`${url}: page error: ${error.message}`))
    page.on("requestfailed", (request) => errors.push(`${url}: request failed: ${request.url()}`))
    page.on("response", (response) => {
        if (response.status() >= 400) errors.push(`${url}: HTTP ${response.status()} for ${response.url()}`)
    })
    await page.goto(url, {waitUntil: "load"})
    await waitForText(page, "#engine-status", /is ready/)
    return page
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
        fail(`${selector} never matched ${pattern} (it reads "${await text(page, selector)}")`)
    }
}

// The moves of the move list, in standard notation.
async function moveList(page) {
    const items = await page.$$eval("#move-list li", (list) => list.map((li) => li.textContent))
    return items.join(" ").split(/\s+/).filter((word) => word && word !== "…")
}

async function waitForPlies(page, count) {
    await page.waitForFunction((n) => {
        const words = [...document.querySelectorAll("#move-list li")].map((li) => li.textContent).join(" ")
            .split(/\s+/).filter((w) => w && w !== "…")
        return words.length >= n
    }, {timeout: STEP_TIMEOUT, polling: 100}, count)
}

// The game of the move list, replayed by the rules: every move must be legal.
function replay(moves, fen) {
    const game = new Chess(fen)
    for (const san of moves) {
        try {
            game.move(san)
        } catch (error) {
            fail(`illegal move ${san} after ${game.history().join(" ")}`)
        }
    }
    return game
}

// Clicks the two squares of a move on the board, once the board's last
// animation has ended (a click during one is lost, as it would be for a person).
async function playMove(page, from, to) {
    await new Promise((done) => setTimeout(done, 400))
    for (const square of [from, to]) {
        const rect = await page.$(`#board rect[data-square="${square}"]`)
        if (!rect) fail("no square " + square + " on the board")
        const box = await rect.boundingBox()
        await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2)
    }
}

async function thinkingRows(page) {
    return page.$$eval("#thinking tbody tr", (rows) => rows.map((row) => [...row.cells].map((c) => c.textContent)))
}

// A first choice among quiet opening moves, else any legal move.
function chooseMove(game) {
    const legal = game.moves({verbose: true})
    for (const lan of ["e2e4", "g1f3", "d2d4", "b1c3", "f1c4", "c2c4"]) {
        const move = legal.find((m) => m.lan === lan)
        if (move) return move
    }
    return legal[0]
}

// A game as White: legal replies, the move list, thinking lines at least once.
async function playAsWhite(page) {
    await page.select("#move-time", "500")
    let sawThinking = false
    for (let turn = 0; turn < 6 && (turn < 3 || !sawThinking); turn++) {
        const game = replay(await moveList(page))
        if (game.isGameOver()) break
        const move = chooseMove(game)
        await playMove(page, move.from, move.to)
        await waitForPlies(page, game.history().length + 2)
        const after = replay(await moveList(page))
        if (after.history().length !== game.history().length + 2) fail("the engine did not reply once")
        if ((await thinkingRows(page)).length > 0) sawThinking = true
    }
    if (!sawThinking) fail("no thinking line in six engine moves")
    const rows = await thinkingRows(page)
    console.log(`played ${(await moveList(page)).join(" ")}; last thinking: ${rows[0] ? rows[0].join(" | ") : "none (book)"}` +
        `; speed: ${await text(page, "#speed")}`)
    const pgn = await page.$eval("#pgn", (area) => area.value)
    if (!pgn.includes("1. ")) fail("no PGN of the game")
}

// The analysis shows lines that start from the board's position, and from the
// new one after a move on the board.
async function analysisFollows(page, label) {
    await page.click("#analysis")
    const checkLines = async (fen) => {
        await page.waitForFunction(() => document.querySelectorAll("#thinking tbody tr").length > 0,
            {timeout: STEP_TIMEOUT, polling: 100})
        const rows = await thinkingRows(page)
        const line = rows[0][3].split(/\s+/).filter(Boolean)
        if (line.length === 0) fail(`${label}: an analysis line without moves`)
        const game = new Chess(fen)
        for (const san of line) {
            try {
                game.move(san)
            } catch (error) {
                fail(`${label}: analysis line "${rows[0][3]}" does not start from ${fen}`)
            }
        }
        return rows[0]
    }
    const fenBefore = await page.$eval("#fen", (input) => input.value)
    await checkLines(fenBefore)
    const game = new Chess(fenBefore)
    const move = game.move(game.moves({verbose: true})[0])
    await playMove(page, move.from, move.to)
    const started = Date.now()
    await page.waitForFunction((fen) => document.querySelector("#fen").value !== fen, {timeout: 5000}, fenBefore)
    const fenAfter = await page.$eval("#fen", (input) => input.value)
    if (fenAfter !== game.fen()) fail(`${label}: the board shows ${fenAfter}, expected ${game.fen()}`)
    const row = await checkLines(fenAfter)
    console.log(`${label}: analysis followed ${move.san} within ${Date.now() - started} ms of the move: ${row.join(" | ")}`)
    await page.screenshot({path: join(outDir, label + ".png")})
    await page.click("#analysis")
}

// The engine's speed in this browser: a fixed-depth search from the start
// position in a worker of its own, book and learning off (measured, not judged).
async function measureSpeed(page, depth) {
    const last = await page.evaluate((searchDepth) => new Promise((done) => {
        const worker = new Worker("engine-worker.js")
        let info = ""
        worker.onmessage = (event) => {
            const line = String(event.data)
            if (line.startsWith("info depth")) info = line
            if (line.startsWith("bestmove")) {
                worker.terminate()
                done(info)
            }
        }
        for (const line of ["setoption name OwnBook value false", "setoption name Learning value false",
            "position startpos", "go depth " + searchDepth]) worker.postMessage(line)
    }), depth)
    const field = (name) => (new RegExp(name + " (\\d+)").exec(last) || [])[1]
    console.log(`speed in the browser: go depth ${depth} from the start: ${field("nodes")} nodes in ` +
        `${field("time")} ms, ${field("nps")} nodes per second`)
}

async function main() {
    const started = Date.now()
    const isolatedUrl = await startServer([])
    const plainUrl = await startServer(["--no-isolation"])
    const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
        "--disable-component-update", "--disable-sync"]
    if (process.getuid && process.getuid() === 0) args.push("--no-sandbox")
    // The browser is driven over a pipe, so that only the page needs the network (the loopback).
    browser = await puppeteer.launch({executablePath: browserPath, headless: true, args, userDataDir: profile, pipe: true})

    let page = await openPage(isolatedUrl)
    current = page
    if (!/stop a search/.test(await text(page, "#stop-mode"))) fail("the isolated page cannot share the stop flag")
    await waitForText(page, "#learning", /starts from the book/)
    await measureSpeed(page, 11)
    await playAsWhite(page)
    await page.screenshot({path: join(outDir, "game.png")})
    await analysisFollows(page, "analysis")
    checkErrors("game and analysis")

    // A new game hands the finished game to the learning, which is saved.
    await page.click("#new-game")
    await new Promise((done) => setTimeout(done, 1500))
    await page.reload({waitUntil: "load"})
    await waitForText(page, "#engine-status", /is ready/)
    await waitForText(page, "#learning", /kept from earlier visits \(\d+ bytes\)/)
    console.log("after a reload: " + (await text(page, "#learning")))
    checkErrors("reload")
    await page.close()

    page = await openPage(plainUrl)
    current = page
    if (!/fixed time/.test(await text(page, "#stop-mode"))) fail("the page without isolation claims a stop flag")
    await analysisFollows(page, "analysis-stepped")
    checkErrors("analysis without isolation")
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

// The engine in a Web Worker: each message from the page is one UCI input
// line, each engine output line goes back as one message. A search runs to
// its end inside the WebAssembly call, so lines that arrive meanwhile wait in
// the queue; only the shared stop flag reaches a running search.
//
// The learn file lives in IndexedDB (emscripten's IDBFS at /pelgrin), loaded
// before the engine starts and written back after each game.
"use strict"

importScripts("pelgrin-uci.js")

const LEARN_DIR = "/pelgrin"
const LEARN_FILE = LEARN_DIR + "/learnch12.dat"
const BOOK_FILE = "/book/Velkor.bk"   // embedded in the module

let engine = null
let stopFlag = null
let saving = false
const queue = []

self.onmessage = (event) => {
    const data = event.data
    if (data && typeof data === "object") {
        if (data.stopFlag) {
            stopFlag = data.stopFlag
            if (engine) engine.pelgrinStop = stopFlag
        }
        return
    }
    queue.push(String(data))
    drain()
}

function drain() {
    if (!engine) return
    while (queue.length > 0) {
        const line = queue.shift()
        if (/^go\b/.test(line)) engine.pelgrinSearch = (engine.pelgrinSearch | 0) + 1
        const keepGoing = engine.ccall("web_execute_line", "number", ["string"], [line])
        if (/^(ucinewgame|quit)\b/.test(line)) saveLearning()   // the engine wrote its learn file
        if (!keepGoing) {
            queue.length = 0
            return
        }
    }
}

// Copies the learn file from the module's file system into IndexedDB.
function saveLearning() {
    if (saving) return
    saving = true
    engine.FS.syncfs(false, (error) => {
        saving = false
        if (error) console.error("engine worker: saving the learning failed: " + error)
    })
}

function learnFileSize(FS) {
    try {
        return FS.stat(LEARN_FILE).size
    } catch (error) {
        return -1
    }
}

PelgrinModule({
    print: (line) => postMessage(line),
    printErr: (line) => postMessage("info string " + line),
    preRun: [(module) => {
        const FS = module.FS
        FS.mkdir(LEARN_DIR)
        FS.mount(FS.filesystems.IDBFS, {}, LEARN_DIR)
        module.addRunDependency("learning")
        FS.syncfs(true, (error) => {
            if (error) console.error("engine worker: reading the learning failed: " + error)
            module.removeRunDependency("learning")
        })
    }],
}).then((module) => {
    engine = module
    engine.pelgrinStop = stopFlag
    engine.pelgrinSearch = 0
    const size = learnFileSize(engine.FS)
    engine.ccall("web_start", null, ["string", "string"], [BOOK_FILE, LEARN_FILE])
    postMessage(size >= 0 ? `info string learning kept from earlier visits (${size} bytes)`
                          : "info string learning starts from the book")
    drain()
})

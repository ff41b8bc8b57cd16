// The engine in a Web Worker: each message from the page is one UCI input
// line, each engine output line goes back as one message. A search runs to
// its end inside the WebAssembly call, so lines that arrive meanwhile wait in
// the queue; only the shared stop flag reaches a running search.
//
// The learn file lives in IndexedDB (emscripten's IDBFS at /pelgrin), loaded
// before the engine starts and written back after each game.
"use strict"

importScripts("pelgrin-uci.js")

const ENGINE_DIR = "/pelgrin/"
const BOOK_IMAGE = "/book/Velkor.bk"   // embedded in the module
const LEARN_FILE = ENGINE_DIR + "learnch12.dat"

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
        if (/^(ucinewgame|quit)\b/.test(line)) saveLearning()
        if (!keepGoing) {
            queue.length = 0
            return
        }
    }
}

// Writes the engine's learning into the module's file system, then the file
// system into IndexedDB.
function saveLearning() {
    engine.ccall("web_save_learning", null, [], [])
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
        FS.mkdir(ENGINE_DIR)
        FS.mount(FS.filesystems.IDBFS, {}, ENGINE_DIR)
        module.addRunDependency("learning")
        FS.syncfs(true, (error) => {
            if (error) console.error("engine worker: reading the learning failed: " + error)
            // The book beside the learn file, where the engine looks for both.
            FS.writeFile(ENGINE_DIR + "Velkor.bk", FS.readFile(BOOK_IMAGE))
            module.removeRunDependency("learning")
        })
    }],
}).then((module) => {
    engine = module
    engine.pelgrinStop = stopFlag
    engine.pelgrinSearch = 0
    const size = learnFileSize(engine.FS)
    engine.ccall("web_start", null, ["string"], [ENGINE_DIR])
    postMessage(size >= 0 ? `info string learning kept from earlier visits (${size} bytes)`
                          : "info string learning starts from the book")
    drain()
})

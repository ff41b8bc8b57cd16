// The engine in a Web Worker: each message from the page is one UCI input
// line, each engine output line goes back as one message. A search runs to
// its end inside the WebAssembly call, so lines that arrive meanwhile wait in
// the queue; only the shared stop flag reaches a running search.
//
// The learn file lives in IndexedDB (emscripten's IDBFS at /pelgrin), loaded
// before the engine starts (or replaced then by one the person imports, or
// removed by a reset, and saved so at once). One page at a time keeps it (the page holds a
// lock and says so with {role: "writer"}); it is written back after each game
// and whenever the page asks ("savelearning"). A "reader" reads it and plays
// without writing it back, until {takeOver} makes it the writer: the stored
// file is read again and this page's own learning joins it, so that no page
// ever writes a stale copy over another's games.
"use strict"

// A cross-origin isolated page has shared memory: the threaded module, whose
// helper threads are workers of their own that load the same script.
const THREADED = Boolean(self.crossOriginIsolated && typeof SharedArrayBuffer === "function")
const MODULE_SCRIPT = THREADED ? "pelgrin-uci-threads.js" : "pelgrin-uci.js"
importScripts(MODULE_SCRIPT)

const LEARN_DIR = "/pelgrin"
const LEARN_FILE = LEARN_DIR + "/learnch12.dat"
const BOOK_FILE = "/book/Velkor.bk"   // embedded in the module

let engine = null
let stopFlag = null
let role = null
let paused = false       // while the stored file is read again
let saving = false
let saveAgain = false
const saved = []         // called once the learn file is in IndexedDB
const queue = []

self.onmessage = (event) => {
    const data = event.data
    if (data && typeof data === "object") {
        if (data.stopFlag) {
            stopFlag = data.stopFlag
            if (engine) engine.pelgrinStop = stopFlag
        }
        if (data.role && !role) {
            role = data.role
            startModule(role === "writer" && data.replace ? new Uint8Array(data.replace) : null,
                role === "writer" && data.reset === true)
        }
        if (data.takeOver) takeOver()
        if (data.exportLearning) exportLearning()
        return
    }
    queue.push(String(data))
    drain()
}

function drain() {
    if (!engine || paused) return
    while (queue.length > 0 && !paused) {
        const line = queue.shift()
        if (/^go\b/.test(line)) engine.pelgrinSearch = (engine.pelgrinSearch | 0) + 1
        const keepGoing = engine.ccall("web_execute_line", "number", ["string"], [line])
        // The engine wrote its learn file (when its table changed).
        if (/^(ucinewgame|quit|savelearning)\b/.test(line)) saveLearning(/^savelearning\b/.test(line) ? reportSave : undefined)
        if (!keepGoing) {
            queue.length = 0
            return
        }
    }
}

// Copies the learn file from the module's file system into IndexedDB.
// A save asked for while one runs is made after it, and whoever waits is
// called only once the last of them has ended.
function saveLearning(done) {
    if (role !== "writer") return
    if (done) saved.push(done)
    if (saving) {
        saveAgain = true
        return
    }
    saving = true
    engine.FS.syncfs(false, (error) => {
        saving = false
        if (error) console.error("engine worker: saving the learning failed: " + error)
        if (saveAgain) {
            saveAgain = false
            saveLearning()
        } else {
            for (const callback of saved.splice(0)) callback()
        }
    })
}

// After a save the page asked for (each move of the engine's, a game's
// end) the page's note says what is kept now, once the file has changed
// since the note last spoke of it (it said "starts from the book" still
// after the first game was saved).
let reportedSize = null
function reportSave() {
    const size = learnFileSize()
    if (role !== "writer" || size < 0 || size === reportedSize) return
    reportedSize = size
    postMessage(`info string learning saved in this browser (${size} bytes)`)
}

function learnFileSize() {
    try {
        return engine.FS.stat(LEARN_FILE).size
    } catch (error) {
        return -1
    }
}

function removeLocalFile() {
    try {
        engine.FS.unlink(LEARN_FILE)
    } catch (error) {
        // none yet
    }
}

function takeOver() {
    if (role === "writer") return
    if (!engine) {
        role = "writer"
        return
    }
    paused = true
    removeLocalFile()
    engine.FS.syncfs(true, (error) => {
        if (error) console.error("engine worker: reading the learning failed: " + error)
        const joined = engine.ccall("web_merge_learning", "number", ["string"], [LEARN_FILE])
        role = "writer"
        engine.ccall("web_execute_line", "number", ["string"], ["savelearning"])
        saveLearning()
        postMessage("info string learning kept by this tab now" + (joined ? " (the stored file and this tab's games)" : ""))
        paused = false
        drain()
    })
}

function exportLearning() {
    if (!engine) return
    if (role === "writer") engine.ccall("web_execute_line", "number", ["string"], ["savelearning"])
    let bytes = null
    try {
        bytes = engine.FS.readFile(LEARN_FILE)
    } catch (error) {
        bytes = new Uint8Array(0)
    }
    postMessage({learnFile: bytes})
}

// replacement: a learn file from the person to use and keep in place of the
// stored one; reset: none (back to the book). Either is saved at once.
function startModule(replacement, reset) {
    PelgrinModule({
        mainScriptUrlOrBlob: MODULE_SCRIPT,
        print: (line) => postMessage(line),
        printErr: (line) => postMessage("info string " + line),
        preRun: [(module) => {
            const FS = module.FS
            FS.mkdir(LEARN_DIR)
            FS.mount(FS.filesystems.IDBFS, {}, LEARN_DIR)
            module.addRunDependency("learning")
            FS.syncfs(true, (error) => {
                if (error) console.error("engine worker: reading the learning failed: " + error)
                if (replacement || reset) {
                    try {
                        FS.unlink(LEARN_FILE)
                    } catch (missing) {
                        // none stored
                    }
                }
                if (replacement) FS.writeFile(LEARN_FILE, replacement)
                module.removeRunDependency("learning")
            })
        }],
    }).then((module) => {
        engine = module
        engine.pelgrinStop = stopFlag
        engine.pelgrinSearch = 0
        const size = learnFileSize()
        reportedSize = size
        engine.ccall("web_start", null, ["string", "string"], [BOOK_FILE, LEARN_FILE])
        postMessage(size >= 0 ? `info string learning kept from earlier visits (${size} bytes)`
                              : "info string learning starts from the book")
        if (replacement || reset) saveLearning()
        drain()
    })
}

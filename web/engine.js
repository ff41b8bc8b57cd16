// The page's side of the engine worker: UCI lines go in and come out one per
// message. A running search can be stopped at once only through a shared
// flag, which needs a cross-origin isolated page; elsewhere the worker reads
// no message before the search ends, so the page searches in short steps
// and, to end a long search at once, ends the worker and starts a new one
// (the module comes from the cache, the learning from the stored file).
//
// role: "writer" when this page keeps the learn file, "reader" when another
// page does (this one then plays without saving until takeOver()).

export class Engine {
    constructor(workerUrl, role) {
        this.workerUrl = workerUrl
        this.role = role
        this.listeners = []
        this.searches = 0          // "go" lines sent, numbered from 1
        this.stopFlag = null
        if (globalThis.crossOriginIsolated && typeof SharedArrayBuffer === "function") {
            this.stopFlag = new Int32Array(new SharedArrayBuffer(4))
        }
        this.start()
    }

    // learnFile: {replace: bytes} or {reset: true} puts a learn file in place
    // of the stored one (or none) before the engine reads it.
    start(learnFile = {}) {
        this.worker = new Worker(this.workerUrl)
        this.worker.postMessage({role: this.role, ...learnFile})
        if (this.stopFlag) {
            Atomics.store(this.stopFlag, 0, 0)
            this.searches = 0
            this.worker.postMessage({stopFlag: this.stopFlag})
        }
        this.worker.onmessage = (event) => {
            for (const listener of this.listeners) listener(event.data)
        }
        this.worker.onerror = (event) => {
            console.error("engine worker: " + (event.message || "failed to start"))
        }
    }

    // A new worker in place of the old one, which is ended wherever it is.
    restart(learnFile) {
        this.worker.terminate()
        this.start(learnFile)
    }

    get canStop() {
        return this.stopFlag !== null
    }

    onLine(listener) {
        this.listeners.push(listener)
    }

    send(line) {
        if (/^go\b/.test(line)) this.searches++
        this.worker.postMessage(line)
    }

    // Messages for the worker itself: {takeOver}, {exportLearning}.
    request(message) {
        if (message.takeOver) this.role = "writer"
        this.worker.postMessage(message)
    }

    // Ends every search sent so far: the worker's clock poll sees the flag
    // reach the number of the search it runs.
    stop() {
        if (this.stopFlag) Atomics.store(this.stopFlag, 0, this.searches)
        this.worker.postMessage("stop")
    }
}

// The engine's "info" lines are read by src/score.js.
export {parseInfo} from "./src/score.js"

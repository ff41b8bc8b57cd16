// A small static file server for the page, with the two headers that make it
// cross-origin isolated (so that the page can share a stop flag with the
// engine worker). Text, scripts and the module go out compressed (brotli or
// gzip, as the browser accepts), every answer carries an ETag and a
// Last-Modified date, and a request that names them gets a 304 with no body.
//   node server.mjs [DIRECTORY] [--port N] [--host H] [--no-isolation] [--log]
// --log prints a line for each answer after the first: "log STATUS BYTES PATH".
// Port 0 picks a free port. The first line printed is the page's address.
import {createServer} from "node:http"
import {readFile, stat} from "node:fs/promises"
import {createHash} from "node:crypto"
import {brotliCompressSync, constants as zlib, gzipSync} from "node:zlib"
import {extname, join, normalize, resolve, sep} from "node:path"

const TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".mjs": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".svg": "image/svg+xml",
    ".wasm": "application/wasm",
    ".json": "application/json",
    ".png": "image/png",
    ".webmanifest": "application/manifest+json",
    ".txt": "text/plain; charset=utf-8",
}
const COMPRESSED = new Set([".html", ".js", ".mjs", ".css", ".svg", ".wasm", ".json", ".webmanifest", ".txt"])

// Each file once read and compressed, while its size and date stay the same.
const cache = new Map()
async function entryFor(file) {
    const info = await stat(file)
    if (!info.isFile()) return null
    const stamp = info.size + ":" + info.mtimeMs
    const known = cache.get(file)
    if (known && known.stamp === stamp) return known
    const body = await readFile(file)
    const entry = {
        stamp, body,
        etag: '"' + createHash("sha1").update(body).digest("base64url").slice(0, 20) + '"',
        modified: new Date(Math.floor(info.mtimeMs / 1000) * 1000).toUTCString(),
        type: TYPES[extname(file)] || "application/octet-stream",
        encoded: {},
    }
    if (COMPRESSED.has(extname(file)) && body.length > 512) {
        entry.encoded.br = brotliCompressSync(body, {params: {[zlib.BROTLI_PARAM_QUALITY]: 9}})
        entry.encoded.gzip = gzipSync(body, {level: 9})
    }
    cache.set(file, entry)
    return entry
}

function notModified(request, entry) {
    const tags = request.headers["if-none-match"]
    if (tags) return tags.split(",").some((tag) => tag.trim().replace(/^W\//, "") === entry.etag)
    const since = request.headers["if-modified-since"]
    return Boolean(since) && Date.parse(since) >= Date.parse(entry.modified)
}

const args = process.argv.slice(2)
let root = "."
let port = 8080
let host = "127.0.0.1"
let isolated = true
let logging = false
for (let i = 0; i < args.length; i++) {
    if (args[i] === "--port") port = Number(args[++i])
    else if (args[i] === "--host") host = args[++i]
    else if (args[i] === "--no-isolation") isolated = false
    else if (args[i] === "--log") logging = true
    else root = args[i]
}
root = resolve(root)
if (!Number.isInteger(port) || port < 0 || port > 65535) {
    console.error("Pelgrin: --port takes a port number from 0 to 65535 (0 picks any free port)")
    process.exit(2)
}

// The file under the root that a request path names, or null when it leaves the root.
function fileFor(url) {
    let path
    try {
        path = decodeURIComponent(new URL(url, "http://page").pathname)
    } catch (error) {
        return null
    }
    if (path.includes("\0")) return null
    if (path.endsWith("/")) path += "index.html"
    const file = normalize(join(root, path))
    return file === root || file.startsWith(root + sep) ? file : null
}

const server = createServer(async (request, response) => {
    const headers = {"Cache-Control": "no-cache"}
    if (isolated) {
        headers["Cross-Origin-Opener-Policy"] = "same-origin"
        headers["Cross-Origin-Embedder-Policy"] = "require-corp"
    }
    const file = fileFor(request.url)
    if (request.method !== "GET" && request.method !== "HEAD") {
        response.writeHead(405, headers).end()
        return
    }
    try {
        const entry = file ? await entryFor(file) : null
        if (!entry) throw new Error("not a file")
        // Cached, but asked again each time: a validator answers with a 304.
        Object.assign(headers, {"Content-Type": entry.type, "ETag": entry.etag, "Last-Modified": entry.modified,
            "Vary": "Accept-Encoding"})
        if (notModified(request, entry)) {
            response.writeHead(304, headers).end()
            if (logging) console.log(`log 304 0 ${request.url}`)
            return
        }
        const accepted = String(request.headers["accept-encoding"] || "")
        let body = entry.body
        for (const coding of ["br", "gzip"]) {
            if (entry.encoded[coding] && new RegExp("\\b" + coding + "\\b").test(accepted)) {
                headers["Content-Encoding"] = coding
                body = entry.encoded[coding]
                break
            }
        }
        headers["Content-Length"] = body.length
        response.writeHead(200, headers).end(request.method === "HEAD" ? undefined : body)
        if (logging) console.log(`log 200 ${request.method === "HEAD" ? 0 : body.length} ${request.url}`)
    } catch (error) {
        response.writeHead(404, {...headers, "Content-Type": "text/plain"}).end("not found\n")
    }
})

// A port that is taken or refused is the user's to change: say so in one line.
server.on("error", (error) => {
    if (error.code === "EADDRINUSE") {
        console.error(`Pelgrin: port ${port} on ${host} is in use by another program; ` +
            "choose another with --port N (bash tools/web.sh serve --port 8081), or --port 0 for any free port")
    } else if (error.code === "EACCES") {
        console.error(`Pelgrin: no permission to listen on port ${port} of ${host}; ` +
            "choose a port above 1023 with --port N, or --port 0 for any free port")
    } else if (error.code === "EADDRNOTAVAIL") {
        console.error(`Pelgrin: ${host} is not an address of this machine; choose another with --host H`)
    } else {
        console.error(`Pelgrin: cannot serve on ${host}:${port}: ${error.message}`)
    }
    process.exit(1)
})

server.listen(port, host, () => {
    const address = server.address()
    console.log(`Pelgrin: http://${host}:${address.port}/` + (isolated ? "" : " (not cross-origin isolated)"))
})

// The page's service worker: the files of the page are kept in a cache of
// this build (its name changes with every build of the page), served from it
// at once, and checked again in the background (the server's validators make
// that a 304 when nothing changed), so the page works offline once loaded.
"use strict"

const CACHE = "pelgrin-BUILD_ID"
const FILES = BUILD_FILES

self.addEventListener("install", (event) => {
    event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()))
})

self.addEventListener("activate", (event) => {
    event.waitUntil(caches.keys()
        .then((names) => Promise.all(names.filter((name) => name.startsWith("pelgrin-") && name !== CACHE)
            .map((name) => caches.delete(name))))
        .then(() => self.clients.claim()))
})

self.addEventListener("fetch", (event) => {
    const request = event.request
    if (request.method !== "GET" || new URL(request.url).origin !== location.origin) return
    event.respondWith(caches.open(CACHE).then(async (cache) => {
        const cached = await cache.match(request, {ignoreSearch: true})
        const fresh = fetch(request).then((response) => {
            if (response.ok) cache.put(request, response.clone())
            return response
        })
        if (cached) {
            event.waitUntil(fresh.catch(() => {}))
            return cached
        }
        return fresh
    }))
})

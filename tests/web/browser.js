// SPDX-License-Identifier: MIT
// What the page test and the page benchmark share: the system's Chromium as
// playwright-core launches it, and a static server for the page's folder.
"use strict";

const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");

const ContentTypes = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm" };

function FindOnPath(name) {
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    const candidate = path.join(dir, name);
    if (dir && fs.existsSync(candidate)) {
      return candidate;
    }
  }
  throw new Error(name + " is not on PATH");
}

// The launch options for headless Chromium: the system's browser, nothing
// fetched in the background. Chromium's sandbox cannot start as root (a
// container's usual user), so only root runs it without one.
function ChromiumOptions() {
  return {
    executablePath: FindOnPath("chromium"),
    headless: true,
    chromiumSandbox: process.getuid() !== 0,
    args: [
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  };
}

// The folder, read-only, on an ephemeral port of the loopback address; resolves
// to the server, whose origin() is the address to load from.
function Serve(dir) {
  const root = path.resolve(dir);
  return new Promise((resolve) => {
    const server = http.createServer((request, response) => {
      const name = path.normalize(decodeURIComponent(new URL(request.url, "http://x").pathname));
      const file = path.join(root, name);
      if (!file.startsWith(root + path.sep) || !fs.existsSync(file)) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, { "Content-Type": ContentTypes[path.extname(file)] || "application/octet-stream" });
      response.end(fs.readFileSync(file));
    });
    server.origin = () => `http://127.0.0.1:${server.address().port}`;
    server.listen(0, "127.0.0.1", () => resolve(server));
  });
}

module.exports = { ChromiumOptions, Serve };

// SPDX-License-Identifier: MIT
// The page in headless Chromium: time to the first frame, the CPU the page
// uses while the display runs, and the tick rate it kept.
//
// With WINDOW_CPU (the native window's CPU in percent of one core at the same
// picture size, as bench/window_bench.sh measures it), the renderer process's
// CPU is also given as a multiple of it.
//
// usage: node bench/web_bench.js PAGE_DIR SECONDS [WINDOW_CPU]   (NODE_PATH must find playwright-core)
"use strict";

const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const { pathToFileURL } = require("node:url");
const { chromium } = require("playwright-core");
const { ChromiumOptions, Serve } = require("../tests/web/browser.js");

const [pageDir, secondsText, windowCpuText] = process.argv.slice(2);
const seconds = Number(secondsText || 10);
const windowCpu = Number(windowCpuText || 0);
const ticksPerSecond = 125875 / 1796;
// The window bench's picture: 320 x 200 at scale 3, shown 4:3.
const viewport = { width: 960, height: 720 };
// This script, whose descendants are the browsers it starts.
const root = process.pid;
const clockTicks = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "latin1" }));

// Chromium's kind of process: the --type of a child, "browser" for the first.
function processKind(pid) {
  try {
    const type = fs.readFileSync(`/proc/${pid}/cmdline`, "latin1").split(/[\0 ]/).find((arg) => arg.startsWith("--type="));
    return type ? type.slice("--type=".length) : "browser";
  } catch {
    return "gone";
  }
}

// User plus system CPU seconds and the kind of each descendant of a process,
// by pid: here the browser that this script started, with its renderer and
// helper processes.
function treeCpu(root) {
  const parents = new Map();
  const cpu = new Map();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) {
      continue;
    }
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${entry}/stat`, "latin1");
    } catch {
      continue;
    }
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    parents.set(Number(entry), Number(fields[1]));
    cpu.set(Number(entry), (Number(fields[11]) + Number(fields[12])) / clockTicks);
  }
  const tree = new Map();
  for (const [pid, seconds] of cpu) {
    for (let at = parents.get(pid); at > 1; at = parents.get(at)) {
      if (at === root) {
        tree.set(pid, { seconds, kind: processKind(pid) });
        break;
      }
    }
  }
  return tree;
}

// The CPU seconds the tree used between two samples, in all and by kind of
// process; processes that ended meanwhile are left out of both.
function cpuBetween(from, to) {
  const byKind = new Map();
  let total = 0;
  for (const [pid, { seconds, kind }] of to) {
    const used = seconds - (from.has(pid) ? from.get(pid).seconds : 0);
    total += used;
    byKind.set(kind, (byKind.get(kind) || 0) + used);
  }
  return { total, byKind };
}

async function firstFrameMs(browser, url) {
  const page = await browser.newPage({ viewport });
  await page.goto(url);
  await page.waitForFunction(() => Module.firstFrameMs !== undefined);
  const ms = await page.evaluate(() => Module.firstFrameMs);
  await page.close();
  return ms;
}

// The CPU the page uses while the display runs, in a browser of its own: the
// page's main thread, the browser's processes in all and by kind, and the
// ticks and frames shown.
async function Running(url) {
  const browser = await chromium.launch(ChromiumOptions());
  const page = await browser.newPage({ viewport });
  const session = await page.context().newCDPSession(page);
  await session.send("Performance.enable");
  await page.goto(url);
  await page.waitForFunction(() => Module.framesShown >= 70);
  const taskSeconds = async () =>
    (await session.send("Performance.getMetrics")).metrics.find((m) => m.name === "TaskDuration").value;
  const state = () => page.evaluate(() => ({ tick: Module.tick, shown: Module.framesShown, at: Module.lastFrameMs }));
  const from = { tree: treeCpu(root), task: await taskSeconds(), wall: Date.now(), state: await state() };
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const to = { tree: treeCpu(root), task: await taskSeconds(), wall: Date.now(), state: await state() };
  await browser.close();
  const wall = (to.wall - from.wall) / 1000;
  return {
    wall,
    mainThread: (to.task - from.task) / wall,
    used: cpuBetween(from.tree, to.tree),
    rate: (to.state.tick - from.state.tick) / ((to.state.at - from.state.at) / 1000),
    shown: to.state.shown - from.state.shown,
    ticks: to.state.tick - from.state.tick,
  };
}

// The renderer's CPU for the least a page can show of a changing picture: a
// 320 x 200 canvas scaled as the page scales it, one pixel changed and the
// whole put again at every paint, and nothing else.
async function FloorCpu() {
  const browser = await chromium.launch(ChromiumOptions());
  const page = await browser.newPage({ viewport });
  await page.setContent(`<canvas width="320" height="200" style="width: 960px; height: 720px; image-rendering: pixelated"></canvas>`);
  await page.evaluate(() => {
    const context = document.querySelector("canvas").getContext("2d", { alpha: false });
    const image = new ImageData(320, 200);
    let n = 0;
    const paint = () => {
      image.data[(n++ % 64000) * 4] = n & 0xFF;
      context.putImageData(image, 0, 0);
      requestAnimationFrame(paint);
    };
    requestAnimationFrame(paint);
  });
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const from = { tree: treeCpu(root), wall: Date.now() };
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const used = cpuBetween(from.tree, treeCpu(root));
  const wall = (Date.now() - from.wall) / 1000;
  await browser.close();
  return (used.byKind.get("renderer") || 0) / wall;
}

(async () => {
  const dir = path.resolve(pageDir);
  const server = await Serve(dir);
  const origin = server.origin();
  const url = `${origin}/index.html?calm=0&start=12:00:00.00`;
  const browser = await chromium.launch(ChromiumOptions());
  // A first load warms the browser's caches; the next ones are what a reader meets.
  await firstFrameMs(browser, url);
  const served = [];
  const single = [];
  for (let i = 0; i < 5; ++i) {
    served.push(await firstFrameMs(browser, url));
    single.push(await firstFrameMs(browser, `${pathToFileURL(path.join(dir, "vgaflow.html")).href}?calm=0&start=12:00:00.00`));
  }
  const median = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];

  const idleFrom = treeCpu(root);
  await new Promise((resolve) => setTimeout(resolve, 2000));
  const idlePerSecond = cpuBetween(idleFrom, treeCpu(root)).total / 2;
  await browser.close();

  const run = await Running(url);
  server.close();
  const floor = await FloorCpu();

  console.log(`first frame      served ${median(served).toFixed(0)} ms, one file from disk ${median(single).toFixed(0)} ms after navigation (median of 5)`);
  console.log(`idle browser     ${(100 * idlePerSecond).toFixed(1)}% of one core with no page`);
  const share = (cpuSeconds, wall) => `${(100 * cpuSeconds / wall).toFixed(1)}%`;
  console.log(`page main thread ${(100 * run.mainThread).toFixed(1)}% of one core over ${run.wall.toFixed(1)} s`);
  const kinds = Array.from(run.used.byKind, ([kind, cpuSeconds]) => `${kind} ${share(cpuSeconds, run.wall)}`).join(", ");
  console.log(`Chromium, all    ${share(run.used.total, run.wall)} of one core (${kinds})`);
  if (windowCpu > 0) {
    const renderer = 100 * (run.used.byKind.get("renderer") || 0) / run.wall;
    console.log(`renderer         ${(renderer / windowCpu).toFixed(2)}x the window's ${windowCpu.toFixed(2)}% at the same picture size`);
  }
  console.log(`renderer floor   ${(100 * floor).toFixed(1)}% of one core` +
              (windowCpu > 0 ? ` = ${(100 * floor / windowCpu).toFixed(2)}x the window's` : "") +
              ` for a bare 320 x 200 canvas put at every paint`);
  console.log(`tick rate        ${run.rate.toFixed(3)} Hz against ${ticksPerSecond.toFixed(3)} Hz; ${run.shown} frames shown of ${run.ticks} ticks`);
})().catch((error) => {
  console.error("web_bench: " + error.message);
  process.exit(1);
});

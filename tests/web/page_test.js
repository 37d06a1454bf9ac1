// SPDX-License-Identifier: MIT
// The page in the system's headless Chromium, against the native program: the
// picture, the frame after the first figure byte for byte, the keys and full
// screen, the credit screen in the console font, a reported failure, the pace,
// the page on a phone, and the page in one file opened from disk.
//
// VGAFLOW_PAGE_DIR: the web build's page folder; VGAFLOW_NATIVE: the native binary.
"use strict";

const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { after, before, test } = require("node:test");
const { pathToFileURL } = require("node:url");
const { chromium } = require("playwright-core");
const { ChromiumOptions, Serve } = require("./browser.js");
const { ExpectTheNoticeFirst } = require("./notice.js");
const { DecodePng } = require("./png.js");

const PageDir = path.resolve(process.env.VGAFLOW_PAGE_DIR);
const Native = path.resolve(process.env.VGAFLOW_NATIVE);
const TicksPerSecond = 125875 / 1796;
// Device pixels: 1.5 x 700 x 500 fits a whole scale of 3, 960 x 720.
const Viewport = { width: 700, height: 500 };
const DeviceScale = 1.5;
const WholeScale = 3;
// A phone held upright, in Chromium's mobile emulation.
const Phone = { width: 390, height: 844 };
const PhoneScale = 3;
const TextColours = [0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
                     0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff];
const TextPicture = { width: 720, height: 400, cellWidth: 9, cellHeight: 16 };

let scratch;
let server;
let origin;
let context;
const requests = [];

// Runs the native program; its standard output (the credit screen, as plain
// text without a terminal) and standard error (the log).
function RunNative(args) {
  const result = { stdout: "", stderr: "" };
  const stderrFile = path.join(scratch, "native-stderr.txt");
  const stderrFd = fs.openSync(stderrFile, "w");
  try {
    result.stdout = execFileSync(Native, args, { stdio: ["ignore", "pipe", stderrFd], encoding: "latin1" });
  } finally {
    fs.closeSync(stderrFd);
  }
  result.stderr = fs.readFileSync(stderrFile, "latin1");
  return result;
}

// The native headless program's frame once the first figure is drawn: the
// frame number where the log starts figure 2, and that frame's indexed PNG.
function NativeFrameAfterFigureOne(start, numberWords) {
  const log = RunNative(["--backend=headless", "--start-time=" + start, "--cycles=1", "--verbose", ...numberWords]);
  const match = log.stderr.match(/^(\d+) \S+ figure 2/m);
  assert.ok(match, "the native log has no figure 2 line:\n" + log.stderr);
  const frame = Number(match[1]);
  const file = path.join(scratch, `native-${start.replace(/\W/g, "")}-${numberWords.join("_")}.png`);
  RunNative(["--backend=headless", "--start-time=" + start, "--frames=" + frame, "--record=" + file, ...numberWords]);
  return { frame, png: DecodePng(fs.readFileSync(file)) };
}

// The native headless program's frame at tick, as an indexed PNG.
function NativeFrame(start, tick, args) {
  const file = path.join(scratch, `native-${start.replace(/\W/g, "")}-${tick}-${args.join("_")}.png`);
  RunNative(["--backend=headless", "--start-time=" + start, "--frames=" + tick, "--record=" + file, ...args]);
  return DecodePng(fs.readFileSync(file));
}

// The frame the page captured equals the native one: every index, and the
// colour table as eight-bit levels.
function ExpectCapturedIs(captured, png, what) {
  assert.equal(png.colourType, 3, "the native frame is an indexed PNG");
  assert.equal(captured.pixels.length, png.data.length);
  const different = captured.pixels.findIndex((index, at) => index !== png.data[at]);
  assert.equal(different, -1, `${what}: pixel ${different} differs from the native frame`);
  assert.deepEqual(captured.colours.map(EightBit), Array.from(png.palette.subarray(0, 768)), `${what}: colour table`);
}

// Captures the page's frame shown n-th, once the page shows it.
async function Capture(page, n) {
  await page.evaluate((frame) => {
    Module.debug.captured = null;
    Module.debug.captureFrame = frame;
  }, n);
  await page.waitForFunction(() => Module.debug.captured, null, { timeout: 120000 });
  return page.evaluate(() => Module.debug.captured);
}

function EightBit(level) {
  return Math.floor((level * 255 + 31) / 63);
}

async function OpenPage(url, debug) {
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.errors = errors;
  if (debug) {
    await page.addInitScript((settings) => {
      window.vgaflowDebug = settings;
    }, debug);
  }
  await page.goto(url);
  return page;
}

// The page's frame after figure 1 equals the native frame: every index, and
// the colour table as eight-bit levels.
async function ExpectSameFrameAsNative(url, start, numberWords) {
  const native = NativeFrameAfterFigureOne(start, numberWords);
  const page = await OpenPage(url, { captureFrame: native.frame });
  await page.waitForFunction(() => Module.debug.captured, null, { timeout: 60000 });
  const captured = await page.evaluate(() => Module.debug.captured);
  assert.deepEqual(page.errors, []);
  await page.close();
  ExpectCapturedIs(captured, native.png, `${url}, frame ${native.frame}`);
}

function FrameCount(page) {
  return page.evaluate(() => Module.framesShown || 0);
}

async function WaitForMoreFrames(page, count) {
  const from = await FrameCount(page);
  await page.waitForFunction((target) => Module.framesShown >= target, from + count, { timeout: 10000 });
}

function Symmetry(png) {
  const { width, height, channels, data } = png;
  let lit = 0;
  let unlike = 0;
  const Near = 24;
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const at = (y * width + x) * channels;
      const mirrors = [(y * width + (width - 1 - x)) * channels, ((height - 1 - y) * width + x) * channels];
      if (data[at] + data[at + 1] + data[at + 2] > 0) {
        ++lit;
      }
      for (const other of mirrors) {
        for (let c = 0; c < 3; ++c) {
          if (Math.abs(data[at + c] - data[other + c]) > Near) {
            ++unlike;
            break;
          }
        }
      }
    }
  }
  return { lit: lit / (width * height), unlike: unlike / (2 * width * height) };
}

// Every frame pixel is WholeScale device pixels wide: each group of columns is one colour.
function ColumnsComeInWholeScale(png) {
  const { width, height, channels, data } = png;
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const first = (y * width + x - (x % WholeScale)) * channels;
      const at = (y * width + x) * channels;
      if (data[at] !== data[first] || data[at + 1] !== data[first + 1] || data[at + 2] !== data[first + 2]) {
        return false;
      }
    }
  }
  return true;
}

// The picture's colour at (x, y) as 0xRRGGBB.
function ColourAt(png, x, y) {
  const at = (y * png.width + x) * png.channels;
  return (png.data[at] << 16) | (png.data[at + 1] << 8) | png.data[at + 2];
}

// The text screen's size in device pixels where a mouse points: the largest
// whole scale that fits in 4:3.
function TextScreenIn4To3(deviceWidth, deviceHeight) {
  const fit = Math.min(deviceWidth / 720, deviceHeight / 540);
  const scale = fit >= 1 ? Math.floor(fit) : fit;
  return { width: 720 * scale, height: 540 * scale };
}

// The credit screen as the page shows it: the text canvas's own 720 x 400
// picture, in which every cell of one character has the same dots and each
// part of the credits its colour, shown sharp at shown (its size in device
// pixels): every device pixel one of the sixteen text colours, and the centre
// of every dot the dot's colour, as far as the window shows it.
async function ExpectTextScreen(page, shown) {
  const dataUrl = await page.evaluate(() => document.getElementById("text-screen").toDataURL("image/png"));
  const picture = DecodePng(Buffer.from(dataUrl.split(",")[1], "base64"));
  assert.equal(picture.width, TextPicture.width);
  assert.equal(picture.height, TextPicture.height);
  const view = await page.evaluate(() => {
    const rect = document.getElementById("text-screen").getBoundingClientRect();
    const left = Math.max(rect.left, 0);
    const top = Math.max(rect.top, 0);
    return {
      box: { x: rect.left, y: rect.top, width: rect.width, height: rect.height },
      clip: { x: left, y: top, width: Math.min(rect.right, innerWidth) - left,
              height: Math.min(rect.bottom, innerHeight) - top },
      ratio: devicePixelRatio,
    };
  });
  assert.equal(Math.round(view.box.width * view.ratio), shown.width, "the text screen's width");
  assert.equal(Math.round(view.box.height * view.ratio), shown.height, "the text screen's height");
  const shot = DecodePng(await page.screenshot({ clip: view.clip, animations: "disabled" }));
  const palette = new Set(TextColours);
  for (let y = 0; y < shot.height; ++y) {
    for (let x = 0; x < shot.width; ++x) {
      assert.ok(palette.has(ColourAt(shot, x, y)), `device pixel ${x}, ${y} is blurred`);
    }
  }
  const left = (view.clip.x - view.box.x) * view.ratio;
  const top = (view.clip.y - view.box.y) * view.ratio;
  for (let y = 0; y < picture.height; ++y) {
    const shownY = Math.floor(((y + 0.5) * shown.height) / picture.height - top);
    for (let x = 0; x < picture.width; ++x) {
      const shownX = Math.floor(((x + 0.5) * shown.width) / picture.width - left);
      if (shownX >= 0 && shownX < shot.width && shownY >= 0 && shownY < shot.height) {
        assert.equal(ColourAt(shot, shownX, shownY), ColourAt(picture, x, y), `dot ${x}, ${y} is not shown as drawn`);
      }
    }
  }
  // A cell's dots in its foreground, as a string, and the colours it uses.
  const cell = (row, column) => {
    let dots = "";
    const colours = new Set();
    for (let y = 0; y < TextPicture.cellHeight; ++y) {
      for (let x = 0; x < TextPicture.cellWidth; ++x) {
        const colour = ColourAt(picture, column * TextPicture.cellWidth + x, row * TextPicture.cellHeight + y);
        dots += colour === 0 ? "." : "#";
        colours.add(colour);
      }
    }
    return { dots, colours: Array.from(colours).filter((colour) => colour !== 0) };
  };
  assert.deepEqual(cell(0, 28).colours, [0xffff55], "V is yellow");
  assert.deepEqual(cell(0, 31).colours, [0xff5555], "i is light red");
  assert.deepEqual(cell(3, 0).colours, [0x5555ff], "O is light blue");
  const star = cell(6, 0);
  assert.deepEqual(star.colours, [0xffffff], "the rule is white");
  for (let column = 1; column < 71; ++column) {
    assert.equal(cell(6, column).dots, star.dots, `the rule's star ${column} has the first one's dots`);
  }
  assert.equal(cell(6, 71).dots, ".".repeat(TextPicture.cellWidth * TextPicture.cellHeight), "a blank cell");
  assert.notEqual(cell(3, 0).dots, cell(4, 0).dots, "O and M have dots of their own");
  assert.equal(cell(3, 7).dots, cell(0, 28).dots, "both capital Vs look the same");
  assert.equal(cell(3, 9).dots, cell(0, 30).dots, "both capital Ks look the same");
}

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), "vgaflow-page-test-"));
  server = await Serve(PageDir);
  origin = server.origin();
  context = await chromium.launchPersistentContext(path.join(scratch, "profile"), {
    ...ChromiumOptions(),
    viewport: Viewport,
    deviceScaleFactor: DeviceScale,
  });
  context.on("request", (request) => requests.push(request.url()));
});

after(async () => {
  if (context) {
    await context.close();
  }
  if (server) {
    server.close();
  }
  fs.rmSync(scratch, { recursive: true, force: true });
});

test("the picture is four-fold symmetric, 4:3, sharp; page keys stay the page's; a key ends it with the credits", async () => {
  const page = await OpenPage(`${origin}/index.html?calm=0&start=12:00:00.00`);
  await page.waitForFunction(() => Module.firstFrameMs !== undefined && performance.now() - Module.firstFrameMs >= 2000);
  const shot = DecodePng(await page.locator("#screen").screenshot({ animations: "disabled" }));
  assert.equal(shot.width, 320 * WholeScale);
  assert.equal(shot.height, 240 * WholeScale, "4:3 at the largest whole scale that fits");
  assert.ok(ColumnsComeInWholeScale(shot), "every frame pixel is three device pixels wide, unblurred");
  const symmetry = Symmetry(shot);
  assert.ok(symmetry.lit > 0.01, `the picture is drawn (${symmetry.lit} of the pixels lit)`);
  assert.ok(symmetry.unlike < 0.005, `mirror images agree (${symmetry.unlike} of the pixels differ)`);

  // Full screen belongs to the page: each of its keys and the double-click
  // toggles it, and the program goes on, as it would not after a key.
  const fullScreen = (on) => page.waitForFunction((want) => (document.fullscreenElement !== null) === want, on);
  await page.keyboard.press("F11");
  await fullScreen(true);
  await page.keyboard.press("Alt+Enter");
  await fullScreen(false);
  await page.mouse.dblclick(Viewport.width / 2, Viewport.height / 2);
  await fullScreen(true);
  await WaitForMoreFrames(page, 20);
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById("text-screen")).display),
               "none", "the text screen waits for the end");

  await page.keyboard.press("x");
  await page.waitForFunction(() => document.title.includes("ended"));
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById("screen")).display), "none");
  await ExpectCreditScreen(page, TextScreenIn4To3(Viewport.width * DeviceScale, Viewport.height * DeviceScale));
  assert.deepEqual(page.errors, []);
  await page.close();
});

// A key as Chromium's own input takes it from the keyboard, trusted like a
// real key press, with a character no key of the US layout types.
async function PressLayoutKey(page, key, code) {
  const session = await page.context().newCDPSession(page);
  await session.send("Input.dispatchKeyEvent", { type: "keyDown", key, code, text: key });
  await session.send("Input.dispatchKeyEvent", { type: "keyUp", key, code });
  await session.detach();
}

test("text beyond ASCII reaches the program as its code page 437 byte, or not at all", async () => {
  const page = await OpenPage(`${origin}/index.html?calm=0&start=12:00:00.00`, { keys: [] });
  await page.waitForFunction(() => Module.firstFrameMs !== undefined);
  await PressLayoutKey(page, "\u20ac", "KeyE");
  await WaitForMoreFrames(page, 20);
  assert.deepEqual(await page.evaluate(() => Module.debug.keys), [], "a character code page 437 lacks gives no key");
  assert.ok(!(await page.evaluate(() => document.title)).includes("ended"));
  await PressLayoutKey(page, "\u00e9", "Digit2");
  await page.waitForFunction(() => document.title.includes("ended"));
  assert.deepEqual(await page.evaluate(() => Module.debug.keys), [0x82]);
  assert.deepEqual(page.errors, []);
  await page.close();
});

// The credit screen drawn in the console font, and its rows, which a screen
// reader reads, those of the native program.
async function ExpectCreditScreen(page, shown) {
  await ExpectTextScreen(page, shown);
  const rows = await page.evaluate(() =>
    Array.from(document.querySelectorAll("#text > div"), (row) => row.textContent.trimEnd()));
  const native = RunNative(["--backend=headless", "--frames=1"]).stdout.split("\n").map((row) => row.trimEnd());
  assert.deepEqual(rows.slice(0, native.length), native, "the credit rows are those of the native program");
  assert.equal(await page.evaluate(() => document.getElementById("text").getAttribute("role")), "log");
}

// Where the picture is, in CSS pixels, and whether the page can scroll.
function Placement(page) {
  return page.evaluate(() => {
    const box = document.getElementById("screen").getBoundingClientRect();
    return {
      box: { left: box.left, top: box.top, width: box.width, height: box.height },
      scrolls: document.documentElement.scrollWidth > innerWidth || document.documentElement.scrollHeight > innerHeight,
      touchAction: getComputedStyle(document.body).touchAction,
    };
  });
}

// The picture fits the phone's screen, centred, at the largest whole scale in
// device pixels that fits.
async function ExpectFitted(page, width, height) {
  const fit = Math.min((width * PhoneScale) / 320, (height * PhoneScale) / 240);
  const scale = Math.floor(fit);
  const placed = await Placement(page);
  // CSS pixels in a layout's fractions of a pixel: the nearest device pixel.
  assert.equal(Math.round(placed.box.width * PhoneScale), 320 * scale, `the picture's width at ${width} x ${height}`);
  assert.equal(Math.round(placed.box.height * PhoneScale), 240 * scale, `the picture's height at ${width} x ${height}`);
  assert.ok(Math.abs(placed.box.left * 2 + placed.box.width - width) < 1, "centred across");
  assert.ok(Math.abs(placed.box.top * 2 + placed.box.height - height) < 1, "centred down");
  assert.equal(placed.scrolls, false, "nothing to scroll");
  assert.equal(placed.touchAction, "none", "touches neither scroll nor zoom");
}

// A touch held for ms at the middle of the screen, through Chromium's own touch input.
async function Hold(session, ms) {
  const point = [{ x: Phone.width / 2, y: Phone.height / 2 }];
  await session.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: point });
  await new Promise((resolve) => setTimeout(resolve, ms));
  await session.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
}

// A touch of fingers that go down at the given ms from the first, all lifted at
// liftMs, through Chromium's own touch input.
async function Touch(session, downAtMs, liftMs) {
  const began = Date.now();
  const until = (ms) => new Promise((resolve) => setTimeout(resolve, Math.max(0, ms - (Date.now() - began))));
  for (let fingers = 1; fingers <= downAtMs.length; ++fingers) {
    await until(downAtMs[fingers - 1]);
    const touchPoints = downAtMs.slice(0, fingers).map((_, id) =>
      ({ x: Phone.width / 2 + 40 * id, y: Phone.height / 2, id }));
    await session.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints });
  }
  await until(liftMs);
  await session.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
}

test("on a phone the picture fits upright and sideways, a hold is full screen, a tap gives the credits", async () => {
  const phone = await chromium.launchPersistentContext(path.join(scratch, "phone-profile"), {
    ...ChromiumOptions(),
    viewport: Phone,
    deviceScaleFactor: PhoneScale,
    isMobile: true,
    hasTouch: true,
  });
  try {
    const page = await phone.newPage();
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await page.goto(`${origin}/index.html?start=12:00:00.00`);
    // A first visit asks about the flashing: a tap on a choice starts it.
    const choice = await page.locator("#start-as-is").boundingBox();
    assert.ok(choice, "the notice offers to start as it is");
    await page.touchscreen.tap(choice.x + choice.width / 2, choice.y + choice.height / 2);
    await WaitForMoreFrames(page, 20);
    await ExpectFitted(page, Phone.width, Phone.height);
    const hint = await page.evaluate(() => {
      const element = document.getElementById("hint");
      return element.hidden ? "" : element.textContent;
    });
    assert.match(hint, /Tap to end.*hold.*full screen/, "the page says how to end and how to go full screen");

    const session = await phone.newCDPSession(page);
    const fullScreen = (on) => page.waitForFunction((want) => (document.fullscreenElement !== null) === want, on);
    await Hold(session, 800);
    await fullScreen(true);
    await Hold(session, 800);
    await fullScreen(false);
    await WaitForMoreFrames(page, 20);
    assert.equal(await page.evaluate(() => document.title), "vgaflow", "a hold is not a key");

    // With a second finger the hold is still timed from the first, and the
    // touch is no tap however short.
    const gestures = [
      { name: "a hold with a second finger late", downAtMs: [0, 500], liftMs: 824, fullScreen: true },
      { name: "the same again", downAtMs: [0, 500], liftMs: 824, fullScreen: false },
      { name: "two fingers briefly", downAtMs: [0, 50], liftMs: 150, fullScreen: false },
    ];
    for (const { name, downAtMs, liftMs, fullScreen: on } of gestures) {
      await Touch(session, downAtMs, liftMs);
      await fullScreen(on);
      await WaitForMoreFrames(page, 20);
      assert.equal(await page.evaluate(() => document.title), "vgaflow", `${name} is not a key`);
    }

    await page.setViewportSize({ width: Phone.height, height: Phone.width });
    await page.waitForFunction((height) => innerHeight === height, Phone.width);
    // The page lays out again at the resize event, which comes before the next frame's callbacks.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    await ExpectFitted(page, Phone.height, Phone.width);

    await page.touchscreen.tap(Phone.height / 2, Phone.width / 2);
    await page.waitForFunction(() => document.title.includes("ended"));
    // The credits at the picture's own size, which neither way fits a phone:
    // 3 x 3 device pixels a dot, 9 x 16 CSS pixels a character, to be moved
    // to read where the screen is too small.
    for (const [width, height] of [[Phone.height, Phone.width], [Phone.width, Phone.height]]) {
      await page.setViewportSize({ width, height });
      await page.waitForFunction((want) => innerWidth === want, width);
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      await ExpectCreditScreen(page, { width: 720 * PhoneScale, height: 400 * PhoneScale });
      const text = await page.evaluate(() => {
        const box = document.getElementById("text-screen").getBoundingClientRect();
        return { width: box.width, height: box.height, left: box.left,
                 scrolls: document.documentElement.scrollWidth > innerWidth ||
                          document.documentElement.scrollHeight > innerHeight };
      });
      assert.equal(text.width / 80, 9, `CSS pixels a character across at ${width} x ${height}`);
      assert.equal(text.height / 25, 16, `CSS pixels a character down at ${width} x ${height}`);
      assert.ok(text.left >= 0, "the credits begin on the screen");
      assert.equal(text.scrolls, true, "credits larger than the screen can be moved to read");
    }
    assert.deepEqual(errors, []);
  } finally {
    await phone.close();
  }
});

// A picture as 0xRRGGBB colours with each run of equal rows, then of equal
// columns, kept once: a frame and the same frame enlarged by any whole or
// uneven repeats collapse alike.
function Collapsed(width, height, colourAt) {
  const rows = [];
  for (let y = 0; y < height; ++y) {
    let same = y > 0;
    for (let x = 0; same && x < width; ++x) {
      same = colourAt(x, y) === colourAt(x, y - 1);
    }
    if (!same) {
      rows.push(y);
    }
  }
  const columns = [];
  for (let x = 0; x < width; ++x) {
    const same = x > 0 && rows.every((y) => colourAt(x, y) === colourAt(x - 1, y));
    if (!same) {
      columns.push(x);
    }
  }
  return { width: columns.length, height: rows.length,
           colours: rows.flatMap((y) => columns.map((x) => colourAt(x, y))) };
}

function CollapsedIndexedPng(png) {
  const colourAt = (x, y) => {
    const index = png.data[y * png.width + x];
    return (png.palette[3 * index] << 16) | (png.palette[3 * index + 1] << 8) | png.palette[3 * index + 2];
  };
  return Collapsed(png.width, png.height, colourAt);
}

function CollapsedScreenshot(png) {
  const colourAt = (x, y) => {
    const at = (y * png.width + x) * png.channels;
    return (png.data[at] << 16) | (png.data[at + 1] << 8) | png.data[at + 2];
  };
  return Collapsed(png.width, png.height, colourAt);
}

// The canvas shows a frame of the native run from the same start, colour for
// colour, at whatever scale it is drawn.
test("the picture shows the native program's frames colour for colour", async () => {
  const start = "12:00:00.00";
  // The first figure; the second is seeded anew.
  const FirstFigureTicks = 500;
  const frames = path.join(scratch, "colours");
  fs.mkdirSync(frames);
  RunNative(["--backend=headless", "--start-time=" + start, "--frames=" + FirstFigureTicks,
             "--record=" + path.join(frames, "f%05d.png")]);
  const native = [];
  for (let tick = 1; tick <= FirstFigureTicks; ++tick) {
    const name = path.join(frames, `f${String(tick).padStart(5, "0")}.png`);
    native.push(CollapsedIndexedPng(DecodePng(fs.readFileSync(name))));
  }
  const page = await OpenPage(`${origin}/index.html?calm=0&start=${start}`);
  // A second in, a figure is well under way and the first figure goes on for six more.
  await page.waitForFunction(() => Module.firstFrameMs !== undefined && performance.now() - Module.firstFrameMs >= 1000);
  const shot = CollapsedScreenshot(DecodePng(await page.locator("#screen").screenshot({ animations: "disabled" })));
  await page.close();
  const same = (frame) => frame.width === shot.width && frame.height === shot.height &&
                          frame.colours.every((colour, at) => colour === shot.colours[at]);
  const tick = native.findIndex(same) + 1;
  let nearest = `no frame collapses to the shown ${shot.width} x ${shot.height}`;
  let fewest = Infinity;
  native.forEach((frame, at) => {
    if (tick === 0 && frame.width === shot.width && frame.height === shot.height) {
      const differing = frame.colours.filter((colour, i) => colour !== shot.colours[i]).length;
      if (differing < fewest) {
        fewest = differing;
        const first = frame.colours.findIndex((colour, i) => colour !== shot.colours[i]);
        nearest = `nearest: tick ${at + 1}, ${differing} pixels differ, the first shows ` +
                  `${shot.colours[first].toString(16)} for ${frame.colours[first].toString(16)}`;
      }
    }
  });
  assert.ok(tick > 0, `the picture is no frame of the native run; ${nearest}`);
});

test("the frame after figure 1 is the native program's, for the page's divisor and start", async () => {
  await Promise.all([
    ExpectSameFrameAsNative(`${origin}/index.html?calm=0&divisor=4&start=12:00:00.00`, "12:00:00.00", ["4"]),
    ExpectSameFrameAsNative(`${origin}/index.html?calm=0&divisor=2.5&start=23:59:59.99`, "23:59:59.99", ["2.5"]),
    // Not a number (and not an option either): the default divisor, as on the command line.
    ExpectSameFrameAsNative(`${origin}/index.html?calm=0&divisor=--frames%3D3&start=06:30:15.25`, "06:30:15.25", []),
  ]);
});

// Each refused parameter is left at its default, named as the address names
// it, and the page runs on: a start the command line refuses, a NUL or
// another control character, a parameter far longer than any command line.
test("a parameter the page refuses is left at its default, and the page says why by its name", async () => {
  const cases = [
    { query: "start=24:00:00.00", lines: [/^vgaflow: start=24:00:00\.00: expected a time of day/] },
    { query: "divisor=4%00junk&start=12:00:00.00", lines: [/^vgaflow: divisor=4\\x00junk: expected no control characters$/] },
    { query: "start=12:00:00.00%0A", lines: [/^vgaflow: start=12:00:00\.00\\x0a: expected no control characters$/] },
    { query: "start=" + "1".repeat(1900000), lines: [/^vgaflow: start=1+.*: expected at most 256 bytes$/] },
    // Every refusal is shown, in the order of the parameters' parts.
    { query: "calm=2&divisor=4%00junk&start=24:00:00.00",
      lines: [/^vgaflow: start=24:00:00\.00: expected a time of day/,
              /^vgaflow: divisor=4\\x00junk: expected no control characters$/,
              /^vgaflow: calm=2: expected 0 or 1$/] },
  ];
  // An address longer than the test's server takes: the page comes from the test itself.
  await context.route(/\/index\.html\?start=1{1000}/, (route) =>
    route.fulfill({ path: path.join(PageDir, "index.html"), contentType: "text/html" }));
  for (const { query, lines } of cases) {
    // Chosen on this device before: an address whose calm is refused names no choice.
    const page = await context.newPage();
    page.errors = [];
    page.on("pageerror", (error) => page.errors.push(error.message));
    await page.addInitScript(() => localStorage.setItem("vgaflow.calm", "0"));
    await page.goto(`${origin}/index.html?${query}`);
    await WaitForMoreFrames(page, 10);
    const shown = await page.evaluate(() =>
      Array.from(document.getElementById("message").children, (row) => row.textContent));
    assert.equal(shown.length, lines.length, `${query.slice(0, 40)}: ${JSON.stringify(shown)}`);
    lines.forEach((line, i) => assert.match(shown[i], line, query.slice(0, 40)));
    assert.deepEqual(page.errors, [], query.slice(0, 40));
    await page.close();
  }
});

// The policy allows the page's own scripts only, by their hashes or as files
// of the page: each page runs without a violation, and an inline script put
// into it afterwards is refused.
test("only the page's own scripts run, in the page and in the page in one file", async () => {
  const single = pathToFileURL(path.join(PageDir, "vgaflow.html")).href;
  for (const url of [`${origin}/index.html?calm=0&start=12:00:00.00`, `${single}?calm=0&start=12:00:00.00`]) {
    const page = await context.newPage();
    await page.addInitScript(() => {
      window.violations = [];
      document.addEventListener("securitypolicyviolation", (event) => window.violations.push(event.violatedDirective));
    });
    await page.goto(url);
    await WaitForMoreFrames(page, 10);
    const policy = await page.evaluate(
      () => document.querySelector('meta[http-equiv="Content-Security-Policy"]').content);
    const scripts = policy.split(";").map((part) => part.trim()).find((part) => part.startsWith("script-src"));
    assert.doesNotMatch(scripts, /'unsafe-inline'/, url);
    assert.deepEqual(await page.evaluate(() => window.violations), [], url);
    const injected = await page.evaluate(() => {
      const script = document.createElement("script");
      script.textContent = "window.injected = true;";
      document.body.appendChild(script);
      return window.injected === true;
    });
    assert.equal(injected, false, `${url}: an inline script put in later ran`);
    await page.waitForFunction(() => window.violations.length > 0);
    await page.close();
  }
});

test("a failure the program reports reaches the page as its line, not as a crash", async () => {
  // A page without the canvas: the backend throws, and main reports it.
  await context.route(`${origin}/no-canvas.html`, (route) =>
    route.fulfill({
      contentType: "text/html",
      body: `<!doctype html><script>
               window.Module = { printErr: (line) => { window.errorLines.push(line); },
                                 onAbort: (what) => { window.errorLines.push("abort: " + what); } };
               window.errorLines = [];
               window.addEventListener("unhandledrejection", (event) => {
                 window.errorLines.push("uncaught: " + event.reason);
               });
             </script><script src="vgaflow.js"></script>`,
    }));
  const page = await OpenPage(`${origin}/no-canvas.html`);
  await page.waitForFunction(() => window.errorLines.length > 0);
  assert.deepEqual(await page.evaluate(() => window.errorLines), ["vgaflow: the page has no canvas to draw on"]);
  assert.deepEqual(page.errors, []);
  await page.close();
});

// Each figure reads the time of day as the start and the emulated time since,
// so the page shows what the native program shows from the same start, cycle
// after cycle, however late its timers fire. A second the page could not run
// (as a hidden tab's throttled timers hold it) is time held: no tick of it is
// shown or skipped, and the show goes on where it stopped.
test("the page shows the native program's frames cycle after cycle, also after it could not run", async () => {
  const start = "12:00:00.00";
  const page = await OpenPage(`${origin}/index.html?calm=0&start=${start}`, { captureFrame: 0 });
  await WaitForMoreFrames(page, 10);
  await page.evaluate(() => {
    const until = performance.now() + 1000;
    while (performance.now() < until) {
      // Holds the thread on purpose.
    }
  });
  await WaitForMoreFrames(page, 10);
  const state = await page.evaluate(() => ({
    tick: Module.tick,
    shown: Module.framesShown,
    elapsedMs: Module.lastFrameMs - Module.graphicsMs,
  }));
  const due = (state.elapsedMs / 1000) * TicksPerSecond;
  assert.equal(state.shown, state.tick, "every tick is shown");
  assert.ok(state.tick <= due - 60, `tick ${state.tick} where ${due.toFixed(1)} were due: the held second counted`);
  // The second figure of cycle 1, then both figures of cycle 2.
  for (const tick of [700, 1400, 2300]) {
    ExpectCapturedIs(await Capture(page, tick), NativeFrame(start, tick, []), `frame ${tick}`);
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});

// Cycle 2 from noon draws the scheme of random colours, which --calm shows as
// the smooth hue wheel.
test("when the browser asks for reduced motion the page starts calm, and only on a click", async () => {
  const start = "12:00:00.00";
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.emulateMedia({ reducedMotion: "reduce" });
  await page.addInitScript(() => {
    window.vgaflowDebug = { captureFrame: 0 };
  });
  await page.goto(`${origin}/index.html?start=${start}`);
  await page.waitForFunction(() => Module.calledRun, null, { timeout: 60000 });
  const hint = await page.evaluate(() => {
    const element = document.getElementById("hint");
    return element.hidden ? "" : element.textContent;
  });
  assert.match(hint, /calm.*start/i, "the page says that it waits, and why");
  // Long enough for twenty ticks, had the display started.
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.equal(await FrameCount(page), 0, "the display started before it was asked to");
  assert.equal(await page.evaluate(() => Module.graphicsMs), undefined, "the graphics mode was set");
  await page.mouse.click(Viewport.width / 2, Viewport.height / 2);
  const tick = 1400;
  ExpectCapturedIs(await Capture(page, tick), NativeFrame(start, tick, ["--calm"]), `calm frame ${tick}`);
  assert.equal(await page.evaluate(() => document.title), "vgaflow", "the click that started it ended it");
  assert.deepEqual(errors, []);
  await page.close();
});

// Cycle 2 from noon draws the scheme of random colours: the calm chosen on the
// notice reaches the program, which shows it as --calm does.
test("a first visit asks about the flashing first, and the choice is remembered", async () => {
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.addInitScript(() => {
    window.vgaflowDebug = { captureFrame: 0 };
  });
  const session = await context.newCDPSession(page);
  await ExpectTheNoticeFirst({
    goto: (url) => page.goto(url),
    reload: () => page.reload(),
    evaluate: (fn) => page.evaluate(fn),
    waitFor: (fn) => page.waitForFunction(fn, null, { timeout: 60000 }),
    press: (key) => page.keyboard.press(key),
    click: (selector) => page.click(selector),
    accessible: async (role, name) => {
      const { nodes } = await session.send("Accessibility.getFullAXTree");
      return nodes.some((node) => !node.ignored && node.role?.value === role && node.name?.value === name);
    },
  }, origin, async () => {
    const tick = 1400;
    ExpectCapturedIs(await Capture(page, tick), NativeFrame("12:00:00.00", tick, ["--calm"]), `calm frame ${tick}`);
  });
  assert.deepEqual(errors, []);
  await page.close();
});

test("the page in one file runs from disk, and nothing is fetched from anywhere else", async () => {
  const single = pathToFileURL(path.join(PageDir, "vgaflow.html")).href;
  await ExpectSameFrameAsNative(`${single}?calm=0&divisor=4&start=12:00:00.00`, "12:00:00.00", ["4"]);
  const foreign = requests.filter((url) => !url.startsWith(origin + "/") && !url.startsWith("data:") &&
                                           !url.startsWith(single));
  assert.deepEqual(foreign, []);
});

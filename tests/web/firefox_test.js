// SPDX-License-Identifier: MIT
// The page in the system's Firefox, headless, driven over WebDriver BiDi by
// puppeteer-core (playwright's Firefox is a build of its own, which is not
// installed): the notice about the flashing as a person meets it, read in
// Firefox's own accessibility tree.
//
// VGAFLOW_PAGE_DIR: the web build's page folder; VGAFLOW_FIREFOX: the browser.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { after, before, test } = require("node:test");
const puppeteer = require("puppeteer-core");
const { Serve } = require("./browser.js");
const { ExpectTheNoticeFirst } = require("./notice.js");

const PageDir = path.resolve(process.env.VGAFLOW_PAGE_DIR);

let scratch;
let server;
let browser;

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), "vgaflow-firefox-test-"));
  server = await Serve(PageDir);
  browser = await puppeteer.launch({
    browser: "firefox",
    executablePath: process.env.VGAFLOW_FIREFOX,
    headless: true,
    userDataDir: path.join(scratch, "profile"),
  });
});

after(async () => {
  if (browser) {
    await browser.close();
  }
  if (server) {
    server.close();
  }
  fs.rmSync(scratch, { recursive: true, force: true });
});

test("a first visit asks about the flashing first, and the choice is remembered", async () => {
  const page = await browser.newPage();
  const errors = [];
  // Firefox asks for a favicon of its own accord, which the page's policy refuses.
  page.on("pageerror", (error) => {
    if (!/^Content-Security-Policy: .* at \S+\/favicon\.ico /.test(error.message)) {
      errors.push(error.message);
    }
  });
  await ExpectTheNoticeFirst({
    goto: (url) => page.goto(url),
    reload: () => page.reload(),
    evaluate: (fn) => page.evaluate(fn),
    waitFor: (fn) => page.waitForFunction(fn, { timeout: 60000 }),
    press: (key) => page.keyboard.press(key),
    click: (selector) => page.click(selector),
    // Found by the browser itself, by role and accessible name.
    accessible: async (role, name) =>
      (await page.$(`::-p-aria([name=${JSON.stringify(name)}][role=${JSON.stringify(role)}])`)) !== null,
  }, server.origin());
  assert.deepEqual(errors, []);
  await page.close();
});

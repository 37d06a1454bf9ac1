// SPDX-License-Identifier: MIT
// The notice about the flashing as a person meets it, in whichever browser
// drives the page: a first visit asks before anything moves, the notice is in
// the browser's accessibility tree, Escape is no choice, a key or a click
// chooses and the choice is remembered over a reload, and an address that
// names calm starts at once.
//
// page: goto(url), reload(), evaluate(fn), waitFor(fn), press(key),
// click(selector), and accessible(role, name), which asks the browser's own
// accessibility tree whether it holds a node of that role and name.
"use strict";

const assert = require("node:assert/strict");

const Start = "start=12:00:00.00";
const Nodes = [
  ["alertdialog", "This display flashes"],
  ["button", "Start calm (C)"],
  ["button", "Start as it is (S)"],
];

// What a person meets, read in the page.
function State() {
  const notice = document.getElementById("notice");
  return {
    shown: !notice.hidden && getComputedStyle(notice).display !== "none",
    text: notice.textContent,
    focused: document.activeElement ? document.activeElement.id : "",
    frames: window.Module.framesShown || 0,
    graphics: window.Module.graphicsMs !== undefined,
    remembered: localStorage.getItem("vgaflow.calm"),
    calm: window.Module.pageCalm(),
  };
}

function Ready() {
  return window.Module !== undefined && window.Module.calledRun === true;
}

function Running() {
  return window.Module !== undefined && window.Module.framesShown >= 10;
}

// Opens the page as on a first visit: nothing remembered on this device.
async function FirstVisit(page, url) {
  await page.goto(url);
  await page.evaluate(() => localStorage.clear());
  await page.reload();
  await page.waitFor(Ready);
}

// afterCalmChoice(), when given, runs once the notice's calm choice started
// the display, before the page is loaded again.
async function ExpectTheNoticeFirst(page, origin, afterCalmChoice) {
  const url = `${origin}/index.html?${Start}`;
  await FirstVisit(page, url);
  let state = await page.evaluate(State);
  assert.ok(state.shown, "a first visit shows the notice");
  assert.match(state.text, /flash/);
  assert.match(state.text, /epilepsy/);
  assert.equal(state.focused, "start-calm", "the keyboard starts on the calm choice");
  for (const [role, name] of Nodes) {
    assert.ok(await page.accessible(role, name), `the accessibility tree has the ${role} "${name}"`);
  }

  await page.press("Escape");
  // Long enough for twenty ticks, had the display started.
  await new Promise((resolve) => setTimeout(resolve, 300));
  state = await page.evaluate(State);
  assert.ok(state.shown, "Escape is no choice");
  assert.equal(state.frames, 0, "the display started before a choice");
  assert.equal(state.graphics, false, "the graphics mode was set before a choice");

  await page.press("c");
  await page.waitFor(Running);
  state = await page.evaluate(State);
  assert.equal(state.shown, false, "the notice stays after the choice");
  assert.equal(state.remembered, "1", "C is remembered as calm");
  assert.equal(state.calm, true);
  if (afterCalmChoice) {
    await afterCalmChoice();
  }
  await page.reload();
  await page.waitFor(Running);
  state = await page.evaluate(State);
  assert.equal(state.shown, false, "the remembered choice asks again");
  assert.equal(state.calm, true, "the remembered choice is calm");

  // A click on the other choice, remembered as well.
  await FirstVisit(page, url);
  assert.ok((await page.evaluate(State)).shown, "a cleared device asks again");
  await page.click("#start-as-is");
  await page.waitFor(Running);
  state = await page.evaluate(State);
  assert.equal(state.shown, false);
  assert.equal(state.remembered, "0", "the click is remembered as it is");
  assert.equal(state.calm, false);
  await page.reload();
  await page.waitFor(Running);
  assert.equal((await page.evaluate(State)).calm, false, "the remembered choice is as it is");

  // An address that names calm is a choice made: it starts at once, and the
  // device is left to choose for itself.
  for (const calm of ["0", "1"]) {
    await FirstVisit(page, `${origin}/index.html?calm=${calm}&${Start}`);
    await page.waitFor(Running);
    state = await page.evaluate(State);
    assert.equal(state.shown, false, `calm=${calm} in the address asks`);
    assert.equal(state.remembered, null, `calm=${calm} in the address is remembered`);
  }
}

module.exports = { ExpectTheNoticeFirst };

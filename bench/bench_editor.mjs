#!/usr/bin/env node
// The editor's speed in headless Chromium against the real core:
//  - keystroke to paint in the Markdown text area holding a 100 KB note (with
//    its writing aids, and once more in typewriter mode), set
//    against a bare text area on an empty page (the floor), and in the rich
//    editor, set against a bare editable element holding the same paragraphs;
//  - the save round trip (save_note + load_note + the page's refresh) of that
//    note from ⌘S to "Saved", and the autosave from the last keystroke to
//    "Auto-saved" (which includes the 800 ms wait);
//  - the note list of 10,000 notes: from the toggle to its first rows, and
//    from a jump to its end to the last row.
//
// Usage: node bench/bench_editor.mjs [keystrokes]   (after building the bridge)
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createReport, KEYSTROKE_PROBE, loadHarness, stats } from "./support/page_bench.mjs";

const keystrokes = Number(process.argv[2] ?? 60);
const LIST_SIZE = 10_000;

const { startBridge, ipc, createLocalVault, launchBrowser } = await loadHarness("bench_editor");

const { say, save } = createReport("bench-editor.txt");


async function typeAndMeasure(page, selector) {
  await page.evaluate(KEYSTROKE_PROBE);
  await page.locator(selector).click();
  await page.keyboard.press("Control+End");
  for (let i = 0; i < keystrokes; i++) {
    await page.keyboard.type(String.fromCharCode(97 + (i % 26)));
    await page.waitForTimeout(15);
  }
  await page.waitForTimeout(100);
  return page.evaluate(() => window.__lat);
}

const dataDir = mkdtempSync(join(tmpdir(), "quorvel-bench-editor-"));
const bridge = await startBridge(dataDir);
const browser = await launchBrowser();
const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
const page = await context.newPage();

// Floor: a bare text area holding the same text.
const paragraph = "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor [[Link]] **bold**.\n\n";
const body = paragraph.repeat(Math.ceil(100_000 / paragraph.length)).slice(0, 100_000);
await page.setContent("<textarea id=t style='width:600px;height:500px'></textarea>");
await page.evaluate((text) => (document.getElementById("t").value = text), body);
const floor = stats(await typeAndMeasure(page, "#t"));
const paragraphs = body.split("\n\n").map((text) => `<p>${text}</p>`).join("");
await page.setContent(`<div id=r contenteditable style='width:600px;height:500px;overflow:auto'>${paragraphs}</div>`);
const richFloor = stats(await typeAndMeasure(page, "#r"));

await page.goto(bridge.url);
await createLocalVault(page, "Bench", "bench-pass");
const id = await ipc(bridge, "save_note", { id: null, title: "Big", body, folderId: null, tags: [] });
const LONG_SIZES = [175_000, 1_000_000];
const longTitle = (size) => `Long ${size / 1000} KB`;
const longBody = (size) => paragraph.repeat(Math.ceil(size / paragraph.length)).slice(0, size);
for (const size of LONG_SIZES) {
  await ipc(bridge, "save_note", { id: null, title: longTitle(size), body: longBody(size), folderId: null, tags: [] });
}
await ipc(bridge, "save_note", { id: null, title: "Small", body: "a small note", folderId: null, tags: [] });
await page.reload();
await page.getByPlaceholder("Passphrase", { exact: true }).fill("bench-pass");
await page.getByRole("button", { name: "Unlock" }).click();
await page.locator(".sidebar .note-item", { hasText: "Big" }).click();
await page.waitForFunction(() => document.querySelector(".title-input")?.value === "Big");

const results = {};
for (const view of ["Edit", "Split"]) {
  await page.locator(".note-editor").getByRole("button", { name: view, exact: true }).click();
  results[view] = stats(await typeAndMeasure(page, ".md-textarea"));
}
// The writing aids run on every keystroke in both views; typewriter mode adds its scrolling.
await page.keyboard.press("Control+Alt+t");
await page.locator(".md-textarea.typewriter").waitFor();
results["Split, typewriter"] = stats(await typeAndMeasure(page, ".md-textarea"));
await page.keyboard.press("Control+Alt+t");
await page.locator(".md-textarea:not(.typewriter)").waitFor();
await page.locator(".note-editor").getByRole("button", { name: "Rich", exact: true }).click();
const rich = stats(await typeAndMeasure(page, ".rich-editor"));
await page.locator(".note-editor").getByRole("button", { name: "MD", exact: true }).click();
say(`keystroke to paint, ${keystrokes} keys into a 100 KB note (ms, median / p90):`);
say(`  ${"bare text area (floor)".padEnd(30)} ${floor.median.toFixed(1)} / ${floor.p90.toFixed(1)}`);
for (const [view, s] of Object.entries(results)) {
  say(`  editor, view ${view.padEnd(17)} ${s.median.toFixed(1)} / ${s.p90.toFixed(1)}   (${(s.median / floor.median).toFixed(2)}x floor)`);
}
say(`  ${"bare editable (floor)".padEnd(30)} ${richFloor.median.toFixed(1)} / ${richFloor.p90.toFixed(1)}`);
say(`  ${"rich editor".padEnd(30)} ${rich.median.toFixed(1)} / ${rich.p90.toFixed(1)}   (${(rich.median / richFloor.median).toFixed(2)}x floor)`);

// Save round trips of the 100 KB note.
const statusIs = (text) => page.waitForFunction((t) => document.querySelector(".editor-footer .status")?.textContent === t, text, { timeout: 20_000 });
const saves = [];
for (let i = 0; i < 5; i++) {
  await page.locator(".md-textarea").press("x");
  await statusIs("Auto-saved").catch(() => undefined);
  await page.evaluate(() => {
    const status = document.querySelector(".editor-footer .status");
    if (status) status.textContent = "";
  });
  const t0 = Date.now();
  await page.keyboard.press("Control+s");
  await statusIs("Saved");
  saves.push(Date.now() - t0);
}
await page.locator(".md-textarea").press("y");
const t1 = Date.now();
await statusIs("Auto-saved");
const autosave = Date.now() - t1;
const s = stats(saves);
say(`save of the 100 KB note, ⌘S to "Saved" (save_note + load_note): median ${s.median} ms, p90 ${s.p90} ms`);
say(`autosave, last keystroke to "Auto-saved": ${autosave} ms (800 ms of it is the wait)`);

// Long notes: opening one in the Edit and the Split view, from the click on its
// row until the text (and the preview's first screen) is painted; then keys
// typed after a pause, when the preview catches up with the text.
const opened = (page) =>
  page.evaluate(
    () =>
      new Promise((done) => {
        const deadline = performance.now() + 60_000;
        const check = () => {
          const area = document.querySelector(".md-textarea");
          const pane = document.querySelector(".md-pane");
          const wantsPreview = pane?.classList.contains("view-split");
          const previewReady = !wantsPreview || document.querySelector(".md-preview")?.textContent.includes("Lorem");
          if ((area?.value.length ?? 0) > 1000 && previewReady) requestAnimationFrame(() => setTimeout(done, 0));
          else if (performance.now() > deadline) done();
          else requestAnimationFrame(check);
        };
        check();
      }),
  );
async function typeAfterPauses(page, count) {
  await page.evaluate(KEYSTROKE_PROBE);
  await page.locator(".md-textarea").click();
  await page.keyboard.press("Control+End");
  for (let i = 0; i < count; i++) {
    await page.keyboard.type(String.fromCharCode(97 + (i % 26)));
    await page.waitForTimeout(i % 3 === 2 ? 900 : 30);
  }
  await page.waitForTimeout(1500);
  return stats(await page.evaluate(() => window.__lat));
}
say(`long notes, opening and typing with pauses (ms, median / p90):`);
for (const size of LONG_SIZES) {
  const title = longTitle(size);
  const figures = {};
  for (const view of ["Edit", "Split"]) {
    // A fresh page for each note and view, so that one measurement's leftovers do not weigh on the next.
    const fresh = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const tab = await fresh.newPage();
    await tab.goto(bridge.url);
    await tab.getByPlaceholder("Passphrase", { exact: true }).fill("bench-pass");
    await tab.getByRole("button", { name: "Unlock" }).click();
    const openSmall = async () => {
      await tab.locator(".sidebar .note-item", { hasText: "Small" }).click();
      await tab.waitForFunction(() => document.querySelector(".title-input")?.value === "Small");
    };
    await openSmall();
    await tab.locator(".note-editor").getByRole("button", { name: view, exact: true }).click();
    const opens = [];
    for (let run = 0; run < 3; run++) {
      await openSmall();
      await tab.waitForTimeout(300);
      const t0 = Date.now();
      await tab.locator(".sidebar .note-item", { hasText: title }).click();
      await tab.waitForFunction((t) => document.querySelector(".title-input")?.value === t, title, { timeout: 300_000 });
      await opened(tab);
      opens.push(Date.now() - t0);
    }
    figures[view] = { open: stats(opens), typing: await typeAfterPauses(tab, 12) };
    await fresh.close();
  }
  for (const view of ["Edit", "Split"]) {
    const f = figures[view];
    say(
      `  ${String(size / 1000).padStart(5)} KB ${view.padEnd(5)} open ${f.open.median} / ${f.open.p90}   ` +
        `keys after pauses ${f.typing.median.toFixed(1)} / ${f.typing.p90.toFixed(1)}`,
    );
  }
  say(
    `  ${String(size / 1000).padStart(5)} KB Split / Edit: open ${(figures.Split.open.median / figures.Edit.open.median).toFixed(2)}x, ` +
      `keys ${(figures.Split.typing.p90 / figures.Edit.typing.p90).toFixed(2)}x (p90)`,
  );
}

// 10,000 notes in the note list. Storing that many through the core takes
// minutes, so the page is handed the core's reply for them instead: this
// measures the page's rendering, not the core's query.
const summaries = Array.from({ length: LIST_SIZE }, (_, i) => ({
  id: `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`,
  title: `Note ${i}`,
  folder_id: null,
  tags: i % 3 === 0 ? ["bench", "list", "many", "more"] : ["bench"],
  updated_at: Date.now() - i * 60_000,
  pinned: i % 500 === 0,
}));
const listReply = JSON.stringify(summaries);
await page.route("**/ipc/list_notes", (route) => route.fulfill({ status: 200, contentType: "application/json", body: listReply }));
await page.reload();
await page.getByPlaceholder("Passphrase", { exact: true }).fill("bench-pass");
await page.getByRole("button", { name: "Unlock" }).click();
await page.locator(".layout").waitFor();
await page.waitForTimeout(1500);
// From the toggle until the first rows are painted and the header counts them
// all, then from a jump to the bottom until the last row is painted in view.
const toggle = (key) => page.evaluate((k) => window.dispatchEvent(new KeyboardEvent("keydown", { key: k, altKey: true, ctrlKey: true })), key);
const measureList = () =>
  page.evaluate(
    ({ count, lastTitle }) =>
      new Promise((done, fail) => {
        const painted = (then) => requestAnimationFrame(() => setTimeout(then, 0));
        const state = () => {
          const scroller = document.querySelector(".note-list-scroll");
          const titles = [...document.querySelectorAll(".note-list-title")].map((t) => t.textContent);
          return JSON.stringify({
            count: document.querySelector(".note-list-count")?.textContent,
            scroll: scroller && [scroller.scrollTop, scroller.scrollHeight, scroller.clientHeight],
            rows: [titles[0], titles.at(-1), titles.length],
          });
        };
        const waitFor = (what, ready, then) => {
          const deadline = performance.now() + 30_000;
          const check = () => {
            if (ready()) painted(then);
            else if (performance.now() > deadline) fail(new Error(`note list: timed out waiting for ${what}: ${state()}`));
            else requestAnimationFrame(check);
          };
          check();
        };
        const lastInView = () => {
          const scroller = document.querySelector(".note-list-scroll");
          const row = [...document.querySelectorAll(".note-list-item")].find((r) => r.querySelector(".note-list-title")?.textContent === lastTitle);
          if (!scroller || !row) return false;
          const box = scroller.getBoundingClientRect();
          const at = row.getBoundingClientRect();
          return at.top >= box.top && at.bottom <= box.bottom + 0.5;
        };
        const t0 = performance.now();
        window.dispatchEvent(new KeyboardEvent("keydown", { key: "2", altKey: true, ctrlKey: true }));
        waitFor(
          "the first rows",
          () => document.querySelector(".note-list-item") && document.querySelector(".note-list-count")?.textContent === String(count),
          () => {
            const shown = performance.now() - t0;
            const rows = document.querySelectorAll(".note-list-item").length;
            const scroller = document.querySelector(".note-list-scroll");
            const t1 = performance.now();
            scroller.scrollTop = scroller.scrollHeight;
            waitFor("the last row", lastInView, () => done({ shown, rows, toEnd: performance.now() - t1 }));
          },
        );
      }),
    { count: LIST_SIZE, lastTitle: `Note ${LIST_SIZE - 1}` },
  );
// Floor: fetching and parsing that reply alone, which no way of rendering avoids.
const fetchReply = () =>
  page.evaluate(async () => {
    const t0 = performance.now();
    const response = await fetch("/ipc/list_notes", { method: "POST", headers: { "Content-Type": "application/json" }, body: '{"folderId":null}' });
    JSON.parse(await response.text());
    return performance.now() - t0;
  });
const replyFloor = stats([await fetchReply(), await fetchReply(), await fetchReply()]).median;
const report = (what, m) => {
  say(
    `  ${what}: shown in ${m.shown.toFixed(0)} ms from the toggle (${(m.shown / replyFloor).toFixed(2)}x floor, ${m.rows} rows in the page); ` +
      `last row shown ${m.toEnd.toFixed(0)} ms after jumping to the end`,
  );
};
say(`note list of ${LIST_SIZE} notes (reply served by the page's test route):`);
say(`  fetch and parse of the reply alone (floor): ${replyFloor.toFixed(0)} ms`);
// The sidebar lists every note until the note list appears and makes its
// trees compact, so the first toggle also pays for dropping those rows.
report("sidebar shown ", await measureList());
await toggle("2");
await toggle("1");
await page.locator(".sidebar").waitFor({ state: "detached" });
await page.waitForTimeout(500);
report("sidebar hidden", await measureList());

await browser.close();
await bridge.stop();
rmSync(dataDir, { recursive: true, force: true });
save();

#!/usr/bin/env node
// The revision history's line diff on a 1 MB note body:
//  - the page's diff function alone (bundled from ui/src) on two 1 MB bodies
//    that are identical, differ in 1 % or 10 % of their lines or in every line,
//    or hold the same lines in reverse order (the worst case: the search gives
//    up at its edit budget and falls back to the common head and tail), set
//    against the floor of splitting both bodies into lines and interning them,
//    which any line diff must do;
//  - in headless Chromium against the real core: from the click on "History"
//    until the dialog shows its rows for a 1 MB note saved twice (two
//    load_note_at_rev replays, the diff and the first rows painted).
//
// Usage: node bench/bench_history.mjs   (the browser part needs the built test bridge)
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { createReport, loadHarness, median, root } from "./support/page_bench.mjs";

const uiRequire = createRequire(join(root, "ui/package.json"));
const esbuild = uiRequire("esbuild");

const work = mkdtempSync(join(tmpdir(), "quorvel-bench-history-"));
const bundle = join(work, "lineDiff.mjs");
await esbuild.build({
  entryPoints: [join(root, "ui/src/history/lineDiff.ts")],
  bundle: true,
  format: "esm",
  platform: "node",
  outfile: bundle,
  logLevel: "warning",
});
const { lineDiff, splitLines } = await import(pathToFileURL(bundle).href);

const LINE = "Lorem ipsum dolor sit amet, consectetur [[Link]] **bold** ";
const lineAt = (i, salt = "") => `${salt}${i} ${LINE}`.slice(0, 48 + (i % 17));
function body(lines, change = () => null) {
  const out = [];
  for (let i = 0; i < lines; i++) out.push(change(i) ?? lineAt(i));
  return out.join("\n");
}
// Lines enough for a little over 1 MB.
let count = 1000;
while (body(count).length < 1_000_000) count += 1000;
const base = body(count);
const changedEvery = (step) => body(count, (i) => (i % step === 7 ? lineAt(i, "changed ") : null));
const cases = [
  ["identical", base],
  ["1 % of lines changed", changedEvery(100)],
  ["10 % of lines changed", changedEvery(10)],
  ["every line different", body(count, (i) => lineAt(i, "other "))],
  ["every line moved (reversed)", base.split("\n").reverse().join("\n")],
];

function time(run, rounds = 7) {
  run();
  const took = [];
  for (let i = 0; i < rounds; i++) {
    const t0 = performance.now();
    run();
    took.push(performance.now() - t0);
  }
  return median(took);
}

const { say, save } = createReport("bench-history.txt");

const floor = time(() => {
  const ids = new Map();
  for (const line of [...splitLines(base), ...splitLines(cases[1][1])]) if (!ids.has(line)) ids.set(line, ids.size);
});
say(`line diff of a ${(base.length / 1e6).toFixed(2)} MB body (${count} lines) against another (ms, median of 7):`);
say(`  split and intern both sides (floor)   ${floor.toFixed(1)}`);
for (const [name, other] of cases) {
  let diff;
  const ms = time(() => (diff = lineDiff(base, other)));
  say(`  ${name.padEnd(36)} ${ms.toFixed(1).padStart(6)}   (${(ms / floor).toFixed(1)}x floor; +${diff.added} −${diff.removed})`);
}
const tableBytes = (count + 1) * (count + 1) * 4;
say(`  (a full table of common-subsequence counts for these sides would hold ${(tableBytes / 2 ** 30).toFixed(1)} GiB)`);

// The dialog in the page, against the real core.
const bridgePath = process.env.QUORVEL_TEST_BRIDGE ?? join(root, "build/tests/tools/quorvel_bridge");
if (!existsSync(bridgePath)) {
  say("history dialog in the page: skipped (build the test bridge first)");
} else {
  process.env.QUORVEL_TEST_BRIDGE = bridgePath;
  const { startBridge, ipc, createLocalVault, unlockWith, launchBrowser } = await loadHarness("bench_history");
  const dataDir = mkdtempSync(join(tmpdir(), "quorvel-bench-history-data-"));
  const bridge = await startBridge(dataDir);
  const browser = await launchBrowser();
  try {
    const page = await (await browser.newContext({ viewport: { width: 1280, height: 800 } })).newPage();
    await page.goto(bridge.url);
    await createLocalVault(page, "Bench", "bench-pass");
    const id = await ipc(bridge, "save_note", { id: null, title: "Big", body: base, folderId: null, tags: [] });
    await ipc(bridge, "save_note", { id, title: "Big", body: cases[1][1], folderId: null, tags: [] });
    await page.reload();
    await unlockWith(page, "bench-pass");
    await page.locator(".sidebar .note-item", { hasText: "Big" }).click();
    // A note of 1 MB takes a while to open on a loaded machine; the figures below start after it.
    await page.waitForFunction(() => document.querySelector(".title-input")?.value === "Big", null, { timeout: 120_000 });
    const replays = [];
    for (const rev of [1, 2, 1, 2, 1]) {
      const t0 = Date.now();
      await ipc(bridge, "load_note_at_rev", { noteId: id, rev });
      replays.push(Date.now() - t0);
    }
    const opens = [];
    for (let i = 0; i < 5; i++) {
      // Timed inside the page, so that the driver's own look-ups through a large page count for nothing.
      opens.push(
        await page.evaluate(
          () =>
            new Promise((done) => {
              const history = [...document.querySelectorAll(".editor-action-btn")].find((b) => b.textContent === "History");
              const t0 = performance.now();
              history.click();
              const check = () => {
                const ready = document.querySelector(".hist-row") && !document.querySelector(".hist-summary")?.textContent?.includes("loading");
                if (ready) requestAnimationFrame(() => setTimeout(() => done(performance.now() - t0), 0));
                else setTimeout(check, 5);
              };
              check();
            }),
        ),
      );
      await page.evaluate(() => [...document.querySelectorAll(".hist-header button")].find((b) => b.textContent === "Close").click());
      await page.waitForFunction(() => document.querySelector(".hist-overlay") === null);
    }
    say(`history dialog of that note (1 % changed), click to rows painted: median ${median(opens).toFixed(0)} ms`);
    say(`  of which the core's load_note_at_rev, called twice: median ${median(replays)} ms each`);
  } finally {
    await browser.close();
    await bridge.stop();
    rmSync(dataDir, { recursive: true, force: true });
  }
}

rmSync(work, { recursive: true, force: true });
save();

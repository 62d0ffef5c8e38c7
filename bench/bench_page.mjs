#!/usr/bin/env node
// The page's size and start-up: the three embedded files raw and gzipped, and
// the time from navigation to an interactive vault gate in headless Chromium,
// set against an empty page loaded the same way (the floor).
//
// Usage: node bench/bench_page.mjs [runs]   (after `npm run build` in ui/)
// The page is served by the test bridge named in QUORVEL_TEST_BRIDGE, or, when
// none is built yet, by the stand-in bridge of the end-to-end suite.
import { readdirSync, readFileSync, mkdtempSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { createReport, loadHarness, root, stats } from "./support/page_bench.mjs";

const runs = Number(process.argv[2] ?? 15);
const { startBridge, launchBrowser } = await loadHarness("bench_page", { standIn: true });
const { say, save } = createReport("bench-page.txt");

// Sizes.
const dist = join(root, "ui/dist");
let rawTotal = 0;
let gzTotal = 0;
say("page files (raw / gzip bytes):");
for (const file of readdirSync(dist).sort()) {
  const bytes = readFileSync(join(dist, file));
  const gz = gzipSync(bytes, { level: 9 }).length;
  rawTotal += bytes.length;
  gzTotal += gz;
  say(`  ${file.padEnd(20)} ${String(bytes.length).padStart(8)} / ${String(gz).padStart(7)}`);
}
say(`  ${"total".padEnd(20)} ${String(rawTotal).padStart(8)} / ${String(gzTotal).padStart(7)}`);

// The floor: an empty page from a loopback server.
const empty = createServer((_, res) => {
  res.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
  res.end("<!doctype html><html><head><title>empty</title></head><body></body></html>");
});
await new Promise((done) => empty.listen(0, "127.0.0.1", done));
const emptyUrl = `http://127.0.0.1:${empty.address().port}/`;

const dataDir = mkdtempSync(join(tmpdir(), "quorvel-bench-"));
const bridge = await startBridge(dataDir);
const browser = await launchBrowser();

// Milliseconds from navigation start until the gate shows a usable form.
const GATE_PROBE = `
  new Promise((done) => {
    const ready = () => document.querySelector(".ug-mode input:not([disabled])");
    if (ready()) return done(performance.now());
    new MutationObserver((_, observer) => {
      if (ready()) { observer.disconnect(); done(performance.now()); }
    }).observe(document, { subtree: true, childList: true });
  })`;

async function measure(url, probe) {
  const context = await browser.newContext();
  const page = await context.newPage();
  await page.addInitScript(`window.__probe = ${probe};`);
  await page.goto(url, { waitUntil: "commit" });
  const ms = await page.evaluate(() => window.__probe);
  await context.close();
  return ms;
}

const LOAD_PROBE = `new Promise((done) => {
  if (document.readyState === "complete") return done(performance.now());
  addEventListener("load", () => done(performance.now()));
})`;

// One warm-up of each, not counted.
await measure(emptyUrl, LOAD_PROBE);
await measure(bridge.url, GATE_PROBE);
const floor = [];
const gate = [];
for (let i = 0; i < runs; i++) {
  floor.push(await measure(emptyUrl, LOAD_PROBE));
  gate.push(await measure(bridge.url, GATE_PROBE));
}
const f = stats(floor);
const g = stats(gate);
say(`start-up in headless Chromium, ${runs} fresh contexts each (ms from navigation start):`);
say(`  empty page loaded       median ${f.median.toFixed(1)}  p90 ${f.p90.toFixed(1)}`);
say(`  gate interactive        median ${g.median.toFixed(1)}  p90 ${g.p90.toFixed(1)}`);
say(`  gate / empty page       ${(g.median / f.median).toFixed(2)}x (median), +${(g.median - f.median).toFixed(1)} ms`);
say(`  served by ${process.env.QUORVEL_TEST_BRIDGE}`);

await browser.close();
await bridge.stop();
rmSync(dataDir, { recursive: true, force: true });
empty.close();

save();

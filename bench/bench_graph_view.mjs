#!/usr/bin/env node
// The graph view at 5,000 notes in headless Chromium against the real core:
//  - time from the "Graph view" button to the first frame drawn with the nodes;
//  - frames per second while the layout settles (the display's 60 Hz is the
//    ceiling), the longest frame, and the time until the simulation stops;
//  - frames per second of a pan once settled (nothing but drawing);
//  - the floor: a bare canvas of the same size drawing as many circles and solid lines per frame,
//    in one path per colour, without a layout or a renderer.
// The vault is real and unlocked; the graph reply is a fixed, seeded stand-in
// of the size and mix of lines that build_graph gives for 5,000 notes (storing
// 5,000 notes through the page's bridge would take minutes).
//
// Usage: node bench/bench_graph_view.mjs [runs] [notes]   (after building the bridge and the page)
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createReport, loadHarness, median } from "./support/page_bench.mjs";

const runs = Number(process.argv[2] ?? 3);
const NOTES = Number(process.argv[3] ?? 5000);

const { startBridge, createLocalVault, launchBrowser } = await loadHarness("bench_graph_view");

const { say, save } = createReport("bench-graph-view.txt");

// Notes in topics of about 50, as the core's benchmark vault has them: most lines stay inside a
// topic (related, continuation, shared tags), some cross it (links, quoted titles), a few duplicates.
function graphOf(count) {
  let seed = 7;
  const random = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  const pick = (n) => Math.floor(random() * n);
  const topics = Math.max(1, Math.round(count / 50));
  const members = Array.from({ length: topics }, () => []);
  const nodes = [];
  const topicOf = [];
  for (let i = 0; i < count; i++) {
    const topic = pick(topics);
    const id = `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`;
    members[topic].push(id);
    topicOf.push(topic);
    nodes.push({
      id,
      title: `Topic ${topic} note ${i}`,
      folder_id: pick(4) === 0 ? null : `folder${topic % 30}`,
      tags: pick(5) === 0 ? [] : [`tag${pick(300)}`],
      word_count: 250 + pick(200),
    });
  }
  const edges = [];
  const add = (source, target, kind, label = null) => source !== target && edges.push({ source, target, kind, label });
  for (let i = 0; i < count; i++) {
    const id = nodes[i].id;
    const topic = members[topicOf[i]];
    const near = () => topic[pick(topic.length)];
    if (pick(2) === 0) add(id, nodes[pick(count)].id, "wikilink");
    if (pick(8) === 0) add(id, nodes[pick(count)].id, "references", "Quoted title");
    for (let k = 0; k < 2; k++) add(id, near(), "related", "12% · alpha, beta, gamma");
    if (pick(4) === 0) add(id, near(), "continuation", "topic");
    if (pick(3) === 0) add(id, near(), "shared-tag", "tag1");
    if (pick(100) === 0) add(id, near(), "duplicate");
  }
  return { nodes, edges };
}

const dataDir = mkdtempSync(join(tmpdir(), "quorvel-bench-graph-"));
const bridge = await startBridge(dataDir);
const browser = await launchBrowser();
const graph = graphOf(NOTES);
const reply = JSON.stringify(graph);

// Frames counted from the click; the drawn and settled marks are the view's own.
const PROBE = `(() => {
  window.__frames = [];
  const host = () => document.querySelector(".gv-host");
  const tick = (t) => {
    window.__frames.push(t);
    const h = host();
    if (h && h.dataset.drawn === "true" && window.__drawnAt === undefined) window.__drawnAt = t;
    if (h && h.dataset.settled === "true") { window.__settledAt = t; return; }
    requestAnimationFrame(tick);
  };
  window.__start = performance.now();
  requestAnimationFrame(tick);
})()`;

const PAN_PROBE = `new Promise((done) => {
  const frames = [];
  const graph = document.querySelector(".gv-host").forceGraph;
  const { x, y } = graph.centerAt();
  const start = performance.now();
  const tick = (t) => {
    frames.push(t);
    const k = (t - start) / 2000;
    graph.centerAt(x + 400 * Math.sin(k * Math.PI * 2), y);
    if (t - start < 2000) requestAnimationFrame(tick);
    else done(frames);
  };
  requestAnimationFrame(tick);
})`;

const results = [];
const context = await browser.newContext({ viewport: { width: 1400, height: 900 } });
const page = await context.newPage();
page.on("pageerror", (error) => console.error("page error:", error));
await page.goto(bridge.url);
await createLocalVault(page, "Bench", "bench-pass-1");
await page.route("**/ipc/build_graph", (route) => route.fulfill({ status: 200, contentType: "application/json", body: reply }));
for (let run = 0; run < runs; run++) {
  await page.evaluate(PROBE);
  await page.locator(".sidebar").getByRole("button", { name: "Graph view" }).click();
  await page.waitForFunction(() => window.__settledAt !== undefined, null, { timeout: 180_000, polling: 250 });
  const probe = await page.evaluate(() => ({ frames: window.__frames, start: window.__start, drawn: window.__drawnAt, settled: window.__settledAt }));
  const settling = probe.frames.filter((t) => t >= probe.drawn);
  const gaps = settling.slice(1).map((t, i) => t - settling[i]);
  const pan = await page.evaluate(PAN_PROBE);
  results.push({
    firstFrame: probe.drawn - probe.start,
    settle: probe.settled - probe.drawn,
    fps: (1000 * gaps.length) / (probe.settled - probe.drawn),
    longest: Math.max(...gaps),
    panFps: (1000 * (pan.length - 1)) / (pan[pan.length - 1] - pan[0]),
  });
  await page.locator(".graph-view").getByRole("button", { name: "Close" }).click();
  await page.locator(".graph-view").waitFor({ state: "detached" });
}

// The floor, on an empty page of the same size.
const FLOOR = `new Promise((done) => {
  const canvas = document.createElement("canvas");
  canvas.width = 1400; canvas.height = 900;
  document.body.append(canvas);
  const ctx = canvas.getContext("2d");
  let seed = 1;
  const r = (n) => ((seed = (seed * 16807) % 2147483647) / 2147483647) * n;
  const nodes = Array.from({ length: ${NOTES} }, () => [r(1400), r(900)]);
  // Short lines, as a laid-out graph mostly has: each to a point at most 40 px away.
  const lines = Array.from({ length: ${graph.edges.length} }, () => {
    const a = nodes[Math.floor(r(${NOTES}))];
    return [a, [a[0] + r(80) - 40, a[1] + r(80) - 40]];
  });
  const frames = [];
  const start = performance.now();
  const tick = (t) => {
    frames.push(t);
    ctx.fillStyle = "#0f0f10"; ctx.fillRect(0, 0, 1400, 900);
    const shift = Math.sin((t - start) / 300) * 20;
    ctx.beginPath();
    for (const [a, b] of lines) { ctx.moveTo(a[0] + shift, a[1]); ctx.lineTo(b[0] + shift, b[1]); }
    ctx.strokeStyle = "#5EB386dd"; ctx.lineWidth = 2.2; ctx.stroke();
    for (const [x, y] of nodes) { ctx.beginPath(); ctx.arc(x + shift, y, 5, 0, 2 * Math.PI); ctx.fillStyle = "#60a5fa"; ctx.fill(); }
    if (t - start < 2500) requestAnimationFrame(tick); else done((1000 * (frames.length - 1)) / (frames[frames.length - 1] - frames[0]));
  };
  requestAnimationFrame(tick);
})`;
const floorContext = await browser.newContext({ viewport: { width: 1400, height: 900 } });
const floorPage = await floorContext.newPage();
const floorFps = await floorPage.evaluate(FLOOR);
await floorContext.close();

say(`graph view, ${NOTES} nodes and ${graph.edges.length} lines, headless Chromium (software canvas), ${runs} openings (medians):`);
say(`  first drawn frame       ${median(results.map((r) => r.firstFrame)).toFixed(0)} ms after the click (reply of ${(reply.length / 1e6).toFixed(1)} MB included)`);
say(`  while settling          ${median(results.map((r) => r.fps)).toFixed(1)} frames/s of 60, longest frame ${median(results.map((r) => r.longest)).toFixed(0)} ms`);
say(`  simulation stopped      ${(median(results.map((r) => r.settle)) / 1000).toFixed(1)} s after the first frame (300 ticks, or the renderer's 15 s limit)`);
say(`  panning once settled    ${median(results.map((r) => r.panFps)).toFixed(1)} frames/s of 60`);
say(`  floor: bare canvas      ${floorFps.toFixed(1)} frames/s of 60 (${NOTES} circles, ${graph.edges.length} lines per frame)`);

await context.close();
await browser.close();
await bridge.stop();
rmSync(dataDir, { recursive: true, force: true });

save();

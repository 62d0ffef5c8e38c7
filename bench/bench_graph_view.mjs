#!/usr/bin/env node
// The graph view in headless Chromium (software canvas, no GPU) against the real core, on the
// benchmark vault that bench_graph measures (its notes stored in a real vault file), at 5,000 and
// 10,000 notes:
//  - the base: the page asking the core for "build_graph" itself, through the same transport,
//    until the reply is in the page (the core's own time plus the reply's transfer, and apart
//    from it the parse of the reply);
//  - the first drawn frame: from the click on "Graph view" to the end of the first frame that
//    draws the nodes, and to the first frame that shows every line; set against the view's own
//    reply (from the click to the reply parsed in the page, less the parse timed apart) and
//    against the base;
//  - frames per second while the layout settles and the longest frame;
//  - frames per second while panning and while zooming once settled;
//  - the page's long tasks (over 50 ms, as the browser reports them) from the click to the end,
//    and the longest of them.
// (A bare canvas stroking every line in every frame is no floor here: at 5,000 notes it draws
// under one frame a second.) Each opening is interleaved with a base measure; medians over the
// runs, the load noted. An opening whose layout has not stopped after QUORVEL_BENCH_GRAPH_CAP_MS
// (120 s) is cut short and counted only in the figures it gave.
//
// The view's own reply is timed when the page has it: parsed, or unparsed when a worker parses it
// (then its parse belongs to the first frame's time).
//
// Usage: node bench/bench_graph_view.mjs [runs] [notes...]   (after building the bridge and bench_graph)
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { createReport, loadHarness, median, root } from "./support/page_bench.mjs";

const runs = Number(process.argv[2] ?? 3);
const sizes = process.argv.length > 3 ? process.argv.slice(3).map(Number) : [5000, 10000];
const PASSPHRASE = "test passphrase";
const WIDTH = 1400;
const HEIGHT = 900;
const CAP_MS = Number(process.env.QUORVEL_BENCH_GRAPH_CAP_MS ?? 120_000);

const placer = process.env.QUORVEL_BENCH_GRAPH ?? join(root, "build/bench/bench_graph");
if (!existsSync(placer)) {
  console.error("bench_graph_view: build bench_graph first (it makes the benchmark vault)");
  process.exit(1);
}
const { startBridge, launchBrowser, unlockWith } = await loadHarness("bench_graph_view");
const { say, save } = createReport("bench-graph-view.txt");
const load = () => loadavg()[0].toFixed(1);

// Marks from the click: the click itself, the end of the first frame with nodes and of the first
// with every line (the view's own marks), the stop of the layout, every frame, and long tasks.
const PROBE = `(() => {
  Object.assign(window, { __start: undefined, __drawnAt: undefined, __linesAt: undefined, __settledAt: undefined, __replyAt: undefined, __replyParsed: undefined });
  // When the view's own build_graph reply is in the page: parsed when the page reads it as a value,
  // unparsed when it hands it to a worker to parse.
  if (!window.__fetchTimed) {
    window.__fetchTimed = true;
    const fetchFromCore = window.fetch.bind(window);
    window.fetch = async (input, init) => {
      const response = await fetchFromCore(input, init);
      if (!String(input).endsWith("/ipc/build_graph")) return response;
      // Read as a stream, the reply is in once its last piece has come; read whole, once it is parsed
      // (or read out, when a worker parses it).
      const { readable, writable } = new TransformStream({
        flush: () => void Object.assign(window, { __replyAt: performance.now(), __replyParsed: false }),
      });
      void response.body.pipeTo(writable);
      const timed = new Response(readable, { status: response.status, statusText: response.statusText, headers: response.headers });
      for (const [form, parsed] of [["json", true], ["text", false], ["arrayBuffer", false]]) {
        const read = timed[form].bind(timed);
        timed[form] = () => read().then((value) => (Object.assign(window, { __replyAt: performance.now(), __replyParsed: parsed }), value));
      }
      return timed;
    };
  }
  window.__frames = [];
  window.__long = [];
  window.__longObserver?.disconnect();
  window.__longObserver = new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.__long.push(entry.duration);
  });
  window.__longObserver.observe({ type: "longtask" });
  document.addEventListener("click", () => (window.__start ??= performance.now()), { capture: true, once: true });
  window.__marks?.disconnect();
  window.__marks = new MutationObserver(() => {
    const host = document.querySelector(".gv-host");
    if (!host) return;
    const now = performance.now();
    // Told on the console too: a page stuck in a long frame still sends it, though it answers nothing.
    if (host.dataset.drawn === "true" && window.__drawnAt === undefined) console.log("graph-view-drawn", now - window.__start);
    if (host.dataset.drawn === "true") window.__drawnAt ??= now;
    if (host.dataset.lines === "true") window.__linesAt ??= now;
    if (host.dataset.settled === "true") window.__settledAt ??= now;
  });
  window.__marks.observe(document.body, { subtree: true, attributes: true, attributeFilter: ["data-drawn", "data-lines", "data-settled"] });
  const tick = (t) => {
    window.__frames.push(t);
    if (window.__settledAt === undefined) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
})()`;

// The view moved for two seconds, one step per frame: sideways by up to 400 px, or zoomed
// between 0.6 and 1.6 times the settled zoom.
const MOVE_PROBE = (how) => `new Promise((done) => {
  const frames = [];
  const graph = document.querySelector(".gv-host").forceGraph;
  const { x, y } = graph.centerAt();
  const k = graph.zoom();
  const start = performance.now();
  const tick = (t) => {
    frames.push(t);
    const phase = Math.sin(((t - start) / 2000) * Math.PI * 2);
    if (${JSON.stringify(how)} === "pan") graph.centerAt(x + (400 / k) * phase, y);
    else graph.zoom(k * (1.1 + 0.5 * phase));
    if (t - start < 2000) requestAnimationFrame(tick);
    else {
      if (${JSON.stringify(how)} === "pan") graph.centerAt(x, y);
      else graph.zoom(k);
      done((1000 * (frames.length - 1)) / (frames[frames.length - 1] - frames[0]));
    }
  };
  requestAnimationFrame(tick);
})`;

// The command through the page's own transport, as the view's call makes it.
const BASE_PROBE = async ({ origin, token }) => {
  const start = performance.now();
  const response = await fetch(origin + "/ipc/build_graph", {
    method: "POST",
    headers: { "Content-Type": "application/json", "X-Quorvel-Token": token },
    body: "{}",
  });
  const text = await response.text();
  const received = performance.now();
  const reply = JSON.parse(text);
  const parsed = performance.now();
  return { transfer: received - start, parse: parsed - received, bytes: text.length, nodes: reply.nodes.length, edges: reply.edges.length };
};

const browser = await launchBrowser();
for (const count of sizes) {
  const dataDir = mkdtempSync(join(tmpdir(), "quorvel-bench-graph-"));
  execFileSync(placer, ["place", dataDir, String(count)], { stdio: ["ignore", "inherit", "inherit"] });
  const bridge = await startBridge(dataDir);
  const context = await browser.newContext({ viewport: { width: WIDTH, height: HEIGHT } });

  const bases = [];
  const results = [];
  const loads = [];
  for (let run = 0; run < runs; run++) {
    // Each opening on a page of its own: a view that never settles is left behind with it.
    const page = await context.newPage();
    page.on("pageerror", (error) => console.error("page error:", error));
    let drawnAfter = NaN;
    page.on("console", (message) => {
      const [what, ms] = message.text().split(" ");
      if (what === "graph-view-drawn") drawnAfter = Number(ms);
    });
    await page.goto(bridge.url);
    await unlockWith(page, PASSPHRASE);
    await page.locator(".layout").waitFor({ timeout: 120_000 });
    loads.push(load());
    bases.push(await page.evaluate(BASE_PROBE, { origin: bridge.origin, token: bridge.token }));
    await page.evaluate(PROBE);
    await page.locator(".sidebar").getByRole("button", { name: "Graph view" }).click();
    const settled = await page
      .waitForFunction(() => window.__settledAt !== undefined, null, { timeout: CAP_MS, polling: 250 })
      .then(() => true)
      .catch(() => false);
    const read = () =>
      page.evaluate(() => ({
        frames: window.__frames,
        start: window.__start,
        reply: window.__replyAt,
        replyParsed: window.__replyParsed,
        drawn: window.__drawnAt,
        settled: window.__settledAt,
        long: window.__long,
      }));
    const probe = await Promise.race([read().catch(() => null), new Promise((done) => setTimeout(() => done(null), 30_000))]);
    if (!settled || !probe) {
      const frames = probe ? probe.frames.filter((t) => t >= probe.drawn) : [];
      results.push({
        firstFrame: probe?.drawn === undefined ? drawnAfter : probe.drawn - probe.start,
        reply: probe?.reply === undefined ? NaN : probe.reply - probe.start,
        replyParsed: probe?.replyParsed,
        lines: NaN,
        settle: NaN,
        fps: frames.length > 1 ? (1000 * (frames.length - 1)) / (frames[frames.length - 1] - frames[0]) : NaN,
        longestFrame: frames.length > 1 ? Math.max(...frames.slice(1).map((t, i) => t - frames[i])) : NaN,
        panFps: NaN,
        zoomFps: NaN,
        longest: probe ? Math.max(0, ...probe.long) : NaN,
        over200: probe ? probe.long.filter((d) => d > 200).length : NaN,
      });
      say(`  (opening ${run + 1} at ${count} notes: the layout had not stopped ${CAP_MS / 1000} s after the click)`);
      // A page stuck in a long frame may not answer its close; it goes with the context.
      void page.close().catch(() => {});
      continue;
    }
    const settling = probe.frames.filter((t) => t >= probe.drawn && t <= probe.settled);
    const gaps = settling.slice(1).map((t, i) => t - settling[i]);
    // The framing that follows the layout's stop ends before the view is moved.
    await page.waitForTimeout(1500);
    const panFps = await page.evaluate(MOVE_PROBE("pan"));
    const zoomFps = await page.evaluate(MOVE_PROBE("zoom"));
    // Every line shown: the view's own mark, once it has rested after the moves.
    const lines = await page
      .waitForFunction(() => window.__linesAt ?? (document.querySelector(".gv-host")?.dataset.lines === undefined ? NaN : null), null, {
        timeout: 60_000,
        polling: 250,
      })
      .then((handle) => handle.jsonValue())
      .catch(() => NaN);
    const long = await page.evaluate(() => window.__long);
    results.push({
      firstFrame: probe.drawn - probe.start,
      reply: probe.reply - probe.start,
      replyParsed: probe.replyParsed,
      lines: lines - probe.start,
      settle: probe.settled - probe.drawn,
      fps: (1000 * gaps.length) / (settling[settling.length - 1] - settling[0]),
      longestFrame: Math.max(...gaps),
      panFps,
      zoomFps,
      longest: Math.max(0, ...long),
      over200: long.filter((d) => d > 200).length,
    });
    await page.close();
  }

  // Medians of the openings that gave the figure.
  const mid = (values) => {
    const known = values.filter(Number.isFinite);
    return known.length === 0 ? NaN : median(known);
  };
  const base = mid(bases.map((b) => b.transfer));
  const first = mid(results.map((r) => r.firstFrame));
  const m = (key) => mid(results.map((r) => r[key]));
  // The core's time and the transfer of this very opening's reply: from the click to the reply
  // in the page, less the parse as timed apart on the same reply when the page parsed it itself.
  const own = results.map((r, i) => r.reply - (r.replyParsed ? bases[i].parse : 0));
  const ratios = results.map((r, i) => r.firstFrame / own[i]);
  say(
    `graph view, ${count} notes, ${bases[0].edges} lines (reply ${(bases[0].bytes / 1e6).toFixed(1)} MB), headless Chromium (software canvas), ${WIDTH}x${HEIGHT}, ${runs} openings (medians), load ${loads.join(" / ")}:`,
  );
  say(`  base: build_graph + transfer ${base.toFixed(0)} ms (runs ${bases.map((b) => b.transfer.toFixed(0)).join(", ")}); parse apart ${mid(bases.map((b) => b.parse)).toFixed(0)} ms`);
  say(`  the view's own reply    ${m("reply").toFixed(0)} ms after the click, ${results[0]?.replyParsed ? "parsed" : "unparsed (a worker parses it)"} (runs ${results.map((r) => r.reply.toFixed(0)).join(", ")}); less the parse ${mid(own).toFixed(0)} ms`);
  say(`  first drawn frame       ${first.toFixed(0)} ms after the click (runs ${results.map((r) => r.firstFrame.toFixed(0)).join(", ")}), ${mid(results.map((r) => r.firstFrame - r.reply)).toFixed(0)} ms after the reply was in`);
  say(`  first frame / own reply ${mid(ratios).toFixed(2)}x (runs ${ratios.map((r) => r.toFixed(2)).join(", ")}; goal <= 1.5x at 5,000 notes); / base ${mid(results.map((r, i) => r.firstFrame / bases[i].transfer)).toFixed(2)}x`);
  say(`  every line drawn        ${Number.isNaN(m("lines")) ? "(no mark)" : `${m("lines").toFixed(0)} ms after the click`}`);
  say(`  while settling          ${m("fps").toFixed(1)} frames/s of 60, longest frame ${m("longestFrame").toFixed(0)} ms; layout stopped ${(m("settle") / 1000).toFixed(1)} s after the first frame`);
  say(`  panning once settled    ${m("panFps").toFixed(1)} frames/s of 60 (runs ${results.map((r) => r.panFps.toFixed(1)).join(", ")}; goal >= 20 at 5,000 notes)`);
  say(`  zooming once settled    ${m("zoomFps").toFixed(1)} frames/s of 60 (runs ${results.map((r) => r.zoomFps.toFixed(1)).join(", ")}; goal >= 20 at 5,000 notes)`);
  say(`  longest task            ${m("longest").toFixed(0)} ms, tasks over 200 ms per opening ${results.map((r) => r.over200).join(", ")} (goal: none at 10,000 notes)`);

  await context.close();
  await bridge.stop();
  rmSync(dataDir, { recursive: true, force: true });
}
await browser.close();
save();

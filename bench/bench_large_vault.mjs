#!/usr/bin/env node
// The page with a large vault, in headless Chromium against the real core:
//  - a keystroke in the sidebar's search box to paint, with 10,000 notes in the
//    sidebar's trees, set against the same in a vault of 10 notes;
//  - from the click on "Unlock" to a usable window (the sidebar's tree and, in
//    the default layout, the note list painted) with 100,000 notes, set against
//    the unlock itself (the click to the core's answer to "open_vault").
// Storing that many notes through the core takes long, so the page is handed
// the core's list replies for them: this measures the page, not the queries.
//
// Usage: node bench/bench_large_vault.mjs [keystrokes] [large-count]   (after building the bridge)
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createReport, KEYSTROKE_PROBE, loadHarness, median, stats } from "./support/page_bench.mjs";

const keystrokes = Number(process.argv[2] ?? 30);
const LARGE = Number(process.argv[3] ?? 100_000);

const { startBridge, createLocalVault, launchBrowser } = await loadHarness("bench_large_vault");

const { say, save } = createReport("bench-large-vault.txt");

const FOLDERS = 100;
const GIVE_UP_MS = Number(process.env.QUORVEL_BENCH_GIVE_UP_MS ?? 120_000);
/** A vault of `count` notes: four in ten outside any folder, the rest in 100 folders; four tags. */
function vaultReplies(count) {
  const folders = Array.from({ length: FOLDERS }, (_, i) => ({
    id: `10000000-0000-4000-8000-${String(i).padStart(12, "0")}`,
    name: `Folder ${i}`,
    parent_id: null,
    updated_at: Date.now(),
    sort_order: i,
  }));
  const tagNames = ["work", "home", "ideas", "later"];
  const notes = Array.from({ length: count }, (_, i) => ({
    id: `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`,
    title: `Note ${i}`,
    folder_id: i % 10 < 4 ? null : folders[i % FOLDERS].id,
    tags: [tagNames[i % 4]],
    updated_at: Date.now() - i * 60_000,
    pinned: false,
  }));
  const tags = tagNames.map((tag, t) => ({ tag, count: notes.filter((_, i) => i % 4 === t).length }));
  return { notes: JSON.stringify(notes), folders: JSON.stringify(folders), tags: JSON.stringify(tags) };
}

// The replies are handed to the page from inside it, already encoded, the way a core that
// answers at once would: handing 14 MB through the browser's request interception takes
// seconds of its own, which would hide what the page itself does after the unlock. The body is
// a stream, as a reply from the network is: a Response made on the bytes themselves first copies
// them through a blob, which costs Chromium as much as the parse.
const SERVE_IN_PAGE = `(() => {
  const fetchFromCore = window.fetch.bind(window);
  window.fetch = (input, init) => {
    const reply = window.__benchReplies?.[String(input).split("/ipc/")[1]];
    if (!reply) return fetchFromCore(input, init);
    const body = new ReadableStream({
      start(stream) {
        stream.enqueue(reply);
        stream.close();
      },
    });
    return Promise.resolve(new Response(body, { status: 200, headers: { "Content-Type": "application/json" } }));
  };
})()`;
const servingPages = new WeakSet();
let replies = null;
async function serveVault(page, count) {
  if (!servingPages.has(page)) {
    await page.addInitScript(SERVE_IN_PAGE);
    await page.addInitScript(UNLOCK_PROBE);
    servingPages.add(page);
  }
  replies = vaultReplies(count);
}
/** After each load of the page and before the unlock. */
const handOver = (page) =>
  page.evaluate((r) => {
    const bytes = (text) => new TextEncoder().encode(text);
    window.__benchReplies = { list_notes: bytes(r.notes), list_folders: bytes(r.folders), list_tags: bytes(r.tags) };
  }, replies);

// The note list starts hidden at every start; its chord shows it as soon as the layout takes it.
// The layout listens for keys from an effect that runs after its first paint, so the chord is sent
// again each frame until a listener has taken it.
const showNoteListOnUnlock = (page) =>
  page.evaluate(
    () =>
      new Promise((done) => {
        const chord = () => new KeyboardEvent("keydown", { key: "2", altKey: true, ctrlKey: true, cancelable: true });
        const look = () => {
          if (!document.querySelector(".layout") || window.dispatchEvent(chord())) return requestAnimationFrame(look);
          done();
        };
        look();
      }),
  );


// Times the unlock inside the page, free of the driver's polling: from the click on "Unlock" to
// the core's answer to "open_vault", and to the end of the first frame painted with every
// element named in window.__usableWhen.
const UNLOCK_PROBE = `(() => {
  const fetchBefore = window.fetch.bind(window);
  window.fetch = (input, init) => {
    const reply = fetchBefore(input, init);
    if (!String(input).endsWith("/ipc/open_vault")) return reply;
    return reply.then((response) => {
      window.__unlock.opened = performance.now();
      return response;
    });
  };
  document.addEventListener("click", (event) => {
    if (event.target.closest("button")?.textContent !== "Unlock") return;
    window.__unlock = { clicked: performance.now() };
    const look = () => {
      if (!window.__usableWhen.every((selector) => document.querySelector(selector))) return requestAnimationFrame(look);
      requestAnimationFrame(() => setTimeout(() => (window.__unlock.usable = performance.now()), 0));
    };
    requestAnimationFrame(look);
  }, true);
})()`;

/** Clicks "Unlock"; the page counts the window usable once every one of `usableWhen` is drawn. */
async function unlock(page, usableWhen = [".sidebar .folder"]) {
  await handOver(page);
  await page.evaluate((selectors) => (window.__usableWhen = selectors), usableWhen);
  await page.getByPlaceholder("Passphrase", { exact: true }).fill("bench-pass");
  await page.getByRole("button", { name: "Unlock" }).click();
}

/** Milliseconds from the click to the core's answer and to a usable window; null when it never was. */
async function unlockTimes(page) {
  try {
    await page.waitForFunction(() => window.__unlock?.usable !== undefined, null, { timeout: GIVE_UP_MS, polling: 100 });
  } catch {
    return null;
  }
  const { clicked, opened, usable } = await page.evaluate(() => window.__unlock);
  return { unlock: opened - clicked, usable: usable - clicked };
}

async function searchKeystrokes(page) {
  await page.evaluate(KEYSTROKE_PROBE);
  const box = page.getByPlaceholder("Search all notes…");
  await box.click();
  for (let i = 0; i < keystrokes; i++) {
    await page.keyboard.type(String.fromCharCode(97 + (i % 26)));
    await page.waitForTimeout(40);
    if (i % 6 === 5) await box.fill("");
  }
  await page.waitForTimeout(300);
  return stats(await page.evaluate(() => window.__lat));
}

const dataDir = mkdtempSync(join(tmpdir(), "quorvel-bench-large-"));
const bridge = await startBridge(dataDir);
const browser = await launchBrowser();
let context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
let page = await context.newPage();
await page.goto(bridge.url);
await createLocalVault(page, "Large", "bench-pass");
await page.locator(".layout").waitFor();

say(`search box, keystroke to paint with the sidebar's trees full (the note list hidden), ${keystrokes} keys:`);
const search = {};
for (const count of [10, 10_000]) {
  await serveVault(page, count);
  await page.reload();
  await unlock(page);
  // The tree's first rows are its folders; notes come after them.
  await page.locator(".sidebar .folder").first().waitFor({ timeout: 120_000 });
  await page.waitForTimeout(1000);
  search[count] = await searchKeystrokes(page);
  say(`  ${String(count).padStart(6)} notes   median ${search[count].median.toFixed(1)} ms   p90 ${search[count].p90.toFixed(1)} ms`);
}
say(`  10,000 / 10 notes: ${(search[10_000].median / search[10].median).toFixed(2)}x (median)`);

const RUNS = 3;
say(`unlock to a usable window with ${LARGE} notes (ms from the click on "Unlock", ${RUNS} runs, median ratio):`);
for (const notelist of [false, true]) {
  const label = notelist ? "note list shown " : "note list hidden";
  const ratios = [];
  for (let run = 0; run < RUNS; run++) {
    await serveVault(page, LARGE);
    await page.reload();
    await unlock(page, notelist ? [".note-list-item", ".sidebar .folder"] : [".sidebar .folder"]);
    if (notelist) await showNoteListOnUnlock(page);
    const times = await unlockTimes(page);
    if (!times) {
      say(`  ${label}  not usable within ${GIVE_UP_MS / 1000} s`);
      await context.close();
      context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
      page = await context.newPage();
      await page.goto(bridge.url);
      break;
    }
    ratios.push(times.usable / times.unlock);
    say(`  ${label}  usable after ${times.usable.toFixed(0)} ms; the unlock itself ${times.unlock.toFixed(0)} ms; ${ratios.at(-1).toFixed(2)}x`);
  }
  if (ratios.length === RUNS) say(`  ${label}  median ${median(ratios).toFixed(2)}x (goal within 2x)`);
}

await browser.close();
await bridge.stop();
rmSync(dataDir, { recursive: true, force: true });
save();

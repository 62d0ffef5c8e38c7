import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { artifactPath, ipc, openVaultSession } from "../support/harness.mjs";

let session;
let bridge;
let page;

const NOTES = [
  { title: "Project plan", body: "Milestones for the launch. See [[Launch checklist]] and [[Budget]].", tags: ["work"] },
  { title: "Launch checklist", body: "Steps before the release, one per line.", tags: ["work"] },
  { title: "Budget", body: "Costs of the launch, quarter by quarter.", tags: ["finance"] },
  { title: "Reading list", body: "Books to read this year.", tags: [] },
];

before(async () => {
  session = await openVaultSession("Graphs", "graph-pass-1");
  ({ bridge, page } = session);
  for (const note of NOTES) await ipc(bridge, "save_note", { id: null, folderId: null, ...note });
});
after(async () => {
  await session?.close();
});

/** Waits for a condition the page reports, polling at most `ms`. */
async function until(what, probe, ms = 20_000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await page.waitForTimeout(100);
  }
}

/** Each node's title and place on the page, once the layout stands still (framing included). */
async function settledNodes() {
  await page.locator(".gv-host[data-settled='true']").waitFor({ timeout: 30_000 });
  const read = () =>
    page.evaluate(() => {
      const host = document.querySelector(".gv-host");
      const graph = host.forceGraph;
      const box = host.getBoundingClientRect();
      return graph.graphData().nodes.map((node) => {
        const at = graph.graph2ScreenCoords(node.x, node.y);
        return { title: node.node.title, x: Math.round(box.left + at.x), y: Math.round(box.top + at.y) };
      });
    });
  // The framing starts 600 ms after the graph is drawn, which may be after the layout has
  // stopped: the nodes must keep still for longer than that.
  let last = "";
  let since = Date.now();
  return until("the framing to end", async () => {
    const nodes = await read();
    const now = JSON.stringify(nodes);
    if (now !== last) since = Date.now();
    last = now;
    return Date.now() - since >= 1500 ? nodes : null;
  });
}

describe("graph view", () => {
  it("draws the vault's notes and lines, and opens a note from a node", async () => {
    await page.locator(".sidebar").getByRole("button", { name: "Graph view" }).click();
    await until("the status", async () => (await page.locator(".gv-status").textContent()) === "4 notes · 3 links");
    assert.equal(await page.locator(".gv-search").evaluate((input) => input === document.activeElement), true);

    // The legend: the largest group first, then the relationships present.
    assert.deepEqual(await page.locator(".gv-legend-row .gv-legend-name").allTextContents(), ["#work", "#finance", "untagged"]);
    assert.deepEqual(await page.locator(".gv-legend-kind").allTextContents(), [
      "wikilinkDirect [[link]]",
      "shared-tagShared tag",
    ]);

    const nodes = await settledNodes();
    assert.deepEqual(nodes.map((n) => n.title).sort(), NOTES.map((n) => n.title).sort());
    // A node the toolbar, the legend or a card does not cover.
    const clear = await page.evaluate(
      (points) => points.map(({ x, y }) => document.elementFromPoint(x, y)?.tagName === "CANVAS"),
      nodes,
    );
    const target = nodes.filter((_, i) => clear[i]).sort((a, b) => (a.title === "Budget" ? -1 : b.title === "Budget" ? 1 : 0))[0];
    assert.ok(target, "every node is under a control");
    const note = NOTES.find((n) => n.title === target.title);

    // Something other than the background is drawn where the node is.
    const drawn = await page.evaluate(({ x, y }) => {
      const canvas = document.querySelector(".gv-host canvas");
      const box = canvas.getBoundingClientRect();
      const scale = canvas.width / box.width;
      const [r, g, b] = canvas.getContext("2d").getImageData((x - box.left) * scale, (y - box.top) * scale, 1, 1).data;
      return [r, g, b];
    }, target);
    assert.notDeepEqual(drawn, [15, 15, 16]);

    for (const theme of ["dark", "light"]) {
      await page.evaluate((t) => document.documentElement.setAttribute("data-theme", t), theme);
      await page.mouse.move(target.x, target.y);
      await page.locator(".gv-node-card", { hasText: target.title }).waitFor();
      // Colours ease into the new theme; the picture is taken once they have settled.
      await page.waitForTimeout(400);
      await page.screenshot({ path: artifactPath(`graph-view-${theme}.png`) });
    }
    await page.evaluate(() => document.documentElement.setAttribute("data-theme", "dark"));
    const tags = note.tags.map((tag) => `#${tag}`).join("");
    assert.equal(await page.locator(".gv-node-card").textContent(), `${target.title}${tags}${note.body.split(/\s+/).length} words`);

    // A line is found under the pointer too: halfway along the link from the plan to the budget.
    const plan = nodes.find((n) => n.title === "Project plan");
    const budget = nodes.find((n) => n.title === "Budget");
    const middle = { x: Math.round((plan.x + budget.x) / 2), y: Math.round((plan.y + budget.y) / 2) };
    if (await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.tagName === "CANVAS", middle)) {
      await page.mouse.move(middle.x, middle.y);
      await page.locator(".gv-line-card", { hasText: "wikilink" }).waitFor();
      assert.equal(await page.locator(".gv-line-text").textContent(), "Direct [[link]]");
    }

    await page.mouse.click(target.x, target.y);
    await page.waitForFunction((title) => document.querySelector(".title-input")?.value === title, target.title);
    assert.equal(await page.locator(".graph-view").count(), 0);
  });

  it("searches, hides a group and shows it again", async () => {
    await page.locator(".sidebar").getByRole("button", { name: "Graph view" }).click();
    await until("the graph", async () => (await page.locator(".gv-status").textContent()).endsWith("links"));
    await page.locator(".gv-search").fill("PLAN");
    assert.equal(await page.locator(".gv-matches").textContent(), "1 match");
    await page.locator(".gv-search").fill("nothing like it");
    assert.equal(await page.locator(".gv-matches").textContent(), "0 matches");
    await page.locator(".gv-search").press("Escape");
    assert.equal(await page.locator(".gv-matches").count(), 0);

    await page.locator(".gv-legend-row", { hasText: "#work" }).click();
    await until("the hidden group", async () => (await page.evaluate(() => document.querySelector(".gv-host").forceGraph.graphData().nodes.length)) === 2);
    assert.equal(await page.evaluate(() => document.querySelector(".gv-host").drawnGraph.links.length), 0);
    assert.equal(await page.locator(".gv-legend-row.off").getAttribute("title"), "Click to show");
    await page.locator(".gv-legend-row", { hasText: "Show all" }).click();
    await until("every group", async () => (await page.evaluate(() => document.querySelector(".gv-host").drawnGraph.links.length)) === 3);

    await page.getByRole("button", { name: "Color by folder" }).click();
    assert.deepEqual(await page.locator(".gv-legend-row .gv-legend-name").allTextContents(), ["(root)"]);
    await page.locator(".graph-view").getByRole("button", { name: "Close" }).click();
    assert.equal(await page.locator(".graph-view").count(), 0);
  });
  it("draws the nodes while the lines are still coming, and the lines once they are in", async () => {
    // The core's reply held back after its list of nodes until the test lets the rest through.
    await page.evaluate(() => {
      const fetchFromCore = window.fetch;
      window.fetch = async (input, init) => {
        const response = await fetchFromCore(input, init);
        if (!String(input).endsWith("/ipc/build_graph")) return response;
        window.fetch = fetchFromCore;
        const bytes = new Uint8Array(await response.arrayBuffer());
        const text = new TextDecoder().decode(bytes);
        const cut = new TextEncoder().encode(text.slice(0, text.indexOf(',"edges"'))).length;
        const held = new Promise((release) => (window.__releaseGraph = release));
        const body = new ReadableStream({
          start: (controller) => controller.enqueue(bytes.slice(0, cut)),
          pull: (controller) => held.then(() => (controller.enqueue(bytes.slice(cut)), controller.close())),
        });
        return new Response(body, { status: response.status, headers: response.headers });
      };
    });
    await page.locator(".sidebar").getByRole("button", { name: "Graph view" }).click();
    await page.locator(".gv-host[data-drawn='true']").waitFor({ timeout: 30_000 });
    const seen = () =>
      page.evaluate(() => {
        const host = document.querySelector(".gv-host");
        return {
          status: document.querySelector(".gv-status").textContent,
          nodes: host.drawnGraph.nodes.length,
          lines: host.drawnGraph.links.length,
          linesMark: host.dataset.lines ?? null,
          settled: host.dataset.settled ?? null,
        };
      });
    assert.deepEqual(await seen(), { status: "loading…", nodes: 4, lines: 0, linesMark: "false", settled: null });

    await page.evaluate(() => window.__releaseGraph());
    await page.locator(".gv-host[data-settled='true'][data-lines='true']").waitFor({ timeout: 30_000 });
    assert.deepEqual(await seen(), { status: "4 notes · 3 links", nodes: 4, lines: 3, linesMark: "true", settled: "true" });
    await page.locator(".graph-view").getByRole("button", { name: "Close" }).click();
  });
});

#!/usr/bin/env node
// What the test bridge adds to each command the page sends: sequential round trips of a cheap
// command ("vaults_list") through the bridge, against the same requests answered by a bare
// loopback server with the same reply (the floor). Page benchmarks and end-to-end tests carry
// whatever the bridge adds.
//
// Usage: node bench/bench_bridge.mjs [requests]   (after building the bridge)
import { mkdtempSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { loadHarness, median } from "./support/page_bench.mjs";

const count = Number(process.argv[2] ?? 60);
const { startBridge } = await loadHarness("bench_bridge");

const dataDir = mkdtempSync(join(tmpdir(), "quorvel-bench-bridge-"));
const bridge = await startBridge(dataDir);
const floor = createServer((request, response) => {
  request.resume();
  request.on("end", () => {
    response.writeHead(200, { "Content-Type": "application/json" });
    response.end("[]");
  });
});
await new Promise((done) => floor.listen(0, "127.0.0.1", done));
const floorOrigin = `http://127.0.0.1:${floor.address().port}`;

async function roundTrips(origin) {
  const times = [];
  for (let i = 0; i < count; i++) {
    const start = performance.now();
    const reply = await fetch(`${origin}/ipc/vaults_list`, {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Quorvel-Token": bridge.token },
      body: "{}",
    });
    await reply.text();
    if (!reply.ok) throw new Error(`vaults_list: ${reply.status}`);
    times.push(performance.now() - start);
  }
  return median(times);
}

await roundTrips(floorOrigin);
await roundTrips(bridge.origin);
const bare = await roundTrips(floorOrigin);
const bridged = await roundTrips(bridge.origin);
console.log(`one command, ${count} sequential requests (median ms):`);
console.log(`  bare loopback server  ${bare.toFixed(2)}`);
console.log(`  test bridge           ${bridged.toFixed(2)}`);
console.log(`  added by the bridge   ${(bridged - bare).toFixed(2)} ms per command (goal < 1 ms)`);

await bridge.stop();
floor.close();
rmSync(dataDir, { recursive: true, force: true });

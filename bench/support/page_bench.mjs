// What every page benchmark shares: the built test bridge, the end-to-end harness that starts it and
// Chromium, and a report printed line by line and kept in artifacts/ when the run ends.
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");

/**
 * The harness of tests/e2e, once the test bridge is known: the one named in QUORVEL_TEST_BRIDGE, else
 * the one in build/, else (with `standIn`) the end-to-end suite's stand-in bridge. Ends the process
 * with a hint when there is none.
 */
export async function loadHarness(benchName, { standIn = false } = {}) {
  if (!process.env.QUORVEL_TEST_BRIDGE) {
    const built = join(root, "build/tests/tools/quorvel_bridge");
    const standInBridge = join(root, "tests/e2e/support/stand-in-bridge.mjs");
    if (existsSync(built)) process.env.QUORVEL_TEST_BRIDGE = built;
    else if (standIn) process.env.QUORVEL_TEST_BRIDGE = standInBridge;
    else {
      console.error(`${benchName}: build the test bridge first (or name it in QUORVEL_TEST_BRIDGE)`);
      process.exit(1);
    }
  }
  return import(join(root, "tests/e2e/support/harness.mjs"));
}

/** Lines printed as they come; `save` keeps them all in artifacts/<file>. */
export function createReport(file) {
  const lines = [];
  return {
    say(line) {
      lines.push(line);
      console.log(line);
    },
    save() {
      const artifacts = process.env.QUORVEL_ARTIFACTS ?? join(root, "artifacts");
      mkdirSync(artifacts, { recursive: true });
      writeFileSync(join(artifacts, file), lines.join("\n") + "\n");
    },
  };
}

/** Median and 90th percentile of a list of figures. */
export function stats(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { median: at(0.5), p90: at(0.9) };
}

export const median = (values) => stats(values).median;

/**
 * An init script that times each keystroke from its keydown to the frame after the page changed
 * (a frame, then a task), into window.__lat.
 */
export const KEYSTROKE_PROBE = `(() => {
  window.__lat = [];
  document.addEventListener("keydown", () => {
    const t0 = performance.now();
    requestAnimationFrame(() => setTimeout(() => window.__lat.push(performance.now() - t0), 0));
  }, true);
})()`;

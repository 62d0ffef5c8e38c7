// Shared pieces of the end-to-end suite: the bridge process, the browser and
// small helpers that talk to the bridge directly.
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, "../../..");
export const artifactsDir = process.env.QUORVEL_ARTIFACTS ?? join(repoRoot, "artifacts");

export const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export function bridgeCommand() {
  const path = process.env.QUORVEL_TEST_BRIDGE;
  if (!path) throw new Error("QUORVEL_TEST_BRIDGE names no bridge executable");
  return path.endsWith(".mjs") ? [process.execPath, [path]] : [path, []];
}

/**
 * Starts `bridge <data-folder>` over a fresh data folder (or the given one) and
 * waits for the page address it prints: http://127.0.0.1:<port>/?token=<token>.
 */
export async function startBridge(dataDir = mkdtempSync(join(tmpdir(), "quorvel-e2e-"))) {
  const [command, args] = bridgeCommand();
  const child = spawn(command, [...args, dataDir], {
    env: { ...process.env, XDG_DATA_HOME: dataDir },
    stdio: ["ignore", "pipe", "inherit"],
  });
  // A run that ends early (a failed step, an uncaught error) takes its bridge with it.
  const stopOnExit = () => child.kill("SIGTERM");
  process.once("exit", stopOnExit);
  child.once("exit", () => process.off("exit", stopOnExit));
  const url = await new Promise((resolveUrl, reject) => {
    const timer = setTimeout(() => reject(new Error("the bridge printed no address within 20 s")), 20_000);
    child.once("exit", (code) => reject(new Error(`the bridge exited with ${code} before printing its address`)));
    createInterface({ input: child.stdout }).on("line", (line) => {
      const match = /http:\/\/127\.0\.0\.1:\d+\/\?token=[A-Za-z0-9_-]+/.exec(line);
      if (match) {
        clearTimeout(timer);
        resolveUrl(match[0]);
      }
    });
  });
  const parsed = new URL(url);
  const token = parsed.searchParams.get("token");
  return {
    url,
    origin: parsed.origin,
    token,
    dataDir,
    async stop() {
      if (child.exitCode === null) {
        const exited = new Promise((done) => child.once("exit", done));
        child.kill("SIGTERM");
        await exited;
      }
    },
    removeData() {
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

async function post(bridge, path, args) {
  const response = await fetch(bridge.origin + path, {
    method: "POST",
    headers: { "Content-Type": "application/json", "X-Quorvel-Token": bridge.token },
    body: JSON.stringify(args ?? {}),
  });
  const text = await response.text();
  const value = text === "" ? null : JSON.parse(text);
  if (!response.ok) throw new Error(`${path}: ${value}`);
  return value;
}

/** A command straight to the core, as the page would send it. */
export const ipc = (bridge, command, args) => post(bridge, `/ipc/${command}`, args);
/** An event from the core to every page that listens. */
export const emit = (bridge, name, payload = null) => post(bridge, "/test/emit", { name, payload });

export async function launchBrowser() {
  return chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: CHROMIUM_ARGS });
}

/** A fresh page (own storage) on the bridge. */
export async function openPage(browser, bridge, options = {}) {
  const context = await browser.newContext({ viewport: { width: 1100, height: 780 }, ...options });
  const page = await context.newPage();
  page.on("pageerror", (error) => console.error("page error:", error));
  return { context, page };
}

/**
 * Loads the page anew with these stored values (null removes one). The page is left
 * for another document of its origin first: replies it still has in flight could
 * otherwise write their own values over the seeded ones before it unloads.
 */
export async function reloadWithStorage(page, bridge, entries) {
  const blank = new URL("/blank.html", bridge.url).href;
  await page.route(blank, (route) => route.fulfill({ contentType: "text/html", body: "<!doctype html><title>blank</title>" }));
  await page.goto(blank);
  await page.evaluate((pairs) => {
    for (const [key, value] of Object.entries(pairs)) {
      if (value === null) localStorage.removeItem(key);
      else localStorage.setItem(key, value);
    }
  }, entries);
  await page.unroute(blank);
  await page.goto(bridge.url);
}

/**
 * A spec file's usual start: a browser, a bridge with data of its own, and a page on it that holds a
 * new local vault. `beforeLoad` prepares the page before its first load (routes, a clock). `close`
 * ends them all; a start that fails part-way has already ended what it made.
 */
export async function openVaultSession(vaultName, passphrase, { beforeLoad } = {}) {
  const session = {
    async close() {
      await session.context?.close();
      await session.browser?.close();
      await session.bridge?.stop();
      session.bridge?.removeData();
    },
  };
  try {
    session.browser = await launchBrowser();
    session.bridge = await startBridge();
    Object.assign(session, await openPage(session.browser, session.bridge));
    await beforeLoad?.(session.page);
    await session.page.goto(session.bridge.url);
    await createLocalVault(session.page, vaultName, passphrase);
    return session;
  } catch (error) {
    await session.close();
    throw error;
  }
}

/**
 * A stand-in program named by an environment variable, as its own process; resolves with what
 * `parse` reads from its output once it has printed it. Closing its input ends it.
 */
function startStandin(variable, parse) {
  const program = process.env[variable];
  if (!program) throw new Error(`${variable} names no stand-in program`);
  const child = spawn(program, [], { stdio: ["pipe", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${program} did not start within 60 s`)), 60_000);
    let seen = "";
    child.stdout.on("data", (chunk) => {
      seen += chunk;
      const started = parse(seen);
      if (!started) return;
      clearTimeout(timer);
      resolve({
        ...started,
        stop: () =>
          new Promise((done) => {
            if (child.exitCode !== null) return done();
            child.once("exit", done);
            child.stdin.end();
          }),
      });
    });
    child.once("exit", () => reject(new Error(`${program} ended`)));
  });
}

/** The standard test identity's recovery phrase. */
export const TEST_PHRASE = "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

/** The web service stand-in; resolves once it has printed its port. */
export function startWebStandin() {
  return startStandin("QUORVEL_WEB_STANDIN", (out) => {
    const match = /PORT (\d+)/.exec(out);
    return match && { url: `http://127.0.0.1:${match[1]}` };
  });
}

/** The page names the real web service; its web-vault commands are sent to the stand-in instead. */
export async function routeWebSyncTo(page, url) {
  for (const command of ["web_pull_vault", "web_push_vault"]) {
    await page.route(`**/ipc/${command}`, (route) => route.continue({ postData: JSON.stringify({ baseUrl: url }) }));
  }
}

/** The account-sync backend stand-in; resolves with its address and anonymous key. */
export function startCloudStandin() {
  return startStandin("QUORVEL_CLOUD_STANDIN", (out) => {
    const match = /URL (\S+)\nKEY (\S+)\n/.exec(out);
    return match && { url: match[1], anonKey: match[2] };
  });
}

export function artifactPath(name) {
  mkdirSync(artifactsDir, { recursive: true });
  return join(artifactsDir, name);
}

/**
 * The text `area` holds once typed keys are in. Keys that come faster than the editor takes them
 * in are held for a frame or two, so the text is read again until it matches or a bound passes.
 */
export async function typedValue(area, expected, ms = 5_000) {
  const until = Date.now() + ms;
  let value = await area.inputValue();
  while (value !== expected && Date.now() < until) {
    await area.page().waitForTimeout(20);
    value = await area.inputValue();
  }
  return value;
}

/** Runs a command from the palette by typing its label and clicking its row. */
export async function runFromPalette(page, label) {
  await page.keyboard.press("Control+Shift+P");
  await page.getByPlaceholder("Run a command…").fill(label);
  await page.locator(".palette-row", { hasText: label }).first().click();
  await page.locator(".palette").waitFor({ state: "detached" });
}

// Gate steps used by several tests.

export async function createLocalVault(page, name, passphrase, { remember = false } = {}) {
  const gate = page.locator(".unlock-gate");
  const form = gate.getByRole("heading", { name: "New local vault" });
  const list = gate.getByText("Pick a vault to unlock.");
  await form.or(list).waitFor();
  if (await list.isVisible()) await gate.getByRole("button", { name: "+ New local vault" }).click();
  await gate.getByPlaceholder("Vault name (e.g. Personal, Work)").fill(name);
  await gate.getByPlaceholder("Passphrase (≥ 4 chars)").fill(passphrase);
  if (remember) await gate.getByLabel("Remember on this device (OS keychain)").check();
  await gate.getByRole("button", { name: "Create vault" }).click();
  await page.locator(".layout").waitFor();
}

export async function unlockWith(page, passphrase) {
  await page.getByPlaceholder("Passphrase", { exact: true }).fill(passphrase);
  await page.getByRole("button", { name: "Unlock" }).click();
}

/** Loads the page anew and unlocks it: the page learns of notes stored behind its back this way. */
export async function unlockAgain(page, passphrase) {
  await page.reload();
  await unlockWith(page, passphrase);
  await page.locator(".layout").waitFor();
}

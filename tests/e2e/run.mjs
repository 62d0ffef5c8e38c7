#!/usr/bin/env node
// Runs the end-to-end suite inside its own D-Bus session with an unlocked
// gnome-keyring, so that remembered passphrases reach a real Secret Service.
import { spawnSync } from "node:child_process";
import { mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));

if (!process.env.QUORVEL_E2E_SESSION) {
  const result = spawnSync("dbus-run-session", ["--", process.execPath, fileURLToPath(import.meta.url), ...process.argv.slice(2)], {
    stdio: "inherit",
    env: { ...process.env, QUORVEL_E2E_SESSION: "1" },
  });
  process.exit(result.status ?? 1);
}

const keyringHome = mkdtempSync(join(tmpdir(), "quorvel-e2e-keyring-"));
const keyringEnv = { ...process.env, HOME: keyringHome, XDG_DATA_HOME: join(keyringHome, "data") };
// A non-empty password makes the daemon create the login keyring, the default
// collection that stored passphrases go to; with an empty one it creates none.
const daemon = spawnSync("gnome-keyring-daemon", ["--unlock", "--components=secrets"], {
  input: "quorvel-e2e",
  env: keyringEnv,
  encoding: "utf8",
});
if (daemon.status !== 0) {
  console.error("gnome-keyring-daemon failed:", daemon.stderr);
  process.exit(1);
}

// A whole file name picks that file alone; any other text picks every file whose name holds it.
function matches(name, wanted) {
  return wanted.endsWith(".test.mjs") ? name === wanted : name.includes(wanted);
}

const specs = readdirSync(join(here, "specs"))
  .filter((name) => name.endsWith(".test.mjs"))
  .filter((name) => process.argv.length <= 2 || process.argv.slice(2).some((wanted) => matches(name, wanted)))
  .map((name) => join(here, "specs", name));
const result = spawnSync(process.execPath, ["--test", "--test-concurrency=1", ...specs], { stdio: "inherit" });
rmSync(keyringHome, { recursive: true, force: true });
process.exit(result.status ?? 1);

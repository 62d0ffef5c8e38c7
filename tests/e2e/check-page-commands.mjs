#!/usr/bin/env node
// Fails when the page can send a command that the core's command table lacks.
// The page sends commands only through its command object (ui/src/api.ts), each
// as a literal name in `call<...>("name", ...)`; the core's names come from the
// driver's `--commands`.
//
// Usage: node tests/e2e/check-page-commands.mjs <quorvel_driver>
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const pageSource = join(root, "ui/src");
const commandObject = join(pageSource, "api.ts");

const driver = process.argv[2];
if (!driver) {
  console.error("usage: check-page-commands.mjs <quorvel_driver>");
  process.exit(2);
}

const coreNames = new Set(execFileSync(driver, ["--commands"], { encoding: "utf8" }).split("\n").filter(Boolean));
if (coreNames.size === 0) {
  console.error(`${driver} --commands listed no command`);
  process.exit(1);
}

const problems = [];

// Comments may name commands that are not sent.
const text = readFileSync(commandObject, "utf8").replace(/\/\*[\s\S]*?\*\//g, "").replace(/\/\/.*$/gm, "");
const calls = text.match(/\bcall</g) ?? [];
// The definition of `call` itself is the one occurrence that sends nothing.
const pageNames = [...text.matchAll(/\bcall<[^;]*?>\(\s*"([^"]*)"/g)].map((match) => match[1]);
if (pageNames.length !== calls.length - 1) {
  problems.push(`api.ts: ${calls.length - 1} calls but ${pageNames.length} literal command names; every call names its command literally`);
}
for (const name of pageNames) {
  if (!coreNames.has(name)) problems.push(`api.ts sends "${name}", which the core's command table lacks`);
}

// A command sent past the command object would escape this check.
function* sources(folder) {
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) yield* sources(path);
    else if (/\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name)) yield path;
  }
}
for (const path of sources(pageSource)) {
  if (path === commandObject || path.startsWith(join(pageSource, "host") + "/")) continue;
  if (/\.invoke\(/.test(readFileSync(path, "utf8"))) problems.push(`${relative(root, path)} invokes a command past api.ts`);
}

if (problems.length > 0) {
  console.error(problems.join("\n"));
  process.exit(1);
}
console.log(`the page's ${new Set(pageNames).size} commands are all in the core's table of ${coreNames.size}`);

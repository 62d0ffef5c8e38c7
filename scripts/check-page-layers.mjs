// Fails when a file of the page imports from an area it may not depend on, or when files import
// each other round in a loop. Areas point one way, from the frame down to the host; an area
// missing from the table below is an error too. An entry may also name a single file
// ("components/StatusBar"): the area may import that one and no other of its area.
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, normalize, relative, sep } from "node:path";

const root = process.argv[2] ?? join(dirname(new URL(import.meta.url).pathname), "..", "ui", "src");

const lower = ["history", "markdown", "rich", "writing", "base", "host"];
const allowed = {
  main: ["components", "state", ...lower],
  components: [
    "components/dialogs", "components/inspector", "components/editor", "components/sync", "components/widgets",
    "state", ...lower,
  ],
  "components/dialogs": [
    "components/inspector", "components/sync", "components/widgets", "state", ...lower,
    "components/WorkspaceContext",
    // Loaded on demand by the diagnostics run, which measures the editor itself.
    "components/NoteEditor",
  ],
  "components/editor": ["components/widgets", "state", ...lower, "components/StatusBar", "components/RichEditor"],
  "components/inspector": ["components/sync", "components/widgets", "state", ...lower],
  "components/sync": ["components/widgets", "state", ...lower],
  "components/widgets": ["state", ...lower],
  state: lower,
  rich: ["markdown", "base", "host"],
  markdown: ["base", "host"],
  history: ["base", "host"],
  writing: ["base", "host"],
  base: ["host"],
  host: [],
};

// The folder a file belongs to; files at the top are the entry ("main") or the shared base.
function areaOf(file) {
  const parts = file.split("/");
  if (parts.length === 1) return parts[0].startsWith("main.") ? "main" : "base";
  if (parts[0] === "components" && parts.length > 2) return `components/${parts[1]}`;
  return parts[0];
}

// Script files of every kind the page's bundler takes.
const sourcePattern = /\.(tsx?|[cm]?jsx?)$/;
const sourceExtensions = [".ts", ".tsx", ".js", ".jsx", ".mjs", ".cjs"];

function sourceFiles(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sourceFiles(path);
    return sourcePattern.test(name) ? [path] : [];
  });
}

function resolveImport(from, spec) {
  const base = normalize(join(dirname(from), spec));
  // "./x.js" names x.ts too, as the bundler reads it.
  const stem = base.replace(/\.[cm]?jsx?$/, "");
  const candidates = [base, ...sourceExtensions.map((extension) => `${base}${extension}`),
    ...sourceExtensions.map((extension) => `${stem}${extension}`),
    ...sourceExtensions.map((extension) => join(base, `index${extension}`))];
  for (const candidate of candidates) {
    if (sourcePattern.test(candidate) && existsSync(candidate) && statSync(candidate).isFile()) return candidate;
  }
  return null;
}

const pageName = (path) => relative(root, path).split(sep).join("/");
const importPattern = /(?:\bfrom\s*|\bimport\s*\(?\s*)(["'`])(\.{1,2}\/[^"'`]+)\1/g;
// A module loaded by a path put together at run time cannot be followed: it is refused.
const computedImportPattern = /\bimport\s*\(\s*(?:`[^`]*\$\{|[^\s"'`])/g;

let failed = false;
const edges = new Map();
for (const path of sourceFiles(root)) {
  const file = pageName(path);
  const area = areaOf(file);
  if (!(area in allowed)) {
    console.error(`check-layers: ui/src/${file}: its folder has no place in the page's order (scripts/check-page-layers.mjs)`);
    failed = true;
    continue;
  }
  const text = readFileSync(path, "utf8");
  const targets = new Set();
  const lineOf = (index) => text.slice(0, index).split("\n").length;
  for (const match of text.matchAll(computedImportPattern)) {
    console.error(`check-layers: ui/src/${file}:${lineOf(match.index)} imports a path made at run time, which this check cannot follow`);
    failed = true;
  }
  for (const match of text.matchAll(importPattern)) {
    const spec = match[2];
    const line = lineOf(match.index);
    if (/\.(css|svg|png|json)$/.test(spec) || spec.includes("${")) continue;
    const resolved = resolveImport(path, spec);
    if (resolved === null) {
      console.error(`check-layers: ui/src/${file}:${line} imports "${spec}", which is no file of the page`);
      failed = true;
      continue;
    }
    const target = pageName(resolved);
    targets.add(target);
    const used = areaOf(target);
    const single = target.replace(sourcePattern, "");
    if (used !== area && !allowed[area].includes(used) && !allowed[area].includes(single)) {
      console.error(`check-layers: ui/src/${file}:${line} imports "${spec}": ${area} may not depend on ${used}`);
      failed = true;
    }
  }
  edges.set(file, targets);
}

// Files that import each other round in a loop, type imports included.
const index = new Map();
const low = new Map();
const stack = [];
const onStack = new Set();
let counter = 0;
function visit(file) {
  index.set(file, counter);
  low.set(file, counter);
  counter += 1;
  stack.push(file);
  onStack.add(file);
  for (const next of edges.get(file) ?? []) {
    if (!index.has(next)) {
      visit(next);
      low.set(file, Math.min(low.get(file), low.get(next)));
    } else if (onStack.has(next)) {
      low.set(file, Math.min(low.get(file), index.get(next)));
    }
  }
  if (low.get(file) === index.get(file)) {
    const loop = [];
    let member;
    do {
      member = stack.pop();
      onStack.delete(member);
      loop.push(member);
    } while (member !== file);
    if (loop.length > 1) {
      console.error(`check-layers: ui/src files import each other in a loop: ${loop.sort().join(", ")}`);
      failed = true;
    }
  }
}
for (const file of edges.keys()) if (!index.has(file)) visit(file);

process.exit(failed ? 1 : 0);

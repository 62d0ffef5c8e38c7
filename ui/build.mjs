// Bundles the page into dist/, every file of which the application embeds. The gate's code is
// the entry (app.js); the workspace behind it and its libraries are split into files that load
// while the gate is shown. Chunk names carry a content hash; only this script (in index.html's
// preloads) and the embedding, which lists whatever the build wrote, ever name them.
import { build } from "esbuild";
import { mkdir, readdir, readFile, rm, writeFile } from "node:fs/promises";
import { basename, dirname, join, relative } from "node:path";
import { fileURLToPath } from "node:url";

const root = dirname(fileURLToPath(import.meta.url));
const dist = join(root, "dist");

await rm(dist, { recursive: true, force: true });
await mkdir(dist, { recursive: true });

const { metafile } = await build({
  entryPoints: { app: join(root, "src/main.tsx") },
  outdir: dist,
  bundle: true,
  splitting: true,
  chunkNames: "[name]-[hash]",
  format: "esm",
  target: ["es2022", "chrome109", "safari16"],
  minify: true,
  legalComments: "none",
  jsx: "automatic",
  define: { "process.env.NODE_ENV": '"production"' },
  loader: { ".svg": "text" },
  logLevel: "warning",
  metafile: true,
  absWorkingDir: root,
});

// The graph view's worker, in one classic script of its own: it shares no chunk with the page, so
// it starts without module loading.
await build({
  entryPoints: { "graph-layout": join(root, "src/state/graphLayoutWorker.ts") },
  outdir: dist,
  bundle: true,
  format: "iife",
  target: ["es2022", "chrome109", "safari16"],
  minify: true,
  legalComments: "none",
  logLevel: "warning",
  absWorkingDir: root,
});

// The chunks the gate's script imports are named in the page itself, so they are fetched while
// that script still loads rather than only once it has been parsed.
const entry = relative(root, join(dist, "app.js"));
const needed = new Set();
const follow = (output) => {
  for (const { path, kind } of metafile.outputs[output].imports) {
    if (kind !== "import-statement" || needed.has(path)) continue;
    needed.add(path);
    follow(path);
  }
};
follow(entry);
const preloads = [...needed].map((path) => `    <link rel="modulepreload" href="/${basename(path)}" />\n`).join("");
const page = await readFile(join(root, "index.html"), "utf8");
const script = '    <script type="module" src="/app.js"></script>\n';
if (!page.includes(script)) {
  console.error("ui build: index.html does not load /app.js as expected");
  process.exit(1);
}
await writeFile(join(dist, "index.html"), page.replace(script, preloads + script));

const files = await readdir(dist);
for (const needed of ["index.html", "app.js", "app.css", "graph-layout.js"]) {
  if (!files.includes(needed)) {
    console.error(`ui build: dist has no ${needed}`);
    process.exit(1);
  }
}

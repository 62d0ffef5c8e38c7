// Bundles the page into dist/, every file of which the application embeds. The gate's code is
// the entry (app.js); the workspace behind it and its libraries are split into files that load
// while the gate is shown. Chunk names carry a content hash: the embedding lists whatever the
// build wrote, so nothing else names them.
import { build } from "esbuild";
import { copyFile, mkdir, readdir, rm } from "node:fs/promises";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = dirname(fileURLToPath(import.meta.url));
const dist = join(root, "dist");

await rm(dist, { recursive: true, force: true });
await mkdir(dist, { recursive: true });

await build({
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
});
await copyFile(join(root, "index.html"), join(dist, "index.html"));

const files = await readdir(dist);
for (const needed of ["index.html", "app.js", "app.css"]) {
  if (!files.includes(needed)) {
    console.error(`ui build: dist has no ${needed}`);
    process.exit(1);
  }
}

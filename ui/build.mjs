// Bundles the page into exactly three files that the application embeds:
// dist/index.html, dist/app.js and dist/app.css. Lazily imported modules are
// inlined (no code splitting), so nothing else is ever requested at run time.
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
  splitting: false,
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

const files = (await readdir(dist)).sort();
const expected = ["app.css", "app.js", "index.html"];
if (files.join(",") !== expected.join(",")) {
  console.error(`ui build: expected exactly ${expected.join(", ")} in dist, found ${files.join(", ")}`);
  process.exit(1);
}

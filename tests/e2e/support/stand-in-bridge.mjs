#!/usr/bin/env node
// A stand-in for the C++ test bridge, for working on the page before the bridge
// is built. It follows the same contract (files at /, POST /ipc/<command>,
// /ipc/host/<name>, SSE at /events, POST /test/emit, the token) over a small
// in-memory core that knows only the commands the page's tests reach.
// CTest never runs the end-to-end suite against it: the suite there uses the real core.
//
// Usage: node stand-in-bridge.mjs   (prints the page address on stdout)
import { randomBytes, randomUUID } from "node:crypto";
import { readdirSync, readFileSync } from "node:fs";
import { createServer } from "node:http";
import { dirname, extname, join } from "node:path";
import { fileURLToPath } from "node:url";

const dist = join(dirname(fileURLToPath(import.meta.url)), "../../../ui/dist");
const token = randomBytes(16).toString("hex");
const types = { ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8", ".css": "text/css; charset=utf-8" };
const files = Object.fromEntries(
  readdirSync(dist).map((name) => [`/${name}`, [name, types[extname(name)] ?? "application/octet-stream"]]),
);
files["/"] = files["/index.html"];

const vaults = [];
const passphrases = new Map(); // vault id -> passphrase, set by the first open
const keychain = new Map();
const identities = new Set(); // vault ids with an identity
const notes = new Map(); // `${vaultId}/${noteId}` -> note
let open = null;
const sse = new Set();

class Fail extends Error {}
const need = (args, key, kind) => {
  if (!(key in args)) throw new Fail(`missing ${key}`);
  if (typeof args[key] !== kind) throw new Fail(`wrong kind ${key}`);
  return args[key];
};
const locked = () => {
  if (open === null) throw new Fail("vault locked");
};
const vaultNotes = () => [...notes.entries()].filter(([k]) => k.startsWith(`${open}/`)).map(([, n]) => n);
const summary = (n) => ({ id: n.id, title: n.title, folder_id: n.folder_id, tags: n.tags, updated_at: n.updated_at, pinned: false });

const commands = {
  vaults_list: () => vaults,
  vaults_damaged_list: () => null,
  vaults_create_local: (a) => create(need(a, "name", "string"), "local"),
  vaults_create_online: (a) => create(need(a, "name", "string"), "online"),
  vaults_rename: (a) => {
    const v = vaults.find((x) => x.id === need(a, "id", "string"));
    if (!v) throw new Fail("vaults: not found");
    v.name = need(a, "name", "string").trim();
    return null;
  },
  vaults_delete: (a) => {
    const id = need(a, "id", "string");
    if (open === id) open = null;
    keychain.delete(id);
    const i = vaults.findIndex((x) => x.id === id);
    if (i >= 0) vaults.splice(i, 1);
    return null;
  },
  vaults_current: () => open,
  open_vault: (a) => unlock(need(a, "vaultId", "string"), need(a, "passphrase", "string")),
  lock_vault: () => ((open = null), null),
  quick_unlock_available: (a) => keychain.has(need(a, "vaultId", "string")),
  quick_unlock: (a) => {
    const id = need(a, "vaultId", "string");
    if (!keychain.has(id)) throw new Fail("no saved quick-unlock");
    return unlock(id, keychain.get(id));
  },
  save_quick_unlock: (a) => (keychain.set(need(a, "vaultId", "string"), need(a, "passphrase", "string")), null),
  list_notes: () => (locked(), vaultNotes().map(summary)),
  load_note: (a) => {
    locked();
    const n = notes.get(`${open}/${need(a, "id", "string")}`);
    if (!n) throw new Fail("note not found");
    return n;
  },
  save_note: (a) => {
    locked();
    const id = a.id || randomUUID();
    const prev = notes.get(`${open}/${id}`);
    notes.set(`${open}/${id}`, {
      id,
      title: need(a, "title", "string"),
      body: need(a, "body", "string"),
      folder_id: a.folderId ?? null,
      tags: a.tags ?? [],
      rev: (prev?.rev ?? 0) + 1,
      updated_at: Date.now(),
    });
    return id;
  },
  get_or_create_daily_note: () => {
    locked();
    const title = new Date().toISOString().slice(0, 10);
    const found = vaultNotes().find((n) => n.title === title);
    if (found) return found;
    const id = commands.save_note({ id: null, title, body: "", folderId: null, tags: [] });
    return notes.get(`${open}/${id}`);
  },
  list_folders: () => (locked(), []),
  sync_status: () => (locked(), { configured: false, signed_in: false, email: null, pending_outbox: 0, last_push_at: null }),
  identity_info: () => {
    locked();
    return identities.has(open)
      ? { configured: true, solana_address: "StandInAddress1111111111111111111111111111" }
      : { configured: false, solana_address: null };
  },
  identity_set_from_phrase: (a) => {
    locked();
    const words = need(a, "mnemonic", "string").split(/\s+/);
    if (words.length < 12) throw new Fail("bip39: invalid word count");
    if (new Set(words).size === 1) throw new Fail("bip39: invalid checksum");
    identities.add(open);
    return "StandInAddress1111111111111111111111111111";
  },
};

// Serves only the vault commands, like a core whose notes service is not in yet.
if (process.env.QUORVEL_STAND_IN_VAULT_ONLY) {
  for (const name of ["list_notes", "load_note", "save_note", "get_or_create_daily_note", "list_folders"]) {
    delete commands[name];
  }
}

function create(name, kind) {
  const trimmed = name.trim();
  if (trimmed === "") throw new Fail("vault name required");
  const now = Date.now();
  const entry = { id: randomUUID(), name: trimmed, kind, created_at: now, last_opened: now };
  vaults.push(entry);
  return entry;
}

function unlock(id, passphrase) {
  if (passphrase.trim() === "") throw new Fail("passphrase required");
  const v = vaults.find((x) => x.id === id);
  if (!v) throw new Fail("vaults: not found");
  if (!passphrases.has(id)) passphrases.set(id, passphrase);
  if (passphrases.get(id) !== passphrase) throw new Fail("wrong passphrase");
  v.last_opened = Date.now();
  open = id;
  return null;
}

function reply(res, status, value) {
  res.writeHead(status, { "Content-Type": "application/json" });
  res.end(JSON.stringify(value));
}

const server = createServer((req, res) => {
  const url = new URL(req.url, "http://127.0.0.1");
  if (req.method === "GET" && files[url.pathname]) {
    const [file, type] = files[url.pathname];
    res.writeHead(200, { "Content-Type": type, "Cache-Control": "no-store" });
    res.end(readFileSync(join(dist, file)));
    return;
  }
  const given = req.headers["x-quorvel-token"] ?? url.searchParams.get("token");
  if (given !== token) return reply(res, 403, "forbidden");
  if (req.method === "GET" && url.pathname === "/events") {
    res.writeHead(200, { "Content-Type": "text/event-stream", "Cache-Control": "no-store" });
    res.write(": open\n\n");
    sse.add(res);
    req.on("close", () => sse.delete(res));
    return;
  }
  if (req.method !== "POST") return reply(res, 405, "method not allowed");
  let body = "";
  req.on("data", (chunk) => (body += chunk));
  req.on("end", () => {
    let args;
    try {
      args = body === "" ? {} : JSON.parse(body);
    } catch {
      return reply(res, 400, "malformed body");
    }
    if (url.pathname === "/test/emit") {
      for (const client of sse) client.write(`data: ${JSON.stringify({ name: args.name, payload: args.payload ?? null })}\n\n`);
      return reply(res, 200, null);
    }
    if (url.pathname.startsWith("/ipc/host/")) return reply(res, 200, null);
    const name = url.pathname.slice("/ipc/".length);
    const handler = Object.hasOwn(commands, name) ? commands[name] : null;
    if (!handler) return reply(res, 400, `Command ${name} not found`);
    try {
      return reply(res, 200, handler(args ?? {}) ?? null);
    } catch (error) {
      return reply(res, error instanceof Fail ? 500 : 500, String(error.message));
    }
  });
});

server.listen(0, "127.0.0.1", () => {
  console.log(`http://127.0.0.1:${server.address().port}/?token=${token}`);
});

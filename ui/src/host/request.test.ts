import { createServer, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { postJson, replyErrorText } from "./request";

describe("error replies", () => {
  it.each([
    [400, '"invalid args `id` for command `load_note`: command load_note missing required key id"', "invalid args `id` for command `load_note`: command load_note missing required key id"],
    [500, '"wrong passphrase"', "wrong passphrase"],
    [500, "plain text", "plain text"],
    [500, '{"error":1}', '{"error":1}'],
    [502, "", "request failed (502)"],
  ])("status %i with %j", (status, body, expected) => {
    expect(replyErrorText(status, body)).toBe(expected);
  });
});

describe("replies read from a real connection", () => {
  const list = Array.from({ length: 20000 }, (_, i) => ({ id: `n${i}`, title: `Note, "${i}" [ü]`, tags: ["a,b"], pinned: i % 2 === 0 }));
  const listText = JSON.stringify(list);
  type Reply = (response: ServerResponse) => void;
  const replies = new Map<string, Reply>();
  let server: Server;
  let origin = "";

  beforeAll(async () => {
    server = createServer((request, response) => {
      request.resume();
      request.on("end", () => (replies.get(request.url ?? "") ?? ((r: ServerResponse) => r.writeHead(404).end()))(response));
    });
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  });
  afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));

  /** The text written in pieces of `size` bytes, with no stated length. */
  function inPieces(text: string, size: number, then: (response: ServerResponse) => void = (r) => r.end()): Reply {
    return (response) => {
      response.writeHead(200, { "Content-Type": "application/json" });
      const bytes = Buffer.from(text);
      for (let at = 0; at < bytes.length; at += size) response.write(bytes.subarray(at, at + size));
      then(response);
    };
  }
  function whole(text: string): Reply {
    return (response) => {
      const bytes = Buffer.from(text);
      response.writeHead(200, { "Content-Type": "application/json", "Content-Length": String(bytes.length) });
      response.end(bytes);
    };
  }

  it.each<[string, Reply, unknown]>([
    ["a short reply of stated length", whole('{"a":[1,2]}'), { a: [1, 2] }],
    ["an empty reply of stated length", whole(""), null],
    ["a long reply of stated length", whole(listText), list],
    ["a long reply still being written", inPieces(listText, 8192), list],
    ["a short reply still being written", inPieces('["x",{"y":"é"}]', 3), ["x", { y: "é" }]],
    ["a string still being written", inPieces('"a, [b]"', 2), "a, [b]"],
    ["an empty reply still being written", inPieces("", 1), null],
  ])("%s", async (name, reply, expected) => {
    replies.set(`/${encodeURIComponent(name)}`, reply);
    await expect(postJson(`${origin}/${encodeURIComponent(name)}`, {})).resolves.toEqual(expected);
  });

  it.each<[string, Reply]>([
    ["malformed and short", whole("[1,,2]")],
    ["malformed and long", whole(`${listText.slice(0, -1)},]`)],
    ["malformed while being written", inPieces(`${listText.slice(0, -1)},,1]`, 8192)],
    ["cut off while being written", inPieces(listText.slice(0, 100000), 8192, (response) => response.write(" ", () => response.socket?.end()))],
  ])("a reply %s is a malformed reply", async (name, reply) => {
    replies.set(`/${encodeURIComponent(name)}`, reply);
    await expect(postJson(`${origin}/${encodeURIComponent(name)}`, {})).rejects.toBe("malformed reply");
  });
});

import { describe, expect, it } from "vitest";
import { fileAddresses, filesOfReply } from "./desktopFiles";

describe("files from the desktop", () => {
  it("takes only file addresses from a uri list", () => {
    const list = "# copied by a file manager\r\nfile:///home/a/One%20two.png\r\nhttps://example.org/x\r\n\r\nFILE:///tmp/b.txt\n";
    expect(fileAddresses(list)).toEqual(["file:///home/a/One%20two.png", "FILE:///tmp/b.txt"]);
    expect(fileAddresses("")).toEqual([]);
  });

  it("turns the shell's reply into files, and names the refused ones", async () => {
    const { files, refused } = filesOfReply({
      files: [{ name: "a.png", mime: "image/png", dataB64: "AAEC" }, { name: 5, dataB64: "AA==" }],
      refused: [{ name: "fifo", reason: "not a regular file" }],
    });
    expect(files.map((f) => [f.name, f.type, f.size])).toEqual([["a.png", "image/png", 3]]);
    expect([...new Uint8Array(await files[0]!.arrayBuffer())]).toEqual([0, 1, 2]);
    expect(refused).toEqual(["fifo: not a regular file"]);
    expect(filesOfReply(null)).toEqual({ files: [], refused: [] });
  });
});

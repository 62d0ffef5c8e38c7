// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { safeBlobType } from "./attachments";
import { filterAddress, renderPreview } from "./preview";

const ctx = { attachmentLinks: new Map<string, string>(), titleToId: new Map([["Alpha", "id-a"]]) };
const render = (body: string) => {
  const box = document.createElement("div");
  box.innerHTML = renderPreview(body, ctx) ?? "";
  return box;
};

describe("preview address filter", () => {
  it.each([
    ["https://example.com", "https://example.com"],
    ["HTTP://EXAMPLE.COM", "HTTP://EXAMPLE.COM"],
    ["mailto:a@b.c", "mailto:a@b.c"],
    ["relative/page", "relative/page"],
    ["/path:with-colon", "/path:with-colon"],
    ["?q=a:b", "?q=a:b"],
    ["wikilink:My%20Note", "wikilink:My%20Note"],
    ["quorvel-attachment:ab-12", "quorvel-attachment:ab-12"],
    ["blob:http://x/1", "blob:http://x/1"],
    ["javascript:alert(1)", ""],
    [" JavaScript:alert(1)", ""],
    ["file:///etc/passwd", ""],
    ["data:text/html,<script>", ""],
    ["ipc://localhost/delete_note", ""],
  ])("%s → %s", (address, kept) => expect(filterAddress(address)).toBe(kept));
});

describe("preview sanitising", () => {
  it("runs nothing from a body", () => {
    const box = render(
      [
        '<iframe srcdoc="<script>parent.canary=1</script>"></iframe>',
        '<img src="x" onerror="window.canary=1">',
        "<style>body{display:none}</style>",
        '<script>window.canary=1</script>',
        '<a href="javascript:window.canary=1">js</a>',
        '<svg><a xlink:href="javascript:1"><text>t</text></a></svg>',
        '<form action="ipc://localhost/lock_vault"><button>go</button></form>',
        '<div onclick="x()" style="color:red">styled</div>',
      ].join("\n\n"),
    );
    expect(box.querySelector("iframe, script, style, form, [onerror], [onclick], [srcdoc]")).toBeNull();
    for (const el of box.querySelectorAll("[href], [src]")) {
      for (const attr of ["href", "src", "xlink:href"]) {
        const value = el.getAttribute(attr);
        if (value) expect(value.toLowerCase()).not.toContain("javascript");
      }
    }
    expect(box.textContent).toContain("styled");
  });
  it("renders wikilinks, broken ones marked", () => {
    const box = render("[[Alpha]] and [[Nobody]]");
    const links = [...box.querySelectorAll("a.wikilink")];
    expect(links.map((a) => [a.getAttribute("data-title"), a.classList.contains("broken")])).toEqual([
      ["Alpha", false],
      ["Nobody", true],
    ]);
  });
  it("shows unloaded attachment links with a clip and outside links in a new window without referrer", () => {
    const box = render("[report](quorvel-attachment:ab-12) [site](https://example.com)");
    const [attachment, outside] = [...box.querySelectorAll("a")];
    expect(attachment!.textContent).toBe("📎 report");
    expect(attachment!.getAttribute("data-attachment-id")).toBe("ab-12");
    expect(outside!.getAttribute("target")).toBe("_blank");
    expect(outside!.getAttribute("rel")).toBe("noopener noreferrer");
  });
  it("shows a known attachment image through its object address", () => {
    const links = new Map([["ab-12", "blob:http://x/1"]]);
    const box = document.createElement("div");
    box.innerHTML = renderPreview("![p](quorvel-attachment:ab-12)", { ...ctx, attachmentLinks: links }) ?? "";
    expect(box.querySelector("img")!.getAttribute("src")).toBe("blob:http://x/1");
  });
  it("renders a table without a header row given as HTML", () => {
    expect(render("<table><tr><td>a</td></tr></table>").querySelector("td")!.textContent).toBe("a");
  });
  it("has nothing to show for a blank body", () => {
    expect(renderPreview("  \n ", ctx)).toBeNull();
  });
});

describe("attachment window types", () => {
  it.each([
    ["image/png", "image/png"],
    ["IMAGE/JPEG", "image/jpeg"],
    ["application/pdf", "application/pdf"],
    ["text/plain; charset=utf-8", "text/plain"],
    ["audio/ogg", "audio/ogg"],
    ["video/mp4", "video/mp4"],
    ["text/html", "application/octet-stream"],
    ["image/svg+xml", "application/octet-stream"],
    ["application/xhtml+xml", "application/octet-stream"],
    ["", "application/octet-stream"],
  ])("%s opens as %s", (mime, type) => expect(safeBlobType(mime)).toBe(type));
});

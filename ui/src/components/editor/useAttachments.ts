import { useEffect, useRef, useState, type ClipboardEvent, type DragEvent } from "react";
import { api } from "../../api";
import { attachmentAddress, bytesToBase64, rememberAttachment } from "../../markdown/attachments";
import { attachmentIds, attachmentReference } from "../../markdown/wikilinks";
import type { RichEditorHandle } from "../RichEditor";
import type { StatusLine } from "./useAutosave";

interface Options {
  body: string;
  /** The addresses known so far, read by whoever renders the body outside React's turn. */
  linksRef: { current: ReadonlyMap<string, string> };
  /** The stored id of the note shown, saving a draft first; null when the user moved on. */
  storedId: () => Promise<string | null>;
  /** The id of the note shown right now. */
  shownId: () => string;
  appendToBody: (text: string) => void;
  richMode: () => boolean;
  richEditor: { current: RichEditorHandle | null };
  /** The body's attachments got addresses, or the body grew: the rich editor takes it again. */
  refillRich: () => void;
  setStatusLine: (line: StatusLine) => void;
}

/**
 * Files pasted or dropped into the editor become attachments of the note, and
 * attachment references in the body get addresses the page can show.
 */
export function useAttachments(options: Options) {
  const { linksRef } = options;
  const [links, setLinks] = useState<ReadonlyMap<string, string>>(linksRef.current);
  linksRef.current = links;
  const opts = useRef(options);
  opts.current = options;

  const { body } = options;
  useEffect(() => {
    const missing = attachmentIds(body).filter((id) => !links.has(id));
    if (missing.length === 0) return;
    let live = true;
    void (async () => {
      const found = new Map<string, string>();
      for (const id of missing) {
        try {
          const address = await attachmentAddress(id);
          if (!live) return;
          found.set(id, address);
        } catch {
          // asked again after the next change
        }
      }
      if (live && found.size > 0) {
        const next = new Map([...linksRef.current, ...found]);
        linksRef.current = next;
        setLinks(next);
        opts.current.refillRich();
      }
    })();
    return () => {
      live = false;
    };
  }, [body, links, linksRef]);

  const attach = async (files: File[]) => {
    const o = opts.current;
    const noteId = await o.storedId();
    if (noteId === null) return;
    let failed = false;
    let attached = 0;
    for (const file of files) {
      try {
        const bytes = new Uint8Array(await file.arrayBuffer());
        const saved = await api.saveAttachment({
          noteId,
          filename: file.name,
          mime: file.type || "application/octet-stream",
          dataB64: bytesToBase64(bytes),
        });
        if (o.shownId() !== noteId) return;
        const mime = saved.mime || file.type;
        attached++;
        if (o.richMode() && mime.startsWith("image/")) {
          const src = rememberAttachment(saved.id, bytes, mime);
          if (o.richEditor.current?.insertImage({ src, alt: file.name, attachmentId: saved.id })) continue;
        }
        o.appendToBody(`\n${attachmentReference(file.name, saved.id, mime)}\n`);
        o.refillRich();
      } catch (error) {
        failed = true;
        o.setStatusLine({ text: `Attach failed: ${String(error)}`, tone: "err" });
      }
    }
    if (!failed && attached > 0) {
      o.setStatusLine({ text: `Attached ${attached} file${attached === 1 ? "" : "s"}`, tone: "ok" });
    }
  };

  const onPaste = (event: ClipboardEvent) => {
    const files = [...event.clipboardData.items].filter((item) => item.kind === "file").map((item) => item.getAsFile());
    const present = files.filter((file): file is File => file !== null);
    if (present.length === 0) return;
    event.preventDefault();
    void attach(present);
  };
  const onDragOver = (event: DragEvent) => {
    if ([...event.dataTransfer.types].includes("Files")) {
      event.preventDefault();
      event.dataTransfer.dropEffect = "copy";
    }
  };
  const onDrop = (event: DragEvent) => {
    const files = [...event.dataTransfer.files];
    // The rich editor takes drops on its text itself, at the place dropped.
    if (files.length === 0 || event.defaultPrevented) return;
    event.preventDefault();
    void attach(files);
  };

  return { links, attach, onPaste, onDragOver, onDrop };
}

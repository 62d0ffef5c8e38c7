import { useEffect, useRef, useState, type ClipboardEvent, type DragEvent } from "react";
import { api } from "../../api";
import { host } from "../../host/host";
import { attachmentAddress, bytesToBase64, rememberAttachment } from "../../markdown/attachments";
import { fileAddresses, filesOfReply } from "../../markdown/desktopFiles";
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

  // The desktop window gets no File objects for files dropped from a file manager or an image
  // copied on the desktop: the shell reads those, and they are attached like any other file.
  const attachFromDesktop = async (read: Promise<unknown>) => {
    let reply: unknown;
    try {
      reply = await read;
    } catch (error) {
      opts.current.setStatusLine({ text: `Attach failed: ${String(error)}`, tone: "err" });
      return;
    }
    const { files, refused } = filesOfReply(reply);
    if (files.length > 0) await attach(files);
    if (refused.length > 0) opts.current.setStatusLine({ text: `Attach failed: ${refused.join(", ")}`, tone: "err" });
  };
  /**
   * True when the drop carried files from the desktop, which are then attached. The window keeps
   * their local addresses from the page (the type shows, its data reads empty); the shell has them.
   */
  const desktopDrop = (data: DataTransfer | null): boolean => {
    const read = host().readDroppedFiles;
    if (!read || !data || data.files.length > 0 || ![...data.types].includes("text/uri-list")) return false;
    const list = data.getData("text/uri-list");
    if (list.trim() !== "" && fileAddresses(list).length === 0) return false;
    void attachFromDesktop(read());
    return true;
  };
  /** True when the paste is the desktop clipboard's image (no text, no files), which is then attached. */
  const desktopPaste = (data: DataTransfer | null): boolean => {
    const read = host().readClipboardImage;
    if (!read || !data) return false;
    if ([...data.items].some((item) => item.kind === "file")) return false;
    if (data.getData("text/plain") !== "" || data.getData("text/html") !== "" || data.getData("text/uri-list") !== "") return false;
    void attachFromDesktop(read());
    return true;
  };

  const onPaste = (event: ClipboardEvent) => {
    const files = [...event.clipboardData.items].filter((item) => item.kind === "file").map((item) => item.getAsFile());
    const present = files.filter((file): file is File => file !== null);
    if (present.length === 0) {
      if (desktopPaste(event.clipboardData)) event.preventDefault();
      return;
    }
    event.preventDefault();
    void attach(present);
  };
  const onDragOver = (event: DragEvent) => {
    const types = [...event.dataTransfer.types];
    if (types.includes("Files") || (host().readDroppedFiles && types.includes("text/uri-list"))) {
      event.preventDefault();
      event.dataTransfer.dropEffect = "copy";
    }
  };
  const onDrop = (event: DragEvent) => {
    const files = [...event.dataTransfer.files];
    // The rich editor takes drops on its text itself, at the place dropped.
    if (event.defaultPrevented) return;
    if (files.length === 0) {
      // Never the local path as text: the file itself, or nothing.
      if (desktopDrop(event.dataTransfer)) event.preventDefault();
      return;
    }
    event.preventDefault();
    void attach(files);
  };

  return { links, attach, onPaste, onDragOver, onDrop, desktopDrop, desktopPaste };
}

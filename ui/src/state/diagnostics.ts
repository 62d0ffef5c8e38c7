// The self-test of the diagnostics panel: a fixed run of steps through the command
// channel, the attachment store, the rich editor and the Markdown renderer. Each
// step adds one pass or fail row; a step whose input is missing adds none.
import type { Editor } from "@tiptap/core";
import type { Api } from "../api";

export interface DiagnosticStep {
  name: string;
  pass: boolean;
  detail: string;
}

export const DIAG_NOTE_TITLE = "__diag_test_note__";
export const DIAG_NOTE_TAG = "_diag";
export const DIAG_ATTACHMENT_NAME = "diag-test.png";
/** A 1 × 1 pixel PNG image, 70 bytes. */
export const DIAG_PNG_B64 = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";
export const FAKE_ATTACHMENT = "quorvel-attachment:fake-id-123";

export interface DiagnosticsEnv {
  api: Pick<
    Api,
    "listFolders" | "saveNote" | "saveAttachment" | "loadAttachment" | "listNoteHistory" | "loadNoteAtRev" | "deleteNote"
  >;
  /** The panel's own test editor, or null when it did not start. */
  editor: () => Editor | null;
  /** The box that holds the test editor. */
  editorBox: () => HTMLElement | null;
  wait: (ms: number) => Promise<void>;
  /** Renders Markdown to sanitised HTML, attachment references replaced by the given addresses. */
  renderMarkdown: (markdown: string, addresses: ReadonlyMap<string, string>) => string;
  /** Loads the note editor's module, as opening a note would. */
  loadNoteEditor: () => Promise<unknown>;
}

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));
const head = (text: string, n: number) => text.slice(0, n);

function imagesIn(box: HTMLElement | null): HTMLImageElement[] {
  return box ? [...box.querySelectorAll("img")] : [];
}

/** Renders into an element of the page, hands it to `use`, and removes it again. */
async function withRendered<T>(html: string, use: (element: HTMLElement) => Promise<T>): Promise<T> {
  const element = document.createElement("div");
  element.className = "diag-render";
  element.innerHTML = html;
  document.body.appendChild(element);
  try {
    return await use(element);
  } finally {
    element.remove();
  }
}

async function firstImageSource(element: HTMLElement, env: DiagnosticsEnv, limitMs: number): Promise<string | null> {
  for (let waited = 0; ; waited += 50) {
    const source = element.querySelector("img")?.getAttribute("src");
    if (source) return source;
    if (waited >= limitMs) return null;
    await env.wait(50);
  }
}

/**
 * Runs every step in order, reporting each row as it is made. Returns once done;
 * the object address it made is released by then. The test note is deleted
 * softly: it stays in the trash, with its attachment, until purged there.
 */
export async function runDiagnostics(env: DiagnosticsEnv, add: (step: DiagnosticStep) => void): Promise<void> {
  const { api } = env;
  let noteId: string | null = null;
  let attachmentId: string | null = null;
  let blobUrl: string | null = null;

  try {
    const folders = await api.listFolders();
    add({ name: "IPC: listFolders", pass: true, detail: `${folders.length} folders` });
  } catch (error) {
    add({ name: "IPC: listFolders", pass: false, detail: errorText(error) });
  }

  try {
    const id = await api.saveNote({ id: null, title: DIAG_NOTE_TITLE, body: "Diagnostics test body", folderId: null, tags: [DIAG_NOTE_TAG] });
    noteId = typeof id === "string" && id !== "" ? id : null;
    add({ name: "Save note", pass: noteId !== null, detail: `id: ${head(String(id), 8)}…` });
  } catch (error) {
    add({ name: "Save note", pass: false, detail: errorText(error) });
  }

  if (noteId !== null) {
    try {
      const saved = await api.saveAttachment({ noteId, filename: DIAG_ATTACHMENT_NAME, mime: "image/png", dataB64: DIAG_PNG_B64 });
      attachmentId = saved.id || null;
      add({ name: "Save attachment", pass: attachmentId !== null, detail: `att id: ${head(saved.id, 8)}…, size: ${saved.size}` });
    } catch (error) {
      add({ name: "Save attachment", pass: false, detail: errorText(error) });
    }
  }

  try {
    if (attachmentId !== null) {
      try {
        const data = await api.loadAttachment(attachmentId);
        const bytes = Uint8Array.from(atob(data.data_b64), (c) => c.charCodeAt(0));
        blobUrl = URL.createObjectURL(new Blob([bytes], { type: data.mime }));
        add({ name: "Resolve blob URL", pass: blobUrl.startsWith("blob:"), detail: `url: ${head(blobUrl, 40)}…` });
      } catch (error) {
        add({ name: "Resolve blob URL", pass: false, detail: errorText(error) });
      }
    }

    const editor = env.editor();
    add({ name: "Tiptap editor", pass: editor !== null, detail: editor ? "initialized" : "null" });

    if (editor && blobUrl) {
      try {
        const result = editor.chain().focus().setImage({ src: blobUrl, alt: "test" }).run();
        add({ name: "setImage command", pass: result === true, detail: `returned ${String(result)}` });
      } catch (error) {
        add({ name: "setImage command", pass: false, detail: `threw: ${errorText(error)}` });
      }
    }

    await env.wait(200);
    {
      const box = env.editorBox();
      const images = imagesIn(box);
      const detail = !box
        ? "testEditorRef not attached"
        : images.length === 0
          ? "no <img> found in editor DOM"
          : `${images.length} img(s): ${images.map((image) => head(image.getAttribute("src") ?? "", 50)).join(", ")}…`;
      add({ name: "DOM <img> present", pass: images.length > 0, detail });
    }

    if (editor && blobUrl) {
      try {
        editor.commands.setContent("<p>Fresh</p>");
        const result = editor.chain().focus("end").insertContent({ type: "image", attrs: { src: blobUrl, alt: "obj-test" } }).run();
        add({ name: "insertContent image node", pass: result !== false, detail: `returned ${String(result)}` });
      } catch (error) {
        add({ name: "insertContent image node", pass: false, detail: `threw: ${errorText(error)}` });
      }
      await env.wait(200);
      const count = imagesIn(env.editorBox()).length;
      add({ name: "DOM after image node", pass: count > 0, detail: `${count} img(s)` });
      try {
        editor.commands.setContent("<p>Fresh2</p>");
        editor.chain().focus("end").insertContent(`<img src="${blobUrl}" alt="html-test">`).run();
        await env.wait(200);
        const found = imagesIn(env.editorBox()).length;
        add({ name: "insertContent HTML <img>", pass: found > 0, detail: `${found} img(s)` });
      } catch (error) {
        add({ name: "insertContent HTML <img>", pass: false, detail: `threw: ${errorText(error)}` });
      }
    }

    let history: { rev: number }[] = [];
    if (noteId !== null) {
      try {
        history = await api.listNoteHistory(noteId);
        add({ name: "Note history", pass: history.length > 0, detail: `${history.length} entries` });
      } catch (error) {
        add({ name: "Note history", pass: false, detail: errorText(error) });
      }
    }

    if (noteId !== null && history.length > 0) {
      try {
        const text = await api.loadNoteAtRev(noteId, history[0]!.rev);
        add({ name: "loadNoteAtRev", pass: text.length > 0, detail: `${text.length} chars: "${head(text, 30)}…"` });
      } catch (error) {
        add({ name: "loadNoteAtRev", pass: false, detail: errorText(error) });
      }
    }

    if (blobUrl) {
      try {
        const source = await withRendered(env.renderMarkdown(`![test-alt](${FAKE_ATTACHMENT})`, new Map()), (element) =>
          firstImageSource(element, env, 500),
        );
        add({ name: "Markdown preview keeps image src", pass: source === FAKE_ATTACHMENT, detail: `got: ${String(source)}` });
      } catch (error) {
        add({ name: "Markdown preview keeps image src", pass: false, detail: `error: ${errorText(error)}` });
      }
    }

    if (attachmentId !== null && blobUrl) {
      const addresses = new Map([[attachmentId, blobUrl]]);
      try {
        const html = env.renderMarkdown(`![e2e-test](quorvel-attachment:${attachmentId})`, addresses);
        const row = await withRendered(html, async (element) => {
          await env.wait(400);
          const images = element.querySelectorAll("img");
          const source = images[0]?.getAttribute("src") ?? "";
          let fetched = "not fetched";
          let ok = false;
          if (source !== "") {
            const response = await fetch(source);
            ok = response.ok;
            fetched = `${response.status} ${(await response.arrayBuffer()).byteLength} bytes`;
          }
          return {
            pass: source.startsWith("blob:") && ok,
            detail: `imgs: ${images.length}, src: ${head(source, 30)}…, fetched: ${fetched}`,
          };
        });
        add({ name: "E2E: md → preview <img>", ...row });
      } catch (error) {
        add({ name: "E2E: md → preview <img>", pass: false, detail: `error: ${errorText(error)}` });
      }
    }

    if (editor && attachmentId !== null && blobUrl) {
      try {
        await env.loadNoteEditor();
        editor.commands.clearContent();
        editor.chain().focus().setImage({ src: blobUrl, alt: "e2e-roundtrip" }).run();
        await env.wait(150);
        const html = editor.getHTML();
        const hasImage = html.includes("<img");
        add({
          name: "setImage creates <img>",
          pass: hasImage,
          detail: `HTML has <img>: ${String(hasImage)}, has blob: ${String(html.includes("blob:"))}`,
        });
      } catch (error) {
        add({ name: "setImage creates <img>", pass: false, detail: `error: ${errorText(error)}` });
      }
    }

    if (noteId !== null) {
      try {
        await api.deleteNote(noteId);
        add({ name: "Cleanup", pass: true, detail: "test note deleted" });
      } catch {
        // a failed clean-up adds no row
      }
    }
  } finally {
    if (blobUrl) URL.revokeObjectURL(blobUrl);
  }
}

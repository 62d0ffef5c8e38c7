import { createDocument, type Editor } from "@tiptap/core";
import { EditorState, TextSelection } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";
import { EditorContent, useEditor, useEditorState, type UseEditorOptions } from "@tiptap/react";
import { useEffect, useImperativeHandle, useLayoutEffect, useMemo, useRef } from "react";
import { attachmentIdOfAddress, openAttachment } from "../markdown/attachments";
import { sanitizeForEditor } from "../markdown/preview";
import { ATTACHMENT_SCHEME, WIKILINK_SCHEME, decodeTitle } from "../markdown/wikilinks";
import { richExtensions } from "../rich/extensions";
import { holdMarkdown, type HeldMarkdown } from "../writing/heldMarkdown";
import { holdTyping } from "../writing/typingBatch";
import { richDocToMarkdown } from "../rich/richMarkdown";
import { insertTypedText } from "../rich/typedText";

export interface RichContent {
  html: string;
  /** A new number refills the editor; its own edits never do. */
  version: number;
  /** The last version that showed another note, whose text starts with an empty undo history. */
  anotherNoteAt: number;
}

export interface RichEditorHandle {
  /** Puts an image at the caret; false when the document cannot take it there. */
  insertImage(image: { src: string; alt: string; attachmentId: string }): boolean;
}

interface Props {
  content: RichContent;
  onChange: (markdown: string) => void;
  onFiles: (files: File[]) => void;
  /** Files the desktop dropped or pasted without File objects; true when taken. */
  onDesktopDrop?: (data: DataTransfer | null) => boolean;
  onDesktopPaste?: (data: DataTransfer | null) => boolean;
  onOpenTitle: (title: string) => void;
  handleRef: { current: RichEditorHandle | null };
}

interface FormatButton {
  label: string;
  title: string;
  run: (editor: Editor) => void;
  active: (editor: Editor) => boolean;
}

const BUTTONS: FormatButton[] = [
  { label: "B", title: "Bold", run: (e) => e.chain().focus().toggleBold().run(), active: (e) => e.isActive("bold") },
  { label: "I", title: "Italic", run: (e) => e.chain().focus().toggleItalic().run(), active: (e) => e.isActive("italic") },
  { label: "S", title: "Strike-through", run: (e) => e.chain().focus().toggleStrike().run(), active: (e) => e.isActive("strike") },
  { label: "<>", title: "Inline code", run: (e) => e.chain().focus().toggleCode().run(), active: (e) => e.isActive("code") },
  {
    label: "H1",
    title: "Heading 1",
    run: (e) => e.chain().focus().toggleHeading({ level: 1 }).run(),
    active: (e) => e.isActive("heading", { level: 1 }),
  },
  {
    label: "H2",
    title: "Heading 2",
    run: (e) => e.chain().focus().toggleHeading({ level: 2 }).run(),
    active: (e) => e.isActive("heading", { level: 2 }),
  },
  { label: "• List", title: "Bullet list", run: (e) => e.chain().focus().toggleBulletList().run(), active: (e) => e.isActive("bulletList") },
  { label: "1. List", title: "Ordered list", run: (e) => e.chain().focus().toggleOrderedList().run(), active: (e) => e.isActive("orderedList") },
  { label: "Code", title: "Code block", run: (e) => e.chain().focus().toggleCodeBlock().run(), active: (e) => e.isActive("codeBlock") },
];

/**
 * Gives the editor new content without it counting as an edit. Another note
 * replaces the whole state; the same note changes only the differing range, so
 * the caret and the undo history stay where they were.
 */
function refill(editor: Editor, html: string, fresh: boolean): void {
  const doc = createDocument(html, editor.schema);
  const state = editor.state;
  if (fresh) {
    editor.view.updateState(EditorState.create({ doc, plugins: state.plugins, schema: editor.schema }));
    return;
  }
  const start = state.doc.content.findDiffStart(doc.content);
  if (start === null) return;
  let { a: endOld, b: endNew } = state.doc.content.findDiffEnd(doc.content)!;
  const overlap = start - Math.min(endOld, endNew);
  if (overlap > 0) {
    endOld += overlap;
    endNew += overlap;
  }
  const tr = state.tr.replace(start, endOld, doc.slice(start, endNew));
  editor.view.dispatch(tr.setMeta("addToHistory", false).setMeta("preventUpdate", true));
}

function filesOf(data: DataTransfer | null): File[] {
  if (!data) return [];
  return [...data.items].filter((item) => item.kind === "file").map((item) => item.getAsFile()).filter((file): file is File => file !== null);
}

export function RichEditor({ content, onChange, onFiles, onDesktopDrop, onDesktopPaste, onOpenTitle, handleRef }: Props) {
  const callbacks = useRef({ onChange, onFiles, onDesktopDrop, onDesktopPaste, onOpenTitle });
  callbacks.current = { onChange, onFiles, onDesktopDrop, onDesktopPaste, onOpenTitle };

  const held = useRef<HeldMarkdown | null>(null);
  useEffect(() => {
    const holder = (held.current = holdMarkdown());
    return () => {
      holder.dispose();
      held.current = null;
    };
  }, []);

  // Made once: options that differ between renders are handed to the editor again each time.
  const options = useMemo<UseEditorOptions>(
    () => ({
      extensions: richExtensions("Start writing…"),
      editorProps: {
        attributes: { class: "rich-editor", spellcheck: "true" },
        handlePaste: (_view, event) => {
          const files = filesOf(event.clipboardData);
          if (files.length === 0) return callbacks.current.onDesktopPaste?.(event.clipboardData) ?? false;
          callbacks.current.onFiles(files);
          return true;
        },
        handleDrop: (view: EditorView, event) => {
          const files = filesOf(event.dataTransfer);
          const at = view.posAtCoords({ left: event.clientX, top: event.clientY });
          const placeCaret = () => {
            if (at) view.dispatch(view.state.tr.setSelection(TextSelection.near(view.state.doc.resolve(at.pos))));
          };
          if (files.length === 0) {
            if (!callbacks.current.onDesktopDrop?.(event.dataTransfer)) return false;
            placeCaret();
            return true;
          }
          placeCaret();
          callbacks.current.onFiles(files);
          return true;
        },
        handleClick: (_view, _pos, event) => {
          const link = (event.target as Element | null)?.closest?.("a");
          const href = link?.getAttribute("href") ?? "";
          if (href.startsWith(WIKILINK_SCHEME)) {
            callbacks.current.onOpenTitle(decodeTitle(href.slice(WIKILINK_SCHEME.length)));
            return true;
          }
          const attachmentId = href.startsWith(ATTACHMENT_SCHEME) ? href.slice(ATTACHMENT_SCHEME.length) : attachmentIdOfAddress(href);
          if (attachmentId === undefined) return false;
          void openAttachment(attachmentId);
          return true;
        },
      },
      onUpdate: ({ editor: changed }) => {
        const doc = changed.state.doc;
        const convert = () => callbacks.current.onChange(richDocToMarkdown(doc));
        if (held.current) held.current.hold(convert);
        else convert();
      },
    }),
    [],
  );
  const editor = useEditor(options);

  // Keys typed into a long paragraph wait while the editor cannot keep up (see typingBatch).
  const host = useRef<HTMLDivElement | null>(null);
  useEffect(() => {
    if (!editor || editor.isDestroyed || !host.current) return;
    const batch = holdTyping(host.current, (text) => insertTypedText(editor.view, text));
    return () => batch.dispose();
  }, [editor]);

  // Before the browser paints or takes input: typing must never reach the
  // previous note's text once another note is shown.
  // The binding may replace its editor instance (it destroys one it believes unmounted); a new
  // instance gets the content afresh.
  const shown = useRef<{ editor: Editor | null; version: number }>({ editor: null, version: -1 });
  useLayoutEffect(() => {
    if (!editor || editor.isDestroyed) return;
    const last = shown.current;
    if (last.editor === editor && last.version === content.version) return;
    const fresh = last.editor !== editor || content.anotherNoteAt > last.version;
    shown.current = { editor, version: content.version };
    held.current?.flush();
    refill(editor, sanitizeForEditor(content.html), fresh);
  }, [editor, content]);

  useImperativeHandle(
    handleRef,
    () => ({
      insertImage: (image) =>
        editor && !editor.isDestroyed ? editor.chain().focus().insertContent({ type: "image", attrs: image }).run() : false,
    }),
    [editor],
  );

  const active = useEditorState({
    editor,
    selector: ({ editor: current }) => (current ? BUTTONS.map((button) => button.active(current)) : null),
  });

  if (!editor || editor.isDestroyed) return <div className="rich-loading">Loading editor…</div>;
  return (
    <>
      <div className="editor-toolbar rich-toolbar">
        {BUTTONS.map((button, index) => (
          <button
            key={button.label}
            type="button"
            className={`toolbar-btn${active?.[index] ? " active" : ""}`}
            title={button.title}
            onMouseDown={(event) => event.preventDefault()}
            onClick={() => button.run(editor)}
          >
            {button.label}
          </button>
        ))}
      </div>
      <EditorContent editor={editor} className="rich-editor-host" innerRef={host} />
    </>
  );
}

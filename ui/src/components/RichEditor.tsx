import { useEffect, useLayoutEffect, useRef, useState, type ClipboardEvent, type MouseEvent } from "react";
import { openAttachment } from "../markdown/attachments";
import { htmlToMarkdown } from "../markdown/convert";
import { sanitizeForEditor } from "../markdown/preview";
import { ATTACHMENT_SCHEME, WIKILINK_SCHEME, decodeTitle } from "../markdown/wikilinks";

export interface RichContent {
  html: string;
  /** A new number refills the editor; its own edits never do. */
  version: number;
}

interface Props {
  content: RichContent;
  onChange: (markdown: string) => void;
  onPasteFiles: (files: File[]) => void;
  onOpenTitle: (title: string) => void;
}

interface FormatButton {
  label: string;
  title: string;
  run: () => void;
  active: () => boolean;
}

function inBlock(tag: string): boolean {
  const selection = document.getSelection();
  let node: Node | null = selection?.anchorNode ?? null;
  while (node && !(node instanceof HTMLElement && node.isContentEditable === false)) {
    if (node.nodeName === tag) return true;
    if (node instanceof HTMLElement && node.classList.contains("rich-editor")) return false;
    node = node.parentNode;
  }
  return false;
}

function toggleInlineCode() {
  const selection = document.getSelection();
  if (!selection || selection.rangeCount === 0) return;
  if (inBlock("CODE")) {
    const code = selection.anchorNode?.parentElement?.closest("code");
    if (code) code.replaceWith(document.createTextNode(code.textContent ?? ""));
    return;
  }
  const text = selection.toString();
  const code = document.createElement("code");
  code.textContent = text === "" ? "code" : text;
  document.execCommand("insertHTML", false, code.outerHTML);
}

const exec = (command: string, value?: string) => () => document.execCommand(command, false, value);
const state = (command: string) => () => document.queryCommandState(command);

const BUTTONS: FormatButton[] = [
  { label: "B", title: "Bold", run: exec("bold"), active: state("bold") },
  { label: "I", title: "Italic", run: exec("italic"), active: state("italic") },
  { label: "S", title: "Strike-through", run: exec("strikeThrough"), active: state("strikeThrough") },
  { label: "<>", title: "Inline code", run: toggleInlineCode, active: () => inBlock("CODE") && !inBlock("PRE") },
  { label: "H1", title: "Heading 1", run: () => document.execCommand("formatBlock", false, inBlock("H1") ? "p" : "h1"), active: () => inBlock("H1") },
  { label: "H2", title: "Heading 2", run: () => document.execCommand("formatBlock", false, inBlock("H2") ? "p" : "h2"), active: () => inBlock("H2") },
  { label: "• List", title: "Bullet list", run: exec("insertUnorderedList"), active: () => inBlock("UL") },
  { label: "1. List", title: "Ordered list", run: exec("insertOrderedList"), active: () => inBlock("OL") },
  { label: "Code", title: "Code block", run: () => document.execCommand("formatBlock", false, inBlock("PRE") ? "p" : "pre"), active: () => inBlock("PRE") },
];

export function RichEditor({ content, onChange, onPasteFiles, onOpenTitle }: Props) {
  const root = useRef<HTMLDivElement>(null);
  const [active, setActive] = useState<boolean[]>(BUTTONS.map(() => false));

  // Before the browser paints or takes input: typing must never reach the previous note's text
  // once another note is shown.
  useLayoutEffect(() => {
    if (root.current) root.current.innerHTML = sanitizeForEditor(content.html);
  }, [content.version, content.html]);

  useEffect(() => {
    const update = () => {
      if (!root.current?.contains(document.getSelection()?.anchorNode ?? null)) return;
      setActive(BUTTONS.map((button) => button.active()));
    };
    document.addEventListener("selectionchange", update);
    return () => document.removeEventListener("selectionchange", update);
  }, []);

  const emit = () => {
    if (root.current) onChange(htmlToMarkdown(root.current.innerHTML));
  };

  const onClick = (event: MouseEvent) => {
    const link = (event.target as Element).closest("a");
    if (!link) return;
    event.preventDefault();
    const href = link.getAttribute("href") ?? "";
    if (href.startsWith(WIKILINK_SCHEME)) onOpenTitle(decodeTitle(href.slice(WIKILINK_SCHEME.length)));
    else if (href.startsWith(ATTACHMENT_SCHEME)) void openAttachment(href.slice(ATTACHMENT_SCHEME.length));
  };

  const onPaste = (event: ClipboardEvent) => {
    const files = [...event.clipboardData.items]
      .filter((item) => item.kind === "file")
      .map((item) => item.getAsFile())
      .filter((file): file is File => file !== null);
    if (files.length === 0) return;
    event.preventDefault();
    onPasteFiles(files);
  };

  return (
    <>
      <div className="editor-toolbar rich-toolbar">
        {BUTTONS.map((button, index) => (
          <button
            key={button.label}
            type="button"
            className={`toolbar-btn${active[index] ? " active" : ""}`}
            title={button.title}
            onMouseDown={(event) => event.preventDefault()}
            onClick={() => {
              root.current?.focus();
              button.run();
              emit();
              setActive(BUTTONS.map((b) => b.active()));
            }}
          >
            {button.label}
          </button>
        ))}
      </div>
      <div
        ref={root}
        className="rich-editor"
        contentEditable
        suppressContentEditableWarning
        data-placeholder="Start writing…"
        onInput={emit}
        onClick={onClick}
        onPaste={onPaste}
      />
    </>
  );
}

import { memo, useEffect, useMemo, useRef, useState, type MouseEvent } from "react";
import { openAttachment } from "../markdown/attachments";
import { EMPTY_PREVIEW, type PreviewContext } from "../markdown/preview";
import { blockKeys, createBlockCache, linkDefinitions, splitBlocks } from "../markdown/previewBlocks";

interface Props {
  body: string;
  attachmentLinks: ReadonlyMap<string, string>;
  titleToId: ReadonlyMap<string, string>;
  onOpenNote: (id: string) => void;
}

/** How long one turn of rendering new blocks may hold the page before typing gets its turn again. */
const SLICE_MS = 12;
/** How often blocks rendered in the background are added to what is shown. */
const SHOW_EVERY_MS = 250;
/** Blocks rendered at once when a note is shown: more than fill a screen. */
const FIRST_BLOCKS = 60;

export const MarkdownPreview = memo(function MarkdownPreview({ body, attachmentLinks, titleToId, onOpenNote }: Props) {
  const context = useMemo<PreviewContext>(() => ({ attachmentLinks, titleToId }), [attachmentLinks, titleToId]);
  const cache = useRef(createBlockCache());
  const blocks = useMemo(() => splitBlocks(body), [body]);
  const keys = useMemo(() => blockKeys(blocks), [blocks]);
  const definitions = useMemo(() => linkDefinitions(body), [body]);
  // Blocks beyond this many are rendered in later turns, a slice at a time, so that a long
  // note opens with its first screen and keys typed meanwhile are not held up.
  const [ready, setReady] = useState(FIRST_BLOCKS);

  const shown = Math.min(ready, blocks.length);
  const html = blocks.slice(0, shown).map((block) => cache.current.render(block, definitions, context));
  // Blocks no longer in the body leave the cache once the whole body has been rendered.
  if (shown === blocks.length) cache.current.sweep();

  useEffect(() => {
    if (ready >= blocks.length) return;
    // Rendered in slices between which typing gets its turn; shown in a few larger steps, as each
    // step redraws the list.
    let next = ready;
    let timer = 0;
    const stepStarted = performance.now();
    const slice = () => {
      const until = performance.now() + SLICE_MS;
      while (next < blocks.length && performance.now() < until) {
        cache.current.render(blocks[next]!, definitions, context);
        next++;
      }
      if (next >= blocks.length || performance.now() - stepStarted > SHOW_EVERY_MS) setReady(next);
      else timer = window.setTimeout(slice, 0);
    };
    timer = window.setTimeout(slice, 0);
    return () => clearTimeout(timer);
  }, [ready, blocks, definitions, context]);

  const onClick = (event: MouseEvent<HTMLDivElement>) => {
    const link = (event.target as Element).closest("a");
    if (!link) return;
    if (link.classList.contains("wikilink")) {
      event.preventDefault();
      const id = titleToId.get(link.getAttribute("data-title") ?? "");
      if (id) onOpenNote(id);
    } else if (link.classList.contains("attachment-link")) {
      event.preventDefault();
      void openAttachment(link.getAttribute("data-attachment-id") ?? "");
    } else if ((link.getAttribute("href") ?? "") === "") {
      event.preventDefault();
    }
  };

  if (body.trim() === "") return <div className="md-preview md-preview-empty">{EMPTY_PREVIEW}</div>;
  // Each block's HTML has been through the sanitiser in renderPreview.
  return (
    <div className="md-preview" onClick={onClick}>
      {html.map((block, index) => (
        <div key={keys[index]} className="md-block" dangerouslySetInnerHTML={{ __html: block }} />
      ))}
    </div>
  );
});

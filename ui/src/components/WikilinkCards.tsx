import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { createPortal } from "react-dom";
import { api } from "../api";
import { cachedNote, cardContent, cardNote, placeCard, type Box } from "../markdown/wikilinkCard";
import type { NoteFull } from "../records";

const SHOW_AFTER_MS = 280;
const HIDE_AFTER_MS = 120;

interface Card {
  noteId: string;
  link: Box;
}

const linkOf = (target: EventTarget | null): HTMLAnchorElement | null =>
  target instanceof Element ? (target.closest(".md-preview a.wikilink") as HTMLAnchorElement | null) : null;

/**
 * The cards shown while the pointer rests on a wikilink of the preview. Listens
 * on a box around the preview, so the preview's rendering knows nothing of them.
 */
export function WikilinkCards({ container, titleToId }: { container: RefObject<HTMLElement | null>; titleToId: ReadonlyMap<string, string> }) {
  const [card, setCard] = useState<Card | null>(null);
  const [note, setNote] = useState<NoteFull | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const hovered = useRef<HTMLAnchorElement | null>(null);
  const titles = useRef(titleToId);
  titles.current = titleToId;
  const cardBox = useRef<HTMLDivElement>(null);

  const cancel = () => clearTimeout(timer.current);
  const hideSoon = () => {
    cancel();
    timer.current = setTimeout(() => {
      hovered.current = null;
      setCard(null);
    }, HIDE_AFTER_MS);
  };

  useEffect(() => {
    const box = container.current;
    if (!box) return;
    const onOver = (event: MouseEvent) => {
      const link = linkOf(event.target);
      // Moves between the parts of one link's text are no entry.
      if (!link || link.contains(event.relatedTarget as Node | null)) return;
      cancel();
      hovered.current = link;
      const noteId = link.classList.contains("broken") ? undefined : titles.current.get(link.getAttribute("data-title") ?? "");
      if (noteId === undefined) {
        setCard(null);
        return;
      }
      // The card names the note: the browser's own tooltip would only cover its header.
      link.removeAttribute("title");
      timer.current = setTimeout(() => {
        if (!link.isConnected) return;
        const { left, top, right, bottom } = link.getBoundingClientRect();
        setCard({ noteId, link: { left, top, right, bottom } });
      }, SHOW_AFTER_MS);
    };
    const onOut = (event: MouseEvent) => {
      const link = linkOf(event.target);
      if (!link || link !== hovered.current || link.contains(event.relatedTarget as Node | null)) return;
      hideSoon();
    };
    box.addEventListener("mouseover", onOver);
    box.addEventListener("mouseout", onOut);
    // The preview renders its links anew as the body changes: a link that went away takes its card and timers with it.
    const watcher = new MutationObserver(() => {
      if (hovered.current && !hovered.current.isConnected) {
        cancel();
        hovered.current = null;
        setCard(null);
      }
    });
    watcher.observe(box, { childList: true, subtree: true });
    return () => {
      cancel();
      box.removeEventListener("mouseover", onOver);
      box.removeEventListener("mouseout", onOut);
      watcher.disconnect();
    };
    // The box is the same element for the editor's life.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Placed once its size is known, before it paints: it flips left or up rather than leave the window.
  useLayoutEffect(() => {
    const element = cardBox.current;
    if (!card || !element) return;
    const { left, top } = placeCard(card.link, { width: element.offsetWidth, height: element.offsetHeight }, { width: window.innerWidth, height: window.innerHeight });
    element.style.left = `${left}px`;
    element.style.top = `${top}px`;
  });

  const noteId = card?.noteId;
  useEffect(() => {
    if (noteId === undefined) return;
    const known = cachedNote(noteId);
    setNote(known ?? null);
    if (known) return;
    let live = true;
    cardNote(noteId, api.loadNote).then(
      (loaded) => {
        if (live) setNote(loaded);
      },
      // The card stays at "Loading…".
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [noteId]);

  if (!card) return null;
  const content = note && note.id === card.noteId ? cardContent(note) : null;
  return createPortal(
    <div className="wikilink-preview" ref={cardBox} style={{ left: card.link.left, top: card.link.bottom }} onMouseEnter={cancel} onMouseLeave={hideSoon}>
      {content === null ? (
        <div className="wikilink-preview-muted">Loading…</div>
      ) : (
        <>
          <div className="wikilink-preview-title">{content.title}</div>
          {content.tags.length > 0 && (
            <div className="wikilink-preview-tags">
              {content.tags.map((tag) => (
                <span key={tag}>#{tag}</span>
              ))}
            </div>
          )}
          {content.excerpt === null ? (
            <div className="wikilink-preview-muted">Empty note</div>
          ) : (
            <div className="wikilink-preview-body">{content.excerpt}</div>
          )}
        </>
      )}
    </div>,
    document.body,
  );
}

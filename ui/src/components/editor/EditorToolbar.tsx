import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { shownKeys } from "../../state/actions";
import { editorTextBigger, editorTextReset, editorTextSmaller } from "../../state/editorFontSize";
import { useEscapeCloses } from "../widgets/useEscapeCloses";

export type EditMode = "markdown" | "richtext";
export type ViewMode = "edit" | "split" | "preview";

const VIEW_NAMES: Record<ViewMode, string> = { edit: "Edit", split: "Split", preview: "Preview" };

interface Props {
  editMode: EditMode;
  viewMode: ViewMode;
  onEditMode: (mode: EditMode) => void;
  onViewMode: (mode: ViewMode) => void;
  /** The note's own actions at the toolbar's end. */
  children: ReactNode;
  /** More tools beside the view and text-size groups; in a narrow editor they fold into the menu with them. */
  tools?: ReactNode;
  /** Note actions shown among the others while the editor is wide, folded into the menu when narrow. */
  foldableActions?: ReactNode;
}

function Segment({ active, onClick, label, children }: { active?: boolean; onClick: () => void; label?: string; children: ReactNode }) {
  return (
    <button type="button" className={`seg-btn${active ? " active" : ""}`} aria-label={label} onClick={onClick}>
      {children}
    </button>
  );
}

/** How much of the bar is folded into the menu: nothing, the foldable actions, or every tool. */
type Fold = 0 | 1 | 2;
const FOLD_CLASS = ["", " fold-actions", " narrow"] as const;

/**
 * How far the bar folds so that its items keep one row: first the foldable actions go into the
 * menu, then the view and size tools with them. The bar and every item in it are watched, so a
 * wider label (an armed Delete) folds it as a narrower window does; a fold is undone once the
 * bar is as wide as the items needed before it.
 */
function useFold(bar: { current: HTMLDivElement | null }, contentKey: string): Fold {
  const [fold, setFold] = useState<Fold>(0);
  const foldNow = useRef<Fold>(0);
  // The width the items took at each fold, recorded when the bar folded further.
  const needs = useRef<number[]>([0, 0, 0]);

  /** The width the bar's items take from its left edge: they never wrap, so this is one row. */
  const itemsWidth = (element: HTMLElement) => {
    const left = element.getBoundingClientRect().left;
    let right = 0;
    for (const item of element.querySelectorAll("button, .seg-group")) {
      const box = item.getBoundingClientRect();
      if (box.width > 0) right = Math.max(right, box.right - left);
    }
    return Math.max(right, element.scrollWidth);
  };

  const fit = () => {
    const element = bar.current;
    if (!element || element.clientWidth === 0) return;
    const now = foldNow.current;
    let next: Fold = now;
    if (now < 2) {
      const width = itemsWidth(element);
      if (width > element.clientWidth + 0.5) {
        needs.current[now] = width;
        next = (now + 1) as Fold;
      }
    }
    if (next === now && now > 0 && element.clientWidth >= needs.current[now - 1]!) next = (now - 1) as Fold;
    if (next !== now) {
      foldNow.current = next;
      setFold(next);
    }
  };

  // The bar and each of its items are watched for their size; items that come and go, and
  // labels that change, are followed as the bar's content changes.
  useLayoutEffect(() => {
    const element = bar.current;
    if (!element) return;
    const sizes = new ResizeObserver(fit);
    const watchItems = () => {
      sizes.disconnect();
      sizes.observe(element);
      for (const item of element.querySelectorAll("button, .seg-group")) sizes.observe(item);
    };
    watchItems();
    const content = new MutationObserver(watchItems);
    content.observe(element, { childList: true, subtree: true, characterData: true });
    return () => {
      sizes.disconnect();
      content.disconnect();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [bar]);

  // Other items (another mode, another note) may fit again: measure them unfolded.
  useLayoutEffect(() => {
    if (foldNow.current === 0) return;
    foldNow.current = 0;
    setFold(0);
  }, [contentKey]);

  return fold;
}

/**
 * Everything inside the foldable part stays in the bar while it fits in one row;
 * otherwise it folds into a menu behind "⋯", so a new tool only has to be placed there.
 */
export function EditorToolbar({ editMode, viewMode, onEditMode, onViewMode, children, tools, foldableActions }: Props) {
  const sizeKeys = [shownKeys("zoom-out"), shownKeys("zoom-in"), shownKeys("zoom-reset")].join("/");
  const [folded, setFolded] = useState(false);
  const bar = useRef<HTMLDivElement>(null);
  const toggle = useRef<HTMLButtonElement>(null);
  const fold = useFold(bar, editMode);
  useEffect(() => {
    if (fold === 0) setFolded(false);
  }, [fold]);

  useEffect(() => {
    if (!folded) return;
    const close = (event: MouseEvent) => {
      const inside = (event.target as Element | null)?.closest?.(".tb-foldable, .tb-fold-toggle");
      if (!inside || !bar.current?.contains(inside)) setFolded(false);
    };
    document.addEventListener("mousedown", close);
    return () => document.removeEventListener("mousedown", close);
  }, [folded]);
  // The focus goes back to the menu's button: a tool inside it would be hidden with the focus on it.
  useEscapeCloses(() => {
    setFolded(false);
    toggle.current?.focus();
  }, folded);

  return (
    <div className={`editor-toolbar${FOLD_CLASS[fold]}`} ref={bar}>
      <div className="seg-group" role="group" aria-label="Editing mode">
        <Segment active={editMode === "markdown"} onClick={() => onEditMode("markdown")}>
          MD
        </Segment>
        <Segment active={editMode === "richtext"} onClick={() => onEditMode("richtext")}>
          Rich
        </Segment>
      </div>
      <button
        type="button"
        ref={toggle}
        className={`toolbar-btn tb-fold-toggle${folded ? " active" : ""}`}
        title="More tools"
        aria-label="More tools"
        aria-expanded={folded}
        onClick={() => setFolded((open) => !open)}
      >
        ⋯
      </button>
      <div className={`tb-foldable${folded ? " open" : ""}`}>
        {editMode === "markdown" && (
          <div className="seg-group" role="group" aria-label="View">
            {(["edit", "split", "preview"] as const).map((mode) => (
              <Segment key={mode} active={viewMode === mode} onClick={() => onViewMode(mode)}>
                {VIEW_NAMES[mode]}
              </Segment>
            ))}
          </div>
        )}
        <div className="seg-group" role="group" title={`Editor text size (${sizeKeys})`}>
          <Segment label="Smaller text" onClick={editorTextSmaller}>
            A−
          </Segment>
          <Segment label="Reset text size" onClick={editorTextReset}>
            Aa
          </Segment>
          <Segment label="Bigger text" onClick={editorTextBigger}>
            A+
          </Segment>
        </div>
        {tools}
        {foldableActions}
      </div>
      <div className="spacer" />
      {children}
    </div>
  );
}

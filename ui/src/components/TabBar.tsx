import { useEffect, useRef } from "react";
import { shownKeys } from "../state/actions";
import { type TabEntry, UNTITLED } from "../state/tabs";

interface Props {
  tabs: TabEntry[];
  activeKey: string | null;
  onActivate: (key: string) => void;
  onClose: (key: string) => void;
  onNew: () => void;
  onReorder: (from: number, to: number) => void;
}

export function TabBar({ tabs, activeKey, onActivate, onClose, onNew, onReorder }: Props) {
  // Only drags that began on one of our tabs may drop here.
  const dragged = useRef<string | null>(null);
  const strip = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (activeKey === null) return;
    const tab = strip.current?.querySelector<HTMLElement>(`[data-tab-key="${CSS.escape(activeKey)}"]`);
    tab?.scrollIntoView?.({ behavior: "smooth", block: "nearest", inline: "nearest" });
  }, [activeKey]);

  const newButton = (
    <button type="button" className="tab-new" title={`New note (${shownKeys("new-note")})`} aria-label="New note" onClick={onNew}>
      +
    </button>
  );
  if (tabs.length === 0) return <div className="tab-bar empty">{newButton}</div>;

  return (
    <div className="tab-bar">
      <div className="tab-strip" ref={strip} role="tablist">
        {tabs.map((tab) => {
          const title = tab.title || UNTITLED;
          return (
            <div
              key={tab.key}
              data-tab-key={tab.key}
              className={`tab${tab.key === activeKey ? " active" : ""}`}
              role="tab"
              aria-selected={tab.key === activeKey}
              title={title}
              draggable
              onClick={() => onActivate(tab.key)}
              onMouseDown={(event) => {
                if (event.button === 1) {
                  event.preventDefault();
                  onClose(tab.key);
                }
              }}
              onDragStart={(event) => {
                dragged.current = tab.key;
                event.dataTransfer.effectAllowed = "move";
                event.dataTransfer.setData("text/plain", title);
              }}
              onDragEnd={() => {
                dragged.current = null;
              }}
              onDragOver={(event) => {
                if (dragged.current !== null) event.preventDefault();
              }}
              onDrop={(event) => {
                const from = tabs.findIndex((t) => t.key === dragged.current);
                const to = tabs.findIndex((t) => t.key === tab.key);
                dragged.current = null;
                if (from < 0) return;
                event.preventDefault();
                if (from !== to) onReorder(from, to);
              }}
            >
              {tab.key === activeKey && <span className="tab-dot" aria-hidden="true" />}
              <span className="tab-title">{title}</span>
              <button
                type="button"
                className="tab-close"
                aria-label="Close tab"
                onClick={(event) => {
                  event.stopPropagation();
                  onClose(tab.key);
                }}
              >
                ×
              </button>
            </div>
          );
        })}
      </div>
      {newButton}
    </div>
  );
}

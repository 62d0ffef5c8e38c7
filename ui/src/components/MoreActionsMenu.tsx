import { useEffect, useRef, useState } from "react";
import { api } from "../api";
import { useKeptInWindow } from "./useKeptInWindow";

// The vault folder export and import join this menu once the core carries them.
export function MoreActionsMenu() {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ left: number; bottom: number } | null>(null);
  useKeptInWindow(menu, place);

  useEffect(() => {
    if (!open) return;
    const close = (event: MouseEvent) => {
      if (!box.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", close);
    return () => document.removeEventListener("mousedown", close);
  }, [open]);

  const revealVaultFolder = () => {
    setOpen(false);
    api.revealVaultDir().catch(() => undefined);
  };

  return (
    <div className="more-actions" ref={box}>
      <button type="button" className="sb-footer-btn" title="More actions" aria-label="More actions" onClick={(event) => {
          // Fixed to the window above the button, so the sidebar's edge cannot cut it.
          const button = event.currentTarget.getBoundingClientRect();
          setPlace({ left: button.left, bottom: window.innerHeight - button.top + 4 });
          setOpen((o) => !o);
        }}>
        ⋯
      </button>
      {open && (
        <div className="more-actions-menu" role="menu" ref={menu} style={place ?? undefined}>
          <button type="button" role="menuitem" onClick={revealVaultFolder}>
            Reveal vault folder
          </button>
        </div>
      )}
    </div>
  );
}

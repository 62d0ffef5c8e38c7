import { useEffect, useRef, useState } from "react";
import { api } from "../api";

// The vault folder export and import join this menu once the core carries them.
export function MoreActionsMenu({ onIdentity }: { onIdentity?: () => void }) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);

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
      <button type="button" className="sb-footer-btn" title="More actions" aria-label="More actions" onClick={() => setOpen((o) => !o)}>
        ⋯
      </button>
      {open && (
        <div className="more-actions-menu" role="menu">
          {onIdentity && (
            <button
              type="button"
              role="menuitem"
              onClick={() => {
                setOpen(false);
                onIdentity();
              }}
            >
              Identity…
            </button>
          )}
          <button type="button" role="menuitem" onClick={revealVaultFolder}>
            Reveal vault folder
          </button>
        </div>
      )}
    </div>
  );
}

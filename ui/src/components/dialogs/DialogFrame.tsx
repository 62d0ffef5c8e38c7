import type { ReactNode } from "react";
import { useEscapeCloses } from "../widgets/useEscapeCloses";

interface Props {
  /** Class of the panel, which sets its width and padding. */
  panelClass: string;
  /** Class of the overlay, which sets its dimming and stacking level. */
  overlayClass?: string;
  label: string;
  onClose: () => void;
  children: ReactNode;
}

/** A centred panel over a dimmed window; a click on the overlay outside the panel, or Escape, closes it. */
export function DialogFrame({ panelClass, overlayClass = "", label, onClose, children }: Props) {
  useEscapeCloses(onClose);
  return (
    <div
      className={`dialog-overlay ${overlayClass}`.trim()}
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div className={`dialog-panel ${panelClass}`} role="dialog" aria-modal="true" aria-label={label}>
        {children}
      </div>
    </div>
  );
}

import { useEffect, useRef, useState } from "react";
import { api } from "../../api";
import { host } from "../../host/host";
import { keyHint } from "../../state/keys";
import { DialogFrame } from "./DialogFrame";

interface Props {
  onClose: () => void;
  onSaved: () => void;
}

/** The first line of the trimmed text, cut to 80 UTF-16 code units. */
export function captureTitle(text: string): string {
  return text.trim().split("\n", 1)[0]!.slice(0, 80);
}

export function QuickCapture({ onClose, onSaved }: Props) {
  const [text, setText] = useState("");
  const [saving, setSaving] = useState(false);
  const field = useRef<HTMLTextAreaElement>(null);

  useEffect(() => field.current?.focus(), []);

  const save = async () => {
    if (text.trim() === "") {
      onClose();
      return;
    }
    setSaving(true);
    try {
      await api.saveNote({ id: null, title: captureTitle(text), body: text, folderId: null, tags: null });
      onSaved();
      onClose();
    } catch (error) {
      await host().alert(`Save failed: ${String(error)}`).catch(() => undefined);
    } finally {
      setSaving(false);
    }
  };

  return (
    <DialogFrame panelClass="capture-panel" overlayClass="capture-overlay" label="Quick capture" onClose={onClose}>
      <div className="capture-head">
        <b>Quick capture</b>
        <span className="status capture-keys">
          {keyHint("⌘⇧Space · ⌘⏎ save · Esc close")}
        </span>
      </div>
      <textarea
        ref={field}
        className="capture-text"
        rows={6}
        placeholder="Write, paste, think aloud…"
        value={text}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Escape") {
            event.preventDefault();
            onClose();
          } else if (event.key === "Enter" && (event.metaKey || event.ctrlKey)) {
            event.preventDefault();
            if (!saving) void save();
          }
        }}
      />
      <div className="dialog-actions">
        <button type="button" onClick={onClose}>
          Cancel
        </button>
        <button type="button" className="primary" disabled={saving || text.trim() === ""} onClick={() => void save()}>
          Save
        </button>
      </div>
    </DialogFrame>
  );
}

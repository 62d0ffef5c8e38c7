import { useEffect, useState } from "react";
import { api } from "../../api";
import { errorText } from "../../host/request";
import type { BacklinkHit } from "../../records";
import type { CurrentNote } from "../../state/scope";

export function LinksTab({ note, onOpenNote }: { note: CurrentNote | null; onOpenNote: (id: string) => void }) {
  const title = note?.title ?? "";
  const [links, setLinks] = useState<BacklinkHit[] | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (title === "") {
      setLinks([]);
      return;
    }
    let live = true;
    setLinks(null);
    setError(null);
    api.listBacklinks(title).then(
      (found) => live && (Array.isArray(found) ? setLinks(found) : setError("malformed reply")),
      (failure: unknown) => live && setError(errorText(failure)),
    );
    return () => {
      live = false;
    };
  }, [title]);

  if (!note) return <p className="status insp-empty">Open a note to see what links to it.</p>;
  if (error !== null) return <p className="status err insp-empty" role="alert">{`Could not load the links: ${error}`}</p>;
  if (links === null) return <p className="status insp-empty">Loading…</p>;
  if (links.length === 0) {
    return (
      <p className="status insp-empty">
        No notes link here yet. Use <code>[[{note.title || "Note title"}]]</code> in another note to create a backlink.
      </p>
    );
  }
  return (
    <div className="insp-links">
      {links.map((link) => (
        <button key={link.note_id} type="button" className="insp-link" onClick={() => onOpenNote(link.note_id)}>
          ← {link.title || "(untitled)"}
        </button>
      ))}
    </div>
  );
}

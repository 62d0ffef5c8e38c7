import { useEffect, useState } from "react";
import { api } from "../api";
import type { BacklinkHit } from "../records";

/** The notes whose bodies link to this title; loaded again only when the title changes. */
export function BacklinksFooter({ title, onOpenNote }: { title: string; onOpenNote: (id: string) => void }) {
  const [hits, setHits] = useState<BacklinkHit[]>([]);

  useEffect(() => {
    setHits([]);
    if (title === "") return;
    let live = true;
    api.listBacklinks(title).then(
      (list) => {
        if (live) setHits(Array.isArray(list) ? list : []);
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [title]);

  if (hits.length === 0) return null;
  return (
    <section className="backlinks">
      <div className="sb-label">Linked from ({hits.length})</div>
      <div className="backlinks-list">
        {hits.map((hit) => (
          <button key={hit.note_id} type="button" className="folder" onClick={() => onOpenNote(hit.note_id)}>
            ← {hit.title || "(untitled)"}
          </button>
        ))}
      </div>
    </section>
  );
}

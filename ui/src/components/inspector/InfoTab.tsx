import { useEffect, useState } from "react";
import { api } from "../../api";
import type { CurrentNote } from "../../state/scope";
import { Row } from "../widgets/Rows";

export function InfoTab({ note }: { note: CurrentNote | null }) {
  const folderId = note?.folder_id ?? null;
  const [folderName, setFolderName] = useState<string | null>(null);

  useEffect(() => {
    setFolderName(null);
    if (folderId === null) return;
    let live = true;
    api
      .listFolders()
      .then((folders) => live && setFolderName(folders.find((folder) => folder.id === folderId)?.name ?? null))
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [folderId]);

  if (!note) return <p className="status insp-empty">Open a note to see its details.</p>;
  return (
    <div className="insp-rows">
      <Row label="Title" value={note.title || "(untitled)"} />
      <Row label="Folder" value={folderName ?? "—"} />
      <Row label="Revision" value={`#${note.rev}`} />
      <Row label="Tags" value={note.tags.length > 0 ? note.tags.map((tag) => `#${tag}`).join(" ") : "—"} />
      <Row label="Note ID" value={note.id || "(unsaved)"} mono={note.id !== ""} />
    </div>
  );
}

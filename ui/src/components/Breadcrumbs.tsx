import { Fragment, useEffect, useState } from "react";
import { api } from "../api";
import type { FolderOut } from "../records";
import { folderPath } from "../state/frame";

interface Props {
  folderId: string | null;
  title: string;
  refresh: number;
  onAllNotes: () => void;
  onFolder: (id: string) => void;
}

export function Breadcrumbs({ folderId, title, refresh, onAllNotes, onFolder }: Props) {
  const [folders, setFolders] = useState<FolderOut[]>([]);

  useEffect(() => {
    let live = true;
    api
      .listFolders()
      .then((list) => live && setFolders(Array.isArray(list) ? list : []))
      .catch(() => live && setFolders([]));
    return () => {
      live = false;
    };
  }, [refresh]);

  const shownTitle = title.trim() === "" ? "Untitled" : title;
  return (
    <nav className="breadcrumbs" aria-label="Location">
      <button type="button" className="bc-link" title="All notes" onClick={onAllNotes}>
        All notes
      </button>
      {folderPath(folderId, folders).map((folder) => (
        <Fragment key={folder.id}>
          <span className="bc-sep">/</span>
          <button type="button" className="bc-link bc-segment" title={folder.name} onClick={() => onFolder(folder.id)}>
            {folder.name}
          </button>
        </Fragment>
      ))}
      <span className="bc-sep">/</span>
      <span className="bc-current" title={shownTitle}>
        {shownTitle}
      </span>
    </nav>
  );
}

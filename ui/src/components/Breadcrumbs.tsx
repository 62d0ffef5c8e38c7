import { Fragment, useEffect } from "react";
import { folderPath } from "../state/frame";
import { useValue } from "../state/valueStore";
import { useWorkspace } from "./WorkspaceContext";

interface Props {
  folderId: string | null;
  title: string;
  onAllNotes: () => void;
  onFolder: (id: string) => void;
}

export function Breadcrumbs({ folderId, title, onAllNotes, onFolder }: Props) {
  const workspace = useWorkspace();
  const folders = useValue(workspace.folders);

  useEffect(() => void workspace.freshen(["folders"]), [workspace]);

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

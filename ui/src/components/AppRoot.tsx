import { useEffect, useState } from "react";
import { api } from "../api";
import { applyStoredEditorFontSize } from "../state/editorFontSize";
import { createPanes } from "../state/panes";
import { pageProofPoll } from "../state/proofPoll";
import { quickUnlockAtStart, type PageStart } from "../state/startUnlock";
import { applyStoredSettings } from "../state/theme";
import { useValue } from "../state/valueStore";
import { createWorkspace } from "../state/workspace";
import { Layout } from "./Layout";
import { UnlockGate } from "./UnlockGate";
import { WorkspaceContext } from "./WorkspaceContext";

// The automatic quick unlock runs once per start of the page, not once per mount.
let startAttempted = false;

export function AppRoot({ start }: { start: PageStart }) {
  const [workspace] = useState(() => createWorkspace(api));
  const [panes] = useState(createPanes);
  const { unlocked } = useValue(workspace.session);

  useEffect(() => {
    // The gate looks the same in both themes; the stored theme applies once it is drawn.
    applyStoredSettings();
    applyStoredEditorFontSize();
    if (startAttempted) return;
    startAttempted = true;
    void quickUnlockAtStart(api, start, () => workspace.session.get().unlocked, workspace.unlocked);
  }, [workspace, start]);

  // A proof wait belongs to the vault it started in; its pulls must not reach the next one opened.
  useEffect(() => {
    if (!unlocked) pageProofPoll.stop();
  }, [unlocked]);

  return (
    <WorkspaceContext.Provider value={workspace}>
      {unlocked ? <Layout panes={panes} /> : <UnlockGate onUnlocked={workspace.unlocked} start={start} />}
    </WorkspaceContext.Provider>
  );
}

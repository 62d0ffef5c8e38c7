import { lazy, Suspense, useEffect, useState } from "react";
import { api } from "../api";
import { afterPaint } from "../state/afterPaint";
import { applyStoredEditorFontSize } from "../state/editorFontSize";
import { createPanes } from "../state/panes";
import { pageProofPoll } from "../state/proofPoll";
import { quickUnlockAtStart, type PageStart } from "../state/startUnlock";
import { applyStoredSettings } from "../state/theme";
import { useValue } from "../state/valueStore";
import { createWorkspace } from "../state/workspace";
import { UnlockGate } from "./UnlockGate";
import { WorkspaceContext } from "./WorkspaceContext";

// The workspace and its libraries (editor, Markdown, graph) load in their own file while the gate
// is shown, so the gate waits only for its own code.
const loadLayout = () => import("./Layout");
const Layout = lazy(() => loadLayout().then((module) => ({ default: module.Layout })));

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

  // Only once the gate takes typing (or shows an unlock under way) and that is on screen: loading
  // the workspace's code earlier would hold up the gate's own frames.
  const phase = useValue(start.phase);
  useEffect(() => {
    if (phase === "checking") return;
    afterPaint()
      .then(loadLayout)
      .catch(() => undefined);
  }, [phase]);

  // A proof wait belongs to the vault it started in; its pulls must not reach the next one opened.
  useEffect(() => {
    if (!unlocked) pageProofPoll.stop();
  }, [unlocked]);

  return (
    <WorkspaceContext.Provider value={workspace}>
      {unlocked ? (
        <Suspense fallback={null}>
          <Layout panes={panes} />
        </Suspense>
      ) : (
        <UnlockGate onUnlocked={workspace.unlocked} start={start} />
      )}
    </WorkspaceContext.Provider>
  );
}

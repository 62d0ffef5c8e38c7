import { useEffect, useState } from "react";
import { api } from "../api";
import { afterPaint } from "../state/afterPaint";
import { applyStoredEditorFontSize } from "../state/editorFontSize";
import { createPanes } from "../state/panes";
import { pageProofPoll } from "../state/proofPoll";
import { quickUnlockAtStart, type PageStart } from "../state/startUnlock";
import { applyStoredSettings } from "../state/theme";
import { createValueStore, useValue } from "../state/valueStore";
import { createWorkspace } from "../state/workspace";
import { UnlockGate } from "./UnlockGate";
import { WorkspaceContext } from "./WorkspaceContext";

// The workspace and its libraries (editor, Markdown, graph) load in their own file while the gate
// is shown, so the gate waits only for its own code. Once loaded, the layout is drawn in the same
// pass as the unlock, not in a later one that the vault's arriving lists would start over.
const layoutModule = createValueStore<typeof import("./Layout") | null>(null);
const loadLayout = () => import("./Layout").then((module) => layoutModule.set(module));

// The automatic quick unlock runs once per start of the page, not once per mount.
let startAttempted = false;

export function AppRoot({ start }: { start: PageStart }) {
  const [workspace] = useState(() => createWorkspace(api));
  const [panes] = useState(createPanes);
  const { unlocked } = useValue(workspace.session);
  const loaded = useValue(layoutModule);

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

  useEffect(() => {
    if (unlocked && !loaded) void loadLayout().catch(() => undefined);
  }, [unlocked, loaded]);

  // A proof wait belongs to the vault it started in; its pulls must not reach the next one opened.
  useEffect(() => {
    if (!unlocked) pageProofPoll.stop();
  }, [unlocked]);

  return (
    <WorkspaceContext.Provider value={workspace}>
      {!unlocked ? (
        <UnlockGate onUnlocked={workspace.unlocked} start={start} />
      ) : (
        loaded && <loaded.Layout panes={panes} />
      )}
    </WorkspaceContext.Provider>
  );
}

import { useEffect, useMemo } from "react";
import type { Action } from "../../state/actions";
import type { DialogsStore } from "../../state/dialogs";
import { paletteCommands, type PaletteOnlyId } from "../../state/paletteCommands";
import type { Panes } from "../../state/panes";
import { useValue } from "../../state/valueStore";
import { EVERYTHING } from "../../state/workspace";
import { useWorkspace } from "../WorkspaceContext";
import { CheatSheet } from "./CheatSheet";
import { CommandPalette } from "./CommandPalette";
import { DiagnosticsPanel } from "./DiagnosticsPanel";
import { WebSyncDialog } from "../sync/WebSyncDialog";
import { IdentityDialog } from "./IdentityDialog";
import { QuickCapture } from "./QuickCapture";
import { TemplatePicker } from "./TemplatePicker";
import { TrashDialog } from "./TrashDialog";

interface Props {
  dialogs: DialogsStore;
  actions: readonly Action[];
  shown: Panes;
  /** Locks the vault; the tabs stay for the next unlock. */
  lockKeepingTabs: () => void;
}

/** The unlocked page's dialogs, each shown while its flag is on. */
export function Dialogs({ dialogs, actions, shown, lockKeepingTabs }: Props) {
  const workspace = useWorkspace();
  const flags = useValue(dialogs.flags);
  const notes = useValue(workspace.notes);
  const refresh = () => void workspace.changed(EVERYTHING);

  // The palette lists notes: notes made outside the page since the last load show up too. A fetch
  // already under way may have been asked before they were made, so one more is asked after it.
  useEffect(() => {
    if (flags.palette) void workspace.changed(["notes"]);
  }, [flags.palette, workspace]);

  const commands = useMemo(() => {
    const paletteOnly: Record<PaletteOnlyId, () => void> = {
      sync: () => dialogs.open("sync"),
      identity: () => dialogs.open("identity"),
      trash: () => dialogs.open("trash"),
      diagnostics: () => dialogs.open("diagnostics"),
      "switch-vault": lockKeepingTabs,
      "all-notes": () => {
        workspace.setScope({ kind: "all" });
        workspace.current.set(null);
      },
    };
    return paletteCommands({ actions, paletteOnly, focus: shown.focus, typewriter: shown.typewriter, notes, openNote: workspace.openNote });
  }, [actions, dialogs, lockKeepingTabs, workspace, shown.focus, shown.typewriter, notes]);

  return (
    <>
      {flags.palette && <CommandPalette commands={commands} onClose={() => dialogs.close("palette")} />}
      {flags.cheatSheet && <CheatSheet onClose={() => dialogs.close("cheatSheet")} />}
      {flags.trash && <TrashDialog onClose={() => dialogs.close("trash")} onChanged={refresh} />}
      {flags.templates && <TemplatePicker onClose={() => dialogs.close("templates")} onPick={workspace.newFromTemplate} />}
      {flags.diagnostics && <DiagnosticsPanel onClose={() => dialogs.close("diagnostics")} />}
      {flags.sync && <WebSyncDialog onClose={() => dialogs.close("sync")} onPulled={refresh} />}
      {flags.identity && <IdentityDialog onClose={() => dialogs.close("identity")} />}
      {flags.quickCapture && <QuickCapture onClose={() => dialogs.close("quickCapture")} onSaved={refresh} />}
    </>
  );
}

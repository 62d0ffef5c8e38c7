// Which dialogs of the unlocked page are open, and the inspector's tab. Several
// may be open at once; each closes by its own control.
import { createValueStore, type ValueStore } from "./valueStore";

export type DialogName =
  | "palette"
  | "cheatSheet"
  | "trash"
  | "templates"
  | "diagnostics"
  | "identity"
  | "settings"
  | "quickCapture";

export type InspectorTab = "metadata" | "backlinks" | "proof" | "sync" | "identity";

export type DialogFlags = Record<DialogName, boolean>;

const ALL_CLOSED: DialogFlags = {
  palette: false,
  cheatSheet: false,
  trash: false,
  templates: false,
  diagnostics: false,
  identity: false,
  settings: false,
  quickCapture: false,
};

export interface DialogsStore {
  flags: ValueStore<DialogFlags>;
  inspectorTab: ValueStore<InspectorTab>;
  open(name: DialogName): void;
  close(name: DialogName): void;
  toggle(name: DialogName): void;
}

export function createDialogs(): DialogsStore {
  const flags = createValueStore<DialogFlags>(ALL_CLOSED);
  const inspectorTab = createValueStore<InspectorTab>("metadata");
  const set = (name: DialogName, on: boolean) => {
    if (flags.get()[name] !== on) flags.set({ ...flags.get(), [name]: on });
  };
  return {
    flags,
    inspectorTab,
    open: (name) => set(name, true),
    close: (name) => set(name, false),
    toggle: (name) => set(name, !flags.get()[name]),
  };
}

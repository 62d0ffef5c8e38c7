import { createContext, useContext } from "react";
import type { Workspace } from "../state/workspace";

export const WorkspaceContext = createContext<Workspace | null>(null);

export function useWorkspace(): Workspace {
  const workspace = useContext(WorkspaceContext);
  if (!workspace) throw new Error("useWorkspace outside the workspace");
  return workspace;
}

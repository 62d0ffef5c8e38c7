import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { api } from "./api";
import { AppRoot } from "./components/AppRoot";
import { listenForKeys } from "./state/keysSettled";
import { offerPendingSavesToShell } from "./state/leaveUnsaved";
import { beginPageStart } from "./state/startUnlock";
import "./styles/index.css";

/**
 * How long the first render waits for the vault list. Until the page renders the window shows
 * only its background, so a list that comes within this time puts the gate's form in its
 * first frame instead of a frame later; a slower core gets the gate without it.
 */
const FIRST_RENDER_WAIT_MS = 250;

offerPendingSavesToShell(window);
listenForKeys(window);

// The gate's list is asked for before React renders anything.
const start = beginPageStart(api);

void start.arrival(FIRST_RENDER_WAIT_MS).then(() =>
  createRoot(document.getElementById("app")!).render(
    <StrictMode>
      <AppRoot start={start} />
    </StrictMode>,
  ),
);

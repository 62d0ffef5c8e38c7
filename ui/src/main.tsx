import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { api } from "./api";
import { AppRoot } from "./components/AppRoot";
import { beginPageStart } from "./state/startUnlock";
import "./styles/index.css";

// The gate's list is asked for before React renders anything.
const start = beginPageStart(api);

createRoot(document.getElementById("app")!).render(
  <StrictMode>
    <AppRoot start={start} />
  </StrictMode>,
);

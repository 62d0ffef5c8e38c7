import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { AppRoot } from "./components/AppRoot";
import "./styles/index.css";

createRoot(document.getElementById("app")!).render(
  <StrictMode>
    <AppRoot />
  </StrictMode>,
);

import { type UiSettings, readSettings, writeSettings } from "./storage";

let followingSystem = false;

function prefersLight(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia("(prefers-color-scheme: light)").matches;
}

export function applyTheme(theme: UiSettings["theme"]): void {
  const resolved = theme === "system" ? (prefersLight() ? "light" : "dark") : theme;
  document.documentElement.setAttribute("data-theme", resolved);
  if (theme === "system" && !followingSystem && typeof window.matchMedia === "function") {
    followingSystem = true;
    window.matchMedia("(prefers-color-scheme: light)").addEventListener("change", () => {
      if (readSettings().theme === "system") applyTheme("system");
    });
  }
}

export function applySidebarWidth(px: number): void {
  document.documentElement.style.setProperty("--sidebar-w", `${px}px`);
}

/** Start-up: the stored settings over the defaults, written back whole and applied. */
export function applyStoredSettings(): UiSettings {
  const settings = readSettings();
  writeSettings(settings);
  applyTheme(settings.theme);
  applySidebarWidth(settings.sidebar_width);
  return settings;
}

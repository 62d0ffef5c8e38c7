import { useState } from "react";
import { useEscapeCloses } from "../widgets/useEscapeCloses";
import { shownKeys } from "../../state/actions";
import { AUTO_SYNC_INTERVAL, SIDEBAR_WIDTH, intervalFromField, readSettings, writeSettings, type Theme, type UiSettings } from "../../state/storage";
import { applySidebarWidth, applyTheme } from "../../state/theme";

const THEMES: [Theme, string][] = [
  ["system", "🖥 System"],
  ["dark", "🌙 Dark"],
  ["light", "☀ Light"],
];

export function SettingsView({ onClose }: { onClose: () => void }) {
  const [settings, setSettings] = useState<UiSettings>(() => {
    const stored = readSettings();
    applyTheme(stored.theme);
    return stored;
  });

  useEscapeCloses(onClose);

  const change = (field: Partial<UiSettings>) => {
    const next = { ...readSettings(), ...field };
    writeSettings(next);
    applyTheme(next.theme);
    applySidebarWidth(next.sidebar_width);
    setSettings(next);
  };

  return (
    <div className="settings-view">
      <div className="settings-column">
        <div className="dialog-head">
          <h2>Settings</h2>
          <button type="button" title="Close settings (Esc)" onClick={onClose}>
            Close
          </button>
        </div>
        <p className="status">{shownKeys("settings")} to reopen · Esc to close</p>
        <label className="settings-label">Theme</label>
        <div className="settings-themes" role="group" aria-label="Theme">
          {THEMES.map(([theme, label]) => (
            <button
              key={theme}
              type="button"
              className={`toolbar-btn${settings.theme === theme ? " active" : ""}`}
              aria-pressed={settings.theme === theme}
              onClick={() => change({ theme })}
            >
              {label}
            </button>
          ))}
        </div>
        <label className="settings-label" htmlFor="settings-interval">
          Auto sync interval (seconds)
        </label>
        <input
          id="settings-interval"
          className="settings-interval"
          type="number"
          min={AUTO_SYNC_INTERVAL.min}
          value={settings.auto_sync_interval}
          onChange={(event) => change({ auto_sync_interval: intervalFromField(event.target.value) })}
        />
        <p className="status settings-note">
          Default interval offered in the Sync panel. Actual running interval is changed from the Sync panel.
        </p>
        <label className="settings-label" htmlFor="settings-sidebar">
          Sidebar width
        </label>
        <input
          id="settings-sidebar"
          type="range"
          min={SIDEBAR_WIDTH.min}
          max={SIDEBAR_WIDTH.max}
          value={settings.sidebar_width}
          onChange={(event) => change({ sidebar_width: Number(event.target.value) })}
        />
        <p className="status settings-note">{settings.sidebar_width}px (drag the edge of the sidebar for live resize)</p>
      </div>
    </div>
  );
}

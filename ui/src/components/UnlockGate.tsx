import { useEffect, useRef, useState } from "react";
import { api } from "../api";
import { createGate, damagedListText } from "../state/gate";
import type { PageStart } from "../state/startUnlock";
import { useValue } from "../state/valueStore";
import { AnimatedLogo } from "./AnimatedLogo";
import { DeleteVaultDialog } from "./DeleteVaultDialog";

/**
 * Whether the window has the keyboard focus. The gate's decorative motion rests while it has not:
 * without a GPU every frame of it is drawn on the processor, and a locked window can stand for hours.
 */
function useWindowFocused(): boolean {
  const [focused, setFocused] = useState(() => document.hasFocus());
  useEffect(() => {
    const update = () => setFocused(document.hasFocus());
    window.addEventListener("focus", update);
    window.addEventListener("blur", update);
    return () => {
      window.removeEventListener("focus", update);
      window.removeEventListener("blur", update);
    };
  }, []);
  return focused;
}

export function UnlockGate({ onUnlocked, start }: { onUnlocked: (vaultId: string) => void; start: PageStart }) {
  const windowFocused = useWindowFocused();
  // While the start looks for a remembered passphrase the form stays away, so no field takes
  // the focus only to be replaced by the unlocked window a moment later.
  const phase = useValue(start.phase);
  const latestOnUnlocked = useRef(onUnlocked);
  latestOnUnlocked.current = onUnlocked;
  const [gate] = useState(() => createGate(api, start, (vaultId) => latestOnUnlocked.current(vaultId)));
  const { vaults, listed, selected, mode, name, passphrase, phrase, remember, busy, error, deleteTarget, confirmation, damagedList } =
    useValue(gate.state);

  useEffect(() => gate.begin(), [gate]);

  const rememberBox = (
    <label className="ug-remember">
      <input type="checkbox" checked={remember} onChange={(event) => gate.edit({ remember: event.target.checked })} />
      Remember on this device (OS keychain)
    </label>
  );
  const errorLine = error ? (
    <div className="ug-error" role="alert">
      {error}
    </div>
  ) : null;

  return (
    <div className={`unlock-gate${windowFocused ? "" : " ug-resting"}`}>
      <div className="ug-glow ug-glow-a" />
      <div className="ug-glow ug-glow-b" />
      <div className="ug-grid" />
      <div className="ug-column">
        <AnimatedLogo size={52} />
        <div className="ug-wordmark">
          <span className="ug-accent">Q</span>uorvel
        </div>
        <div className="ug-kicker">Encrypted notes, kept on your device</div>
        <div className="ug-badge">
          <span className="ug-badge-dot" />
          Alpha · Local-first
        </div>
        <div className="ug-tagline">
          Notes that stay yours.
          <br />
          <span className="ug-accent">Forever.</span>
        </div>

        <div className="card ug-card">
          <div className="ug-card-wordmark">
            <span className="ug-accent">Q</span>uorvel
          </div>

          {phase !== "done" && (
            <div className="ug-mode ug-starting" role="status">
              {phase === "unlocking" ? "Unlocking…" : "\u00a0"}
            </div>
          )}
          {phase === "done" && damagedList && (
            <div className="ug-notice" role="status">
              {damagedListText(damagedList)}
            </div>
          )}
          {phase === "done" && !listed && errorLine}
          {phase === "done" && listed && mode === "none" && (
            <div className="ug-mode ug-mode-none">
              <p className="ug-hint">Pick a vault to unlock.</p>
              <div className="ug-vaults" role="radiogroup" aria-label="Vaults">
                {vaults.map((vault) => (
                  <div
                    key={vault.id}
                    className={`ug-vault${vault.id === selected ? " selected" : ""}`}
                    onClick={() => gate.edit({ selected: vault.id })}
                  >
                    <input
                      type="radio"
                      name="ug-vault"
                      aria-label={vault.name}
                      checked={vault.id === selected}
                      onChange={() => gate.edit({ selected: vault.id })}
                    />
                    <div className="ug-vault-text">
                      <div className="ug-vault-name">{vault.name}</div>
                      <div className="ug-vault-meta">
                        {vault.kind === "online" ? "🌐 Online vault" : "🗂 Local vault"}
                        {" · "}
                        {"Last opened "}
                        {new Date(vault.last_opened).toLocaleDateString()}
                      </div>
                    </div>
                    <button
                      type="button"
                      className="ug-vault-delete"
                      title="Delete vault"
                      aria-label={`Delete vault ${vault.name}`}
                      onClick={(event) => {
                        event.stopPropagation();
                        gate.askDelete(vault);
                      }}
                    >
                      ×
                    </button>
                  </div>
                ))}
              </div>
              <input
                className="ug-input"
                type="password"
                placeholder="Passphrase"
                autoFocus
                value={passphrase}
                onChange={(event) => gate.edit({ passphrase: event.target.value })}
                onKeyDown={(event) => {
                  if (event.key === "Enter") gate.unlock();
                }}
              />
              {rememberBox}
              <button type="button" className="primary ug-primary" disabled={busy || selected === null} onClick={gate.unlock}>
                {busy ? "Unlocking…" : "Unlock"}
              </button>
              {errorLine}
              <div className="ug-links">
                <button type="button" className="ug-link" onClick={() => gate.switchMode("local")}>
                  + New local vault
                </button>
                <button type="button" className="ug-link" onClick={() => gate.switchMode("online")}>
                  + Use online vault
                </button>
              </div>
            </div>
          )}

          {phase === "done" && listed && mode === "local" && (
            <div className="ug-mode ug-mode-local">
              <h2 className="ug-heading">New local vault</h2>
              <p className="ug-note">Notes stay on this device. Zero-knowledge — forgotten passphrase = data loss.</p>
              <input
                className="ug-input"
                placeholder="Vault name (e.g. Personal, Work)"
                autoFocus
                value={name}
                onChange={(event) => gate.edit({ name: event.target.value })}
              />
              <input
                className="ug-input"
                type="password"
                placeholder="Passphrase (≥ 4 chars)"
                value={passphrase}
                onChange={(event) => gate.edit({ passphrase: event.target.value })}
                onKeyDown={(event) => {
                  if (event.key === "Enter") gate.createLocal();
                }}
              />
              {rememberBox}
              <button type="button" className="primary ug-primary" disabled={busy} onClick={gate.createLocal}>
                {busy ? "Creating…" : "Create vault"}
              </button>
              {errorLine}
              {vaults.length > 0 && (
                <div className="ug-links">
                  <button type="button" className="ug-link" onClick={() => gate.switchMode("none")}>
                    ← Back to vault list
                  </button>
                </div>
              )}
            </div>
          )}

          {phase === "done" && listed && mode === "online" && (
            <div className="ug-mode ug-mode-online">
              <h2 className="ug-heading">Use online vault</h2>
              <p className="ug-note">
                Paste the 12-word phrase from your Quorvel web-app account / Phantom / Solana wallet. Notes sync across
                devices that share the phrase.
              </p>
              <input
                className="ug-input"
                placeholder="Vault name on this device"
                autoFocus
                value={name}
                onChange={(event) => gate.edit({ name: event.target.value })}
              />
              <textarea
                className="ug-input ug-phrase"
                rows={3}
                placeholder="Paste 12-word phrase…"
                value={phrase}
                onChange={(event) => gate.edit({ phrase: event.target.value })}
              />
              <input
                className="ug-input"
                type="password"
                placeholder="Local passphrase (protects this device's copy)"
                value={passphrase}
                onChange={(event) => gate.edit({ passphrase: event.target.value })}
              />
              {rememberBox}
              <button type="button" className="primary ug-primary" disabled={busy} onClick={gate.createOnline}>
                {busy ? "Connecting…" : "Create vault from phrase"}
              </button>
              {errorLine}
              <div className="ug-links">
                {vaults.length > 0 ? (
                  <button type="button" className="ug-link" onClick={() => gate.backTo("none")}>
                    ← Back to vault list
                  </button>
                ) : (
                  <button type="button" className="ug-link" onClick={() => gate.backTo("local")}>
                    ← Use local vault instead
                  </button>
                )}
              </div>
            </div>
          )}

          <p className="ug-note ug-card-foot">
            You can have multiple vaults on this device — mix local-only and online-connected ones. Each is its own
            encrypted SQLCipher file. Passphrases are not shared between vaults.
          </p>
        </div>
        <div className="ug-footer">Your Ideas · Your Proof · Your Market</div>
      </div>

      {deleteTarget && (
        <DeleteVaultDialog
          target={deleteTarget}
          confirmation={confirmation}
          onConfirmationChange={(text) => gate.edit({ confirmation: text })}
          onCancel={gate.cancelDelete}
          onConfirm={gate.confirmDelete}
        />
      )}
    </div>
  );
}

import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../api";
import { errorText } from "../host/request";
import type { VaultEntry } from "../records";
import type { PageStart } from "../state/startUnlock";
import { useValue } from "../state/valueStore";
import { checkCreateLocal, checkCreateOnline, checkUnlock, DELETE_WORD } from "../state/gateChecks";
import { AnimatedLogo } from "./AnimatedLogo";
import { DeleteVaultDialog } from "./DeleteVaultDialog";

type Mode = "none" | "local" | "online";

/** A vault registered by a create attempt that failed at a later step; a retry carries on with it. */
interface PendingVault {
  mode: Exclude<Mode, "none">;
  id: string;
  name: string;
}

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
  // The start's list when it came before this gate rendered: the form is in the first frame.
  const [arrived] = useState(() => start.takeArrivedList());
  const [vaults, setVaults] = useState<VaultEntry[]>(arrived ?? []);
  // Until the first list arrives no mode is shown, so the form does not flash.
  const [listed, setListed] = useState(arrived !== null);
  const [selected, setSelected] = useState<string | null>(arrived?.at(-1)?.id ?? null);
  const [mode, setMode] = useState<Mode>(arrived?.length === 0 ? "local" : "none");
  const [name, setName] = useState("");
  const [passphrase, setPassphrase] = useState("");
  const [phrase, setPhrase] = useState("");
  const [remember, setRemember] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const [deleteTarget, setDeleteTarget] = useState<VaultEntry | null>(null);
  const [confirmation, setConfirmation] = useState("");

  // State updates land after a render; a second Enter or click in between must
  // still see the first request running.
  const busyRef = useRef(false);
  const pending = useRef<PendingVault | null>(null);

  const loadList = useCallback(async (first: boolean) => {
    try {
      const list = await ((first ? start.takeFirstList() : null) ?? api.vaultsList());
      setVaults(list);
      if (list.length === 0) setMode("local");
      else if (first) setSelected(list[list.length - 1]!.id);
    } catch (e) {
      setVaults([]);
      setError(errorText(e));
    } finally {
      setListed(true);
    }
  }, [start]);

  useEffect(() => {
    if (arrived === null) void loadList(true);
  }, [loadList, arrived]);

  async function run(work: () => Promise<void>) {
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    setError("");
    try {
      await work();
    } catch (e) {
      const text = errorText(e);
      // A vault kept for a retry that has since left the registry cannot be reused.
      if (text === "vaults: not found") pending.current = null;
      setError(text);
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  }

  async function rememberIfAsked(vaultId: string) {
    if (remember) await api.saveQuickUnlock(vaultId, passphrase).catch(() => undefined);
  }

  /** The vault of an earlier failed attempt in this mode, renamed when the name changed, or a new one. */
  async function vaultFor(createMode: PendingVault["mode"], trimmed: string): Promise<string> {
    const earlier = pending.current;
    if (earlier && earlier.mode === createMode) {
      if (earlier.name !== trimmed) {
        await api.vaultsRename(earlier.id, trimmed);
        earlier.name = trimmed;
      }
      return earlier.id;
    }
    const entry =
      createMode === "local" ? await api.vaultsCreateLocal(trimmed) : await api.vaultsCreateOnline(trimmed);
    pending.current = { mode: createMode, id: entry.id, name: entry.name };
    void loadList(false);
    return entry.id;
  }

  function unlock() {
    if (busyRef.current) return;
    const problem = checkUnlock(selected, passphrase);
    if (problem) return setError(problem);
    const vaultId = selected!;
    void run(async () => {
      await api.openVault(vaultId, passphrase);
      await rememberIfAsked(vaultId);
      onUnlocked(vaultId);
    });
  }

  function createLocal() {
    if (busyRef.current) return;
    const problem = checkCreateLocal(name, passphrase);
    if (problem) return setError(problem);
    void run(async () => {
      const vaultId = await vaultFor("local", name.trim());
      await api.openVault(vaultId, passphrase);
      await rememberIfAsked(vaultId);
      pending.current = null;
      onUnlocked(vaultId);
    });
  }

  function createOnline() {
    if (busyRef.current) return;
    const problem = checkCreateOnline(name, phrase, passphrase);
    if (problem) return setError(problem);
    void run(async () => {
      const vaultId = await vaultFor("online", name.trim());
      await api.openVault(vaultId, passphrase);
      await api.identitySetFromPhrase(phrase.trim());
      await rememberIfAsked(vaultId);
      pending.current = null;
      onUnlocked(vaultId);
    });
  }

  function cancelDelete() {
    setDeleteTarget(null);
    setConfirmation("");
  }

  function confirmDelete() {
    const target = deleteTarget;
    if (!target || confirmation !== DELETE_WORD || busyRef.current) return;
    busyRef.current = true;
    void (async () => {
      try {
        await api.vaultsDelete(target.id);
        cancelDelete();
        setSelected((id) => (id === target.id ? null : id));
        if (pending.current?.id === target.id) pending.current = null;
        await loadList(false);
      } catch (e) {
        setError(errorText(e));
      } finally {
        busyRef.current = false;
      }
    })();
  }

  function switchMode(next: Mode) {
    setMode(next);
    setError("");
    if (next !== "none") {
      setName("");
      setPassphrase("");
    }
    if (next === "online") setPhrase("");
  }

  const rememberBox = (
    <label className="ug-remember">
      <input type="checkbox" checked={remember} onChange={(event) => setRemember(event.target.checked)} />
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
          {phase === "done" && !listed && errorLine}
          {phase === "done" && listed && mode === "none" && (
            <div className="ug-mode ug-mode-none">
              <p className="ug-hint">Pick a vault to unlock.</p>
              <div className="ug-vaults" role="radiogroup" aria-label="Vaults">
                {vaults.map((vault) => (
                  <div
                    key={vault.id}
                    className={`ug-vault${vault.id === selected ? " selected" : ""}`}
                    onClick={() => setSelected(vault.id)}
                  >
                    <input
                      type="radio"
                      name="ug-vault"
                      aria-label={vault.name}
                      checked={vault.id === selected}
                      onChange={() => setSelected(vault.id)}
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
                        setConfirmation("");
                        setDeleteTarget(vault);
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
                onChange={(event) => setPassphrase(event.target.value)}
                onKeyDown={(event) => {
                  if (event.key === "Enter") unlock();
                }}
              />
              {rememberBox}
              <button type="button" className="primary ug-primary" disabled={busy || selected === null} onClick={unlock}>
                {busy ? "Unlocking…" : "Unlock"}
              </button>
              {errorLine}
              <div className="ug-links">
                <button type="button" className="ug-link" onClick={() => switchMode("local")}>
                  + New local vault
                </button>
                <button type="button" className="ug-link" onClick={() => switchMode("online")}>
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
                onChange={(event) => setName(event.target.value)}
              />
              <input
                className="ug-input"
                type="password"
                placeholder="Passphrase (≥ 4 chars)"
                value={passphrase}
                onChange={(event) => setPassphrase(event.target.value)}
                onKeyDown={(event) => {
                  if (event.key === "Enter") createLocal();
                }}
              />
              {rememberBox}
              <button type="button" className="primary ug-primary" disabled={busy} onClick={createLocal}>
                {busy ? "Creating…" : "Create vault"}
              </button>
              {errorLine}
              {vaults.length > 0 && (
                <div className="ug-links">
                  <button type="button" className="ug-link" onClick={() => switchMode("none")}>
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
                onChange={(event) => setName(event.target.value)}
              />
              <textarea
                className="ug-input ug-phrase"
                rows={3}
                placeholder="Paste 12-word phrase…"
                value={phrase}
                onChange={(event) => setPhrase(event.target.value)}
              />
              <input
                className="ug-input"
                type="password"
                placeholder="Local passphrase (protects this device's copy)"
                value={passphrase}
                onChange={(event) => setPassphrase(event.target.value)}
              />
              {rememberBox}
              <button type="button" className="primary ug-primary" disabled={busy} onClick={createOnline}>
                {busy ? "Connecting…" : "Create vault from phrase"}
              </button>
              {errorLine}
              <div className="ug-links">
                {vaults.length > 0 ? (
                  <button type="button" className="ug-link" onClick={() => (setMode("none"), setError(""))}>
                    ← Back to vault list
                  </button>
                ) : (
                  <button type="button" className="ug-link" onClick={() => (setMode("local"), setError(""))}>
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
          onConfirmationChange={setConfirmation}
          onCancel={cancelDelete}
          onConfirm={confirmDelete}
        />
      )}
    </div>
  );
}

// Setting the vault's identity from a phrase and forgetting it: one flow behind the identity
// dialog and the inspector's identity tab, each with its own texts.
import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../api";
import { host } from "../host/host";
import type { IdentityInfo } from "../records";

export interface IdentityMessage {
  text: string;
  ok: boolean;
}

export interface IdentityFlowTexts {
  /** The question asked before forgetting. */
  forgetQuestion: string;
  /** The message once a phrase was taken. */
  linked(address: string): string;
  /** Whether a failed load or forget is shown: the tab tells a failed forget, the dialog a failed load. */
  showsLoadFailure: boolean;
  showsForgetFailure: boolean;
  /** Whether the last message goes away while a phrase is being taken. */
  clearsMessageOnLink: boolean;
}

export interface IdentityFlow {
  /** Null until the first load. */
  identity: IdentityInfo | null;
  phrase: string;
  setPhrase(phrase: string): void;
  /** A phrase is being taken. */
  working: boolean;
  message: IdentityMessage | null;
  link(): Promise<void>;
  forget(): Promise<void>;
}

export function useIdentityFlow(texts: IdentityFlowTexts): IdentityFlow {
  const [identity, setIdentity] = useState<IdentityInfo | null>(null);
  const [phrase, setPhrase] = useState("");
  const [working, setWorking] = useState(false);
  const [message, setMessage] = useState<IdentityMessage | null>(null);
  const latest = useRef(texts);
  latest.current = texts;

  const reload = useCallback(async () => {
    try {
      setIdentity(await api.identityInfo());
    } catch (error) {
      if (latest.current.showsLoadFailure) setMessage({ text: String(error), ok: false });
    }
  }, []);

  useEffect(() => void reload(), [reload]);

  const link = async () => {
    setWorking(true);
    if (latest.current.clearsMessageOnLink) setMessage(null);
    try {
      const address = await api.identitySetFromPhrase(phrase.trim());
      setMessage({ text: latest.current.linked(address), ok: true });
      setPhrase("");
      await reload();
    } catch (error) {
      setMessage({ text: String(error), ok: false });
    } finally {
      setWorking(false);
    }
  };

  const forget = async () => {
    if (!(await host().confirm(latest.current.forgetQuestion).catch(() => false))) return;
    try {
      await api.identityForget();
      setMessage({ text: "Identity removed.", ok: true });
      await reload();
    } catch (error) {
      if (latest.current.showsForgetFailure) setMessage({ text: String(error), ok: false });
    }
  };

  return { identity, phrase, setPhrase, working, message, link, forget };
}

// For page tests: a host that notes every command and answers it as the test says.
import type { Host } from "./host";

/** `reply` gives a command's answer; an Error is a refusal with its message as the core's text. */
export function recordingHost(reply: (command: string, args?: Record<string, unknown>) => unknown, overrides: Partial<Host> = {}) {
  const calls: [string, Record<string, unknown> | undefined][] = [];
  const host: Host = {
    invoke: async (command, args) => {
      calls.push([command, args]);
      const answer = reply(command, args);
      if (answer instanceof Error) throw answer.message;
      return answer;
    },
    invokeStream: async (command, args) => new Response(JSON.stringify((await host.invoke(command, args)) ?? null)).body!,
    listen: () => () => undefined,
    startDrag: async () => undefined,
    toggleMaximize: async () => undefined,
    openFolderDialog: async () => null,
    saveFileDialog: async () => null,
    confirm: async () => false,
    alert: async () => undefined,
    ...overrides,
  };
  return { host, calls };
}

/**
 * Commands the page sends to the core, and whether any of its requests is still open. The status
 * bar's periodic `sync_status` is nobody's action here and is not counted.
 */
export function watchCommands(page) {
  const sent = [];
  const finished = [];
  const open = new Set();
  let lastActivity = Date.now();
  const command = (request) => /\/ipc\/([a-z_]+)$/.exec(new URL(request.url()).pathname)?.[1];
  const polled = (request) => command(request) === "sync_status";
  const started = (request) => {
    if (polled(request)) return;
    lastActivity = Date.now();
    const name = command(request);
    if (!name) return;
    open.add(request);
    sent.push(name);
  };
  const ended = (request) => {
    if (polled(request)) return;
    lastActivity = Date.now();
    if (open.delete(request)) finished.push(command(request));
  };
  page.on("request", started);
  page.on("requestfinished", ended);
  page.on("requestfailed", ended);
  return {
    sent,
    reset: () => {
      sent.splice(0);
      finished.splice(0);
    },
    /**
     * Resolves once the page has seen every named command answered. The page's own request events
     * are the clock here: the core may be seen to change before they arrive on a loaded machine.
     */
    async answered(names, limitMs = 15_000) {
      const deadline = Date.now() + limitMs;
      while (!names.every((name) => finished.includes(name))) {
        if (Date.now() > deadline) throw new Error(`not answered within ${limitMs} ms: ${names.join(", ")}; sent: ${sent.join(", ")}`);
        await page.waitForTimeout(50);
      }
    },
    /** Resolves once no request has been open or started for `quietMs`. */
    async settled(quietMs = 600, limitMs = 15_000) {
      const deadline = Date.now() + limitMs;
      while (open.size > 0 || Date.now() - lastActivity < quietMs) {
        if (Date.now() > deadline) throw new Error(`requests still open after ${limitMs} ms: ${sent.join(", ")}`);
        await page.waitForTimeout(50);
      }
    },
    stop() {
      page.off("request", started);
      page.off("requestfinished", ended);
      page.off("requestfailed", ended);
    },
  };
}

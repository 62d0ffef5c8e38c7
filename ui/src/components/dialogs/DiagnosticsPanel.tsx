import { EditorContent, useEditor } from "@tiptap/react";
import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../../api";
import { renderPreview } from "../../markdown/preview";
import { richExtensions } from "../../rich/extensions";
import { runDiagnostics, type DiagnosticStep } from "../../state/diagnostics";
import { DialogFrame } from "./DialogFrame";

const wait = (ms: number) => new Promise<void>((done) => setTimeout(done, ms));

export function DiagnosticsPanel({ onClose }: { onClose: () => void }) {
  const [rows, setRows] = useState<DiagnosticStep[]>([]);
  const [running, setRunning] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const live = useRef(true);
  const editor = useEditor({ extensions: richExtensions(), content: "<p>Test content</p>", immediatelyRender: true });
  const editorRef = useRef(editor);
  editorRef.current = editor;

  const inFlight = useRef(false);

  const run = useCallback(async () => {
    // Runs never overlap: each would clean up the other's test note.
    if (inFlight.current) return;
    inFlight.current = true;
    setRows([]);
    setRunning(true);
    try {
      await runDiagnostics(
        {
          api,
          editor: () => editorRef.current ?? null,
          editorBox: () => box.current,
          wait,
          renderMarkdown: (markdown, addresses) => renderPreview(markdown, { attachmentLinks: addresses, titleToId: new Map() }) ?? "",
          loadNoteEditor: () => import("../NoteEditor"),
        },
        (step) => {
          if (live.current) setRows((before) => [...before, step]);
        },
      );
    } finally {
      inFlight.current = false;
      if (live.current) setRunning(false);
    }
  }, []);

  useEffect(() => {
    live.current = true;
    void run();
    return () => {
      live.current = false;
    };
  }, [run]);

  const passed = rows.filter((row) => row.pass).length;
  const failed = rows.length - passed;

  return (
    <DialogFrame panelClass="diag-panel" overlayClass="diag-overlay" label="Diagnostics" onClose={onClose}>
      <div className="dialog-head">
        <h3>Diagnostics</h3>
        <div className="dialog-head-actions">
          <span className="diag-pass">{passed} pass</span>
          {failed > 0 && <span className="diag-fail">{failed} fail</span>}
          {running && <span className="status">running…</span>}
          <button type="button" disabled={running} onClick={() => void run()}>
            Re-run
          </button>
          <button type="button" onClick={onClose}>
            Close
          </button>
        </div>
      </div>
      <div className="diag-list">
        {rows.map((row, index) => (
          <div key={index} className="diag-row">
            <b className={row.pass ? "diag-pass" : "diag-fail"}>{row.pass ? "PASS" : "FAIL"}</b>
            <span className="diag-name">{row.name}</span>
            <span className="diag-detail">{row.detail}</span>
          </div>
        ))}
      </div>
      <div className="diag-editor-box" ref={box} aria-hidden="true">
        <EditorContent editor={editor} />
      </div>
    </DialogFrame>
  );
}

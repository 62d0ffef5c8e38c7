import { NOTE_TEMPLATES, type NoteTemplate } from "../../state/templates";
import { DialogFrame } from "./DialogFrame";

interface Props {
  onClose: () => void;
  onPick: (template: NoteTemplate) => void;
}

export function TemplatePicker({ onClose, onPick }: Props) {
  return (
    <DialogFrame panelClass="template-panel" overlayClass="template-overlay" label="Pick a template" onClose={onClose}>
      <div className="dialog-head">
        <h3>Pick a template</h3>
        <button type="button" onClick={onClose}>
          Close
        </button>
      </div>
      <p className="status dialog-lead">Esc to dismiss · Templates are local presets, edit `TemplatePicker` to customize.</p>
      <div className="template-list">
        {NOTE_TEMPLATES.map((template) => (
          <button
            key={template.id}
            type="button"
            className="tmpl-row"
            onClick={() => {
              onPick(template);
              onClose();
            }}
          >
            <span className="tmpl-name">{template.name}</span>
            <span className="status tmpl-hint">{template.hint}</span>
          </button>
        ))}
      </div>
    </DialogFrame>
  );
}

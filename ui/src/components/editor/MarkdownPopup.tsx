export interface PopupRow {
  key: string;
  label: string;
  hint: string;
}

export interface PopupView {
  title: string;
  rows: PopupRow[];
  selected: number;
  /** Shown when no row matches. */
  empty: string;
}

/** The one popup of the "/" menu and the wikilink completion; rows follow the keyboard only. */
export function MarkdownPopup({ view }: { view: PopupView }) {
  const active = Math.min(view.selected, view.rows.length - 1);
  return (
    <div className="md-popup" role="listbox" aria-label={view.title}>
      <div className="md-popup-title">{view.title}</div>
      {view.rows.length === 0 ? (
        <div className="md-popup-empty">{view.empty}</div>
      ) : (
        view.rows.map((row, index) => (
          <div key={row.key} className={`md-popup-row${index === active ? " active" : ""}`} role="option" aria-selected={index === active}>
            <span className="md-popup-label">{row.label}</span>
            <span className="md-popup-hint">{row.hint}</span>
          </div>
        ))
      )}
    </div>
  );
}

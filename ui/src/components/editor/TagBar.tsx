import { useState, type KeyboardEvent } from "react";

export function cleanTag(input: string): string {
  return input.trim().replace(/,/g, "");
}

interface Props {
  tags: readonly string[];
  /** The tags as they are at the moment of the change, not as last rendered. */
  currentTags: () => readonly string[];
  onChange: (tags: string[]) => void;
}

/** The note's tags as chips, and a field that adds one on Enter, comma or leaving it. */
export function TagBar({ tags, currentTags, onChange }: Props) {
  const [input, setInput] = useState("");

  const addTag = () => {
    const tag = cleanTag(input);
    setInput("");
    if (tag === "" || currentTags().includes(tag)) return;
    onChange([...currentTags(), tag]);
  };
  const onKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter" || event.key === ",") {
      event.preventDefault();
      addTag();
    } else if (event.key === "Backspace" && input === "" && currentTags().length > 0) {
      onChange(currentTags().slice(0, -1));
    }
  };

  return (
    <div className="tag-bar">
      {tags.map((tag) => (
        <span key={tag} className="tag-chip">
          #{tag}
          <button
            type="button"
            className="tag-remove"
            aria-label={`Remove ${tag}`}
            onClick={() => onChange(currentTags().filter((t) => t !== tag))}
          >
            ×
          </button>
        </span>
      ))}
      <input
        className="tag-input"
        placeholder="add tag…"
        value={input}
        onChange={(event) => setInput(event.target.value)}
        onKeyDown={onKey}
        onBlur={addTag}
      />
    </div>
  );
}

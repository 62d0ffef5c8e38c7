import { memo, useMemo, type MouseEvent } from "react";
import { openAttachment } from "../markdown/attachments";
import { EMPTY_PREVIEW, renderPreview } from "../markdown/preview";

interface Props {
  body: string;
  attachmentLinks: ReadonlyMap<string, string>;
  titleToId: ReadonlyMap<string, string>;
  onOpenNote: (id: string) => void;
}

export const MarkdownPreview = memo(function MarkdownPreview({ body, attachmentLinks, titleToId, onOpenNote }: Props) {
  const html = useMemo(() => renderPreview(body, { attachmentLinks, titleToId }), [body, attachmentLinks, titleToId]);

  const onClick = (event: MouseEvent<HTMLDivElement>) => {
    const link = (event.target as Element).closest("a");
    if (!link) return;
    if (link.classList.contains("wikilink")) {
      event.preventDefault();
      const id = titleToId.get(link.getAttribute("data-title") ?? "");
      if (id) onOpenNote(id);
    } else if (link.classList.contains("attachment-link")) {
      event.preventDefault();
      void openAttachment(link.getAttribute("data-attachment-id") ?? "");
    } else if ((link.getAttribute("href") ?? "") === "") {
      event.preventDefault();
    }
  };

  if (html === null) return <div className="md-preview md-preview-empty">{EMPTY_PREVIEW}</div>;
  // The HTML has been through the sanitiser in renderPreview.
  return <div className="md-preview" onClick={onClick} dangerouslySetInnerHTML={{ __html: html }} />;
});

// What the page asks of the application, whichever transport carries it.

export type EventHandler = (payload: unknown) => void;

export interface FolderDialogOptions {
  title?: string;
}

export interface SaveDialogOptions {
  title?: string;
  defaultName?: string;
  /** One file type the dialog offers, such as "Markdown" with "md". */
  filterName?: string;
  filterExtension?: string;
}

export interface ConfirmAnswers {
  accept: string;
  decline: string;
}

export interface Host {
  /**
   * Runs a registry command; rejects with the core's error text as a plain string. When the
   * reply is a long list, `firstElements` may hear its first elements while the rest arrives.
   */
  invoke(command: string, args?: Record<string, unknown>, firstElements?: (elements: unknown[]) => void): Promise<unknown>;
  /**
   * As `invoke`, but resolves with the reply's JSON text unparsed, as a stream of UTF-8 pieces: a
   * worker reads it, so a large reply is never held whole, decoded or parsed on the page's thread.
   */
  invokeStream(command: string, args?: Record<string, unknown>): Promise<ReadableStream<Uint8Array>>;
  listen(event: string, handler: EventHandler): () => void;
  startDrag(): Promise<void>;
  toggleMaximize(): Promise<void>;
  openFolderDialog(options: FolderDialogOptions): Promise<unknown>;
  saveFileDialog(options: SaveDialogOptions): Promise<unknown>;
  /**
   * The system's own question box; true when the user accepted. Its two buttons read OK and
   * Cancel unless `answers` names them; declining is the default, as closing the box is.
   */
  confirm(message: string, answers?: ConfirmAnswers): Promise<boolean>;
  /** The system's own message box; resolves once it is dismissed. */
  alert(message: string): Promise<void>;
  /** Inside the desktop window only: the local files of the last drop on the window, read by the shell. */
  readDroppedFiles?(): Promise<unknown>;
  /** Inside the desktop window only: the image on the desktop's clipboard, if any. */
  readClipboardImage?(): Promise<unknown>;
}

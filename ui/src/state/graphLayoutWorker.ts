// The graph view's worker: reads the core's reply and lays the graph out off the page's thread.
import { serveGraphLayout, type LayoutPort } from "./graphLayoutService";

serveGraphLayout(self as unknown as LayoutPort);

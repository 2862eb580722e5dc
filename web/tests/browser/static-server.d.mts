export interface StaticServer {
  /** Base address ending in "/". */
  url: string;
  close(): Promise<void>;
}

export interface PostRoute {
  path: string;
  answer(body: Buffer): string | Promise<string>;
}

export interface StaticOptions {
  /** Sent as the Content-Security-Policy header of every answer. */
  csp?: string;
  /** Extra headers of every answer. */
  headers?: Record<string, string>;
  /** Answers a POST to `path` with the JSON text `answer` gives for its body. */
  post?: PostRoute | PostRoute[];
}

export function serveStatic(dir: string, options?: StaticOptions): Promise<StaticServer>;

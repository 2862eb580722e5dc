// Pure helpers of the Markdown view: file references in text, link targets, workspace
// paths, line numbers, maths delimiters and code-block languages' names.

/** File extensions that make a word a file reference (lower case only). */
export const KNOWN_EXTS: readonly string[] = [
  'ts', 'tsx', 'mts', 'cts', 'js', 'jsx', 'mjs', 'cjs', 'py', 'pyi', 'rs', 'go', 'json', 'jsonc',
  'md', 'mdx', 'css', 'scss', 'less', 'html', 'htm', 'xml', 'svg', 'yaml', 'yml', 'toml', 'sh',
  'bash', 'zsh', 'fish', 'sql', 'rb', 'java', 'kt', 'swift', 'c', 'cpp', 'cc', 'cxx', 'h', 'hpp',
  'hxx', 'cs', 'php', 'lua', 'dart', 'ex', 'exs', 'erl', 'hs', 'clj', 'cljs', 'zig', 'vue',
  'svelte', 'graphql', 'gql', 'proto',
];

const SEG = '[A-Za-z0-9_.()+~%#=@-]+';
const SEP = '[/\\\\]';
// Longest first, so that "tsx" is tried before "ts".
const EXT = `(?:${[...KNOWN_EXTS].sort((a, b) => b.length - a.length).join('|')})`;
const NAME = `${SEG}\\.${EXT}`;
const REF =
  `(?:[A-Za-z]:${SEP}(?:${SEG}${SEP})*${NAME}` +
  `|/(?:${SEG}${SEP})*${NAME}` +
  `|(?:\\.\\.?${SEP})?(?:${SEG}${SEP})+${NAME}` +
  `|${NAME})`;
const LINE = '(?::(\\d+(?::\\d+)?(?:-\\d+)?))?';

/** A file reference in running text: group 1 the path, group 2 the line text. */
export const FILE_PATH_RE = new RegExp(
  `(?<=^|[\\s\`'"(\\[])(${REF})${LINE}(?=[\\s.,;!?\\])"'\`]|$)`,
  'g',
);

/** A whole text that is exactly one file reference: group 1 the path, group 2 the line text. */
export const EXACT_FILE_REF_RE = new RegExp(`^(${REF})${LINE}$`);

export interface FileRef {
  path: string;
  /** The line suffix without its leading ":", as in "12:5-20". */
  line?: string;
}

/** The reference when the whole (untrimmed) text is one, else null. */
export function matchExactFileRef(text: string): FileRef | null {
  const m = EXACT_FILE_REF_RE.exec(text);
  if (!m) return null;
  return m[2] === undefined ? { path: m[1] } : { path: m[1], line: m[2] };
}

export type TextPart = string | FileRef;

/**
 * Splits running text at its file references, left to right. A text without references
 * comes back as the single original string.
 */
export function splitFilePaths(text: string): TextPart[] {
  const re = FILE_PATH_RE;
  re.lastIndex = 0;
  const parts: TextPart[] = [];
  let last = 0;
  let m: RegExpExecArray | null;
  while ((m = re.exec(text)) !== null) {
    let start = m.index;
    let path = m[1];
    // An opening parenthesis right before a path belongs to the sentence, unless the
    // path itself closes it.
    if (path.startsWith('(') && !path.includes(')') && EXACT_FILE_REF_RE.test(path.slice(1))) {
      start += 1;
      path = path.slice(1);
    }
    if (start > last) parts.push(text.slice(last, start));
    parts.push(m[2] === undefined ? { path } : { path, line: m[2] });
    last = m.index + m[0].length;
  }
  re.lastIndex = 0;
  if (parts.length === 0) return [text];
  if (last < text.length) parts.push(text.slice(last));
  return parts;
}

/** The text a file pill shows and copies. */
export function fileRefText(ref: FileRef): string {
  return ref.line === undefined ? ref.path : `${ref.path}:${ref.line}`;
}

/** The first line number of a line text such as "12:5-20"; undefined when there is none. */
export function firstLine(line: string | undefined): number | undefined {
  if (line === undefined) return undefined;
  const head = line.split(/[:-]/, 1)[0];
  return /^\d+$/.test(head) ? Number.parseInt(head, 10) : undefined;
}

const ABSOLUTE_RE = /^(?:[A-Za-z]:[/\\]|\/)/;

/** A path made absolute against the workspace folder, in the folder's separator style. */
export function resolveAgainstWorkspace(path: string, dir: string | undefined): string {
  if (!dir) return path;
  const backslash = dir.includes('\\');
  if (ABSOLUTE_RE.test(path)) return backslash ? path.replace(/\//g, '\\') : path;
  const sep = backslash ? '\\' : '/';
  const folder = /[/\\]$/.test(dir) ? dir.slice(0, -1) : dir;
  let rel = path;
  if (rel.startsWith('./') || rel.startsWith('.\\')) rel = rel.slice(2);
  rel = rel.replace(/^[/\\]+/, '');
  return `${folder}${sep}${rel.replace(/\//g, sep)}`;
}

/** decodeURIComponent that leaves malformed escapes as written. */
export function safeDecode(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

/** A file link's path and line text ("#L12" counts as line 12), or null for other targets. */
export function parseFileHref(href: string): FileRef | null {
  let rest = href;
  if (/^file:\/\//i.test(rest)) {
    rest = safeDecode(rest.slice(7));
    if (/^\/[A-Za-z]:[/\\]/.test(rest)) rest = rest.slice(1);
  }
  rest = safeDecode(rest);
  const hashAt = rest.indexOf('#');
  let hashLine: string | undefined;
  if (hashAt >= 0) {
    hashLine = /^#[Ll]?(\d+)/.exec(rest.slice(hashAt))?.[1];
    rest = rest.slice(0, hashAt);
  }
  const queryAt = rest.indexOf('?');
  if (queryAt >= 0) rest = rest.slice(0, queryAt);
  const ref = matchExactFileRef(rest.trim());
  if (!ref) return null;
  if (ref.line === undefined && hashLine !== undefined) return { path: ref.path, line: hashLine };
  return ref;
}

const DRIVE_RE = /^[A-Za-z]:[/\\]/;

/** A link target's scheme in lower case; null for drive paths and targets without one. */
export function linkScheme(href: string): string | null {
  if (DRIVE_RE.test(href)) return null;
  const m = /^([A-Za-z][A-Za-z0-9_+.-]*):/.exec(href);
  return m ? m[1].toLowerCase() : null;
}

/** True for targets that open in the system browser rather than as a local file. */
export function isExternalHref(href: string): boolean {
  const scheme = linkScheme(href);
  return scheme !== null && scheme !== 'file';
}

const SAFE_SCHEMES = new Set(['http', 'https', 'irc', 'ircs', 'mailto', 'xmpp']);

function isRelativeUrl(url: string): boolean {
  const colon = url.indexOf(':');
  if (colon < 0) return true;
  const firstOf = (c: string): number => {
    const i = url.indexOf(c);
    return i < 0 ? Infinity : i;
  };
  return colon > Math.min(firstOf('/'), firstOf('?'), firstOf('#'));
}

/**
 * The address filter of rendered Markdown: link targets may also be file addresses and
 * drive paths; anything else unsafe becomes the empty text.
 */
export function filterUrl(url: string, key: string): string {
  if (isRelativeUrl(url)) return url;
  const scheme = url.slice(0, url.indexOf(':')).toLowerCase();
  if (SAFE_SCHEMES.has(scheme)) return url;
  if (key === 'href' && (scheme === 'file' || /^[A-Za-z]:[/\\]/.test(url))) return url;
  // The Markdown parser writes a drive path's backslashes as "%5C"; give them back.
  if (key === 'href' && /^[A-Za-z]:%5C/i.test(url)) return url.replace(/%5C/gi, '\\');
  return '';
}

/** The first `close` delimiter from `from` on, reading a doubled backslash as one character. */
function findClose(text: string, from: number, close: string): number {
  let k = from;
  while ((k = text.indexOf('\\', k)) >= 0) {
    if (text[k + 1] === close) return k;
    k += 2;
  }
  return -1;
}

const WORD_CHAR = /[\p{L}\p{N}_]/u;

/**
 * Turns LaTeX's \( \) and \[ \] pairs in running text into dollar delimiters. An opening
 * delimiter needs its closing one and may not follow a letter or digit (`arr\[0\]` is an
 * escape); a doubled backslash is a character of its own (so "\\[4pt]" stays).
 */
export function normalizeMathDelimiters(text: string): string {
  let out = '';
  let at = 0;
  let i = 0;
  while ((i = text.indexOf('\\', i)) >= 0) {
    const c = text[i + 1];
    if ((c === '(' || c === '[') && !(i > 0 && WORD_CHAR.test(text[i - 1]))) {
      const j = findClose(text, i + 2, c === '(' ? ')' : ']');
      if (j >= 0) {
        const d = c === '(' ? '$' : '$$';
        out += `${text.slice(at, i)}${d}${text.slice(i + 2, j)}${d}`;
        at = j + 2;
        i = j + 2;
        continue;
      }
    }
    i += 2;
  }
  return at === 0 ? text : out + text.slice(at);
}

/** A code block's language from its code element's class names; "text" when it has none. */
export function codeLanguage(className: string | readonly string[] | undefined): string {
  const cls = Array.isArray(className) ? className.join(' ') : (className ?? '');
  const m = /(?:^|\s)language-([A-Za-z0-9_-]+)/.exec(cls as string);
  return m ? m[1] : 'text';
}

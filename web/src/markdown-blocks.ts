// The drawing half of the block renderer: the parsed blocks of a reply (see
// markdown-parse.ts, run in the Markdown worker) turned into element trees, footnotes
// numbered over the whole reply; and the guard that keeps the parser's input sane.
import type {
  Definition,
  FootnoteDefinition,
  FootnoteReference,
  Nodes as MdNodes,
  Parent as MdParent,
  Root as MdRoot,
  RootContent,
} from 'mdast';
import type { Element, ElementContent, Root as HastRoot } from 'hast';
import { defaultHandlers, toHast, type Handler, type State } from 'mdast-util-to-hast';
import { urlAttributes } from 'html-url-attributes';
import { filterUrl } from './markdown-links';

/** "&", "<" and ">" as character references. */
export function escapeHtmlText(text: string): string {
  return text.replace(/[&<>]/g, (c) => (c === '&' ? '&amp;' : c === '<' ? '&lt;' : '&gt;'));
}

/** Containers deeper than this show their source as text. */
export const MAX_NESTING = 40;

// Shapes the parser needs quadratic time for, cut down before it sees them: a run of one
// emphasis or bracket character longer than any real use shows as its characters, and
// container markers past MAX_NESTING on one line start plain text.
const LONG_RUN_RE = /([*_~[\]])\1{255,}/g;
const MARKER = '[ \\t]*(?:>|[-+*](?=[ \\t]|$)|\\d{1,9}[.)](?=[ \\t]|$))';
const DEEP_RE = new RegExp(`^(?:${MARKER}){${MAX_NESTING + 1}}`, 'gm');
const ONE_MARKER_RE = new RegExp(MARKER, 'y');

function cutDeepPrefix(prefix: string): string {
  ONE_MARKER_RE.lastIndex = 0;
  for (let i = 0; i < MAX_NESTING; i++) ONE_MARKER_RE.exec(prefix);
  let at = ONE_MARKER_RE.lastIndex;
  while (prefix[at] === ' ' || prefix[at] === '\t') at++;
  // Escape the marker's punctuation: before ">", "-", "+", "*"; before "." or ")" of a number.
  if (/\d/.test(prefix[at])) while (/\d/.test(prefix[at])) at++;
  return `${prefix.slice(0, at)}\\${prefix.slice(at)}`;
}

const escapeRun = (run: string): string =>
  run[0] === '[' || run[0] === ']' ? run.replace(/./g, (c) => `&#${c.charCodeAt(0)};`) : run.replace(/./g, '\\$&');

/**
 * The text with shapes that would hold the parser for seconds written as plain characters.
 * `midLine`: the text continues a line, so its start is no line start.
 */
export function guardSource(text: string, midLine = false): string {
  return text
    .replace(LONG_RUN_RE, escapeRun)
    .replace(DEEP_RE, (prefix: string, offset: number) => (midLine && offset === 0 ? prefix : cutDeepPrefix(prefix)));
}

/** Where a guarded text may be cut and the rest guarded alone: after a space or line feed past any line start's markers. */
function guardCut(text: string): number {
  const nl = text.lastIndexOf('\n');
  const space = text.lastIndexOf(' ');
  if (space > nl + 4096) return space + 1;
  return nl + 1;
}

/** guardSource for a text that grows: the part up to the last safe cut is guarded once. */
export class SourceGuard {
  private input = '';
  private output = '';
  private cut = 0;
  private cutOut = 0;

  update(text: string): string {
    if (text === this.input) return this.output;
    if (!(this.cut > 0 && text.startsWith(this.input.slice(0, this.cut)))) {
      this.cut = 0;
      this.cutOut = 0;
    }
    const head = this.output.slice(0, this.cutOut);
    const rest = text.slice(this.cut);
    const midLine = this.cut > 0 && text[this.cut - 1] !== '\n';
    const guardedRest = guardSource(rest, midLine);
    this.input = text;
    // The part before the cut is always as written, so an unchanged rest is the text itself
    // (no copy of a long reply on every change).
    this.output = guardedRest === rest ? text : head + guardedRest;
    const next = guardCut(rest);
    if (next > 0 && guardedRest === rest) {
      // Cut only where the guarded rest still lines up with its input.
      this.cut += next;
      this.cutOut = head.length + next;
    }
    return this.output;
  }
}

/**
 * Where the guarded text's offset `at` lies in the text it was guarded from. The guard's
 * changes never cross or touch a line feed, so lines match one to one; undefined when the
 * line of `at` was changed before `at`.
 */
export function unguardedOffset(original: string, guarded: string, at: number): number | undefined {
  const lineStart = guarded.lastIndexOf('\n', at - 1) + 1;
  let from = 0;
  for (let g = guarded.indexOf('\n'); g >= 0 && g < lineStart; g = guarded.indexOf('\n', g + 1)) {
    const nl = original.indexOf('\n', from);
    if (nl < 0) return undefined;
    from = nl + 1;
  }
  const head = guarded.slice(lineStart, at);
  return original.startsWith(head, from) ? from + head.length : undefined;
}

/** The text from the guarded text's offset `at` on, as it was written where that can be told. */
export function asWritten(original: string, guarded: string, at: number): string {
  if (original === guarded) return guarded.slice(at);
  const from = unguardedOffset(original, guarded, at);
  return from === undefined ? guarded.slice(at) : original.slice(from);
}

export function offsetOf(node: { position?: { start: { offset?: number } } }): number {
  return node.position?.start.offset ?? 0;
}

export function endOf(node: { position?: { end: { offset?: number } } }): number {
  return node.position?.end.offset ?? 0;
}

/** A block longer than this, and the text after it, shows as its source: parsing it would hold the page. */
export const MAX_BLOCK = 48_000;


export function visitAll(nodes: readonly MdNodes[], fn: (node: MdNodes, parent: MdNodes | null) => boolean | void): void {
  const stack: [MdNodes, MdNodes | null][] = [];
  for (let i = nodes.length - 1; i >= 0; i--) stack.push([nodes[i], null]);
  while (stack.length > 0) {
    const [node, parent] = stack.pop()!;
    if (fn(node, parent) === false) continue;
    const kids = (node as MdParent).children as MdNodes[] | undefined;
    if (kids) for (let i = kids.length - 1; i >= 0; i--) stack.push([kids[i], node]);
  }
}
export interface ParsedBlock {
  nodes: RootContent[];
  /** Footnote references outside footnote definitions, in order. */
  refs: FootnoteReference[];
  links: Definition[];
  notes: FootnoteDefinition[];
  /** Identifiers of the link and image references outside footnote definitions. */
  linkIds: string[];
  math: boolean;
  /** The block's text and the labels it was parsed with: two blocks alike in both are parsed alike. */
  source?: string;
  labels?: string;
}

/** Whether `a` and `b` were parsed from the same text with the same labels, so draw the same. */
export function parsedAlike(a: ParsedBlock, b: ParsedBlock): boolean {
  return a.source !== undefined && a.source === b.source && a.labels === b.labels;
}

/** A reply's parse: its blocks, and where the text shown as its source begins, if anywhere. */
export interface ReplyParse {
  blocks: ParsedBlock[];
  sourceFrom?: number;
}

/** A footnote reference's number and its count among the references to the same note. */
export interface NoteNumber {
  counter: number;
  reuse: number;
}

/** Numbers every footnote reference as one pass over the whole reply would. */
export function numberNotes(blocks: readonly ParsedBlock[]): { numbers: Map<FootnoteReference, NoteNumber>; order: string[] } {
  const numbers = new Map<FootnoteReference, NoteNumber>();
  const order: string[] = [];
  const counts = new Map<string, number>();
  for (const block of blocks) {
    for (const ref of block.refs) {
      const id = String(ref.identifier).toUpperCase();
      let at = order.indexOf(id);
      if (at < 0) {
        order.push(id);
        at = order.length - 1;
      }
      const reuse = (counts.get(id) ?? 0) + 1;
      counts.set(id, reuse);
      numbers.set(ref, { counter: at + 1, reuse });
    }
  }
  return { numbers, order };
}

// ---- element trees -------------------------------------------------------------------------

export type MathTypesetter = (tree: HastRoot) => void;

export interface HastOptions {
  clobberPrefix: string;
  /** Typesets maths in place; without one maths stays as its source. */
  math?: MathTypesetter;
}

const NOTE_LABEL = 'footnote-label';

/** Raw HTML becomes its text; address attributes pass the filter; the notes' label id gets the prefix. */
function postProcess(tree: HastRoot, prefix: string): void {
  const walk = (parent: HastRoot | Element): void => {
    const kids = parent.children;
    for (let i = 0; i < kids.length; i++) {
      const node = kids[i] as ElementContent | { type: 'raw'; value: string };
      if (node.type === 'raw') {
        kids[i] = { type: 'text', value: node.value };
      } else if (node.type === 'element') {
        const props = node.properties;
        if (props.id === NOTE_LABEL) props.id = prefix + NOTE_LABEL;
        if (Array.isArray(props.ariaDescribedBy)) {
          props.ariaDescribedBy = props.ariaDescribedBy.map((v) => (v === NOTE_LABEL ? prefix + NOTE_LABEL : v));
        }
        for (const key of Object.keys(urlAttributes)) {
          if (!Object.hasOwn(node.properties, key)) continue;
          const test = urlAttributes[key];
          if (test === null || test.includes(node.tagName)) {
            node.properties[key] = filterUrl(String(node.properties[key] ?? ''), key);
          }
        }
        walk(node);
      }
    }
  };
  walk(tree);
}

function numberedRefHandler(numbers: ReadonlyMap<FootnoteReference, NoteNumber>): Handler {
  return (state: State, node: FootnoteReference) => {
    const n = numbers.get(node);
    if (n) {
      const id = String(node.identifier).toUpperCase();
      const order: string[] = new Array<string>(n.reuse > 1 ? n.counter : n.counter - 1).fill('');
      if (n.reuse > 1) order[n.counter - 1] = id;
      state.footnoteOrder = order;
      state.footnoteCounts = n.reuse > 1 ? new Map([[id, n.reuse - 1]]) : new Map();
    }
    return defaultHandlers.footnoteReference(state, node);
  };
}

function finishHast(tree: HastRoot, options: HastOptions): HastRoot {
  if (options.math) options.math(tree);
  postProcess(tree, options.clobberPrefix);
  return tree;
}

/** The element tree of one block, footnote references numbered for the whole reply. */
export function blockHast(
  block: ParsedBlock,
  links: readonly Definition[],
  numbers: ReadonlyMap<FootnoteReference, NoteNumber>,
  options: HastOptions,
): HastRoot {
  const root: MdRoot = { type: 'root', children: [...block.nodes, ...links] };
  const tree = toHast(root, {
    allowDangerousHtml: true,
    clobberPrefix: options.clobberPrefix,
    handlers: { footnoteReference: numberedRefHandler(numbers) },
  }) as HastRoot;
  // Notes are drawn once for the reply, below its last block.
  tree.children = tree.children.filter(
    (c) => !(c.type === 'element' && c.tagName === 'section' && c.properties.dataFootnotes !== undefined),
  );
  while (tree.children.length > 0) {
    const last = tree.children[tree.children.length - 1];
    if (last.type === 'text' && last.value === '\n') tree.children.pop();
    else break;
  }
  return finishHast(tree, options);
}

/** The first definition of each identifier over the parsed blocks, in order. */
export function firstDefinitions<T extends Definition | FootnoteDefinition>(lists: readonly (readonly T[])[]): Map<string, T> {
  const byId = new Map<string, T>();
  for (const list of lists) for (const d of list) if (!byId.has(d.identifier)) byId.set(d.identifier, d);
  return byId;
}

/** The footnotes section of the reply, or null when no note is referenced. */
export function notesHast(blocks: readonly ParsedBlock[], options: HastOptions): HastRoot | null {
  const refs = blocks.flatMap((b) => b.refs);
  if (refs.length === 0) return null;
  const notes = firstDefinitions(blocks.map((b) => b.notes));
  if (notes.size === 0) return null;
  const root: MdRoot = {
    type: 'root',
    children: [
      { type: 'paragraph', children: refs.map((r) => ({ ...r })) },
      ...notes.values(),
      ...firstDefinitions(blocks.map((b) => b.links)).values(),
    ],
  };
  const tree = toHast(root, { allowDangerousHtml: true, clobberPrefix: options.clobberPrefix }) as HastRoot;
  const section = tree.children[tree.children.length - 1];
  if (!(section && section.type === 'element' && section.tagName === 'section')) return null;
  return finishHast({ type: 'root', children: [section] }, options);
}

// A reply split into its top-level blocks by the Markdown parser itself. Each block is
// parsed and turned into an element tree once; while a reply grows only its open last block
// is parsed again. What crosses blocks (link definitions, footnotes and their numbers) is
// gathered over the whole reply, so the result matches a parse of the whole text.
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
import { unified } from 'unified';
import remarkParse from 'remark-parse';
import remarkGfm from 'remark-gfm';
import remarkMath from 'remark-math';
import { newlineToBreak } from 'mdast-util-newline-to-break';
import { defaultHandlers, toHast, type Handler, type State } from 'mdast-util-to-hast';
import { normalizeIdentifier } from 'micromark-util-normalize-identifier';
import { urlAttributes } from 'html-url-attributes';
import { filterUrl, normalizeMathDelimiters } from './markdown-links';

const parser = unified().use(remarkParse).use(remarkGfm).use(remarkMath);

function parse(text: string): MdRoot {
  return parser.parse(text);
}

/** The text with the raw HTML the parser finds in it written as escaped characters; the rest as is. */
export function escapeRawHtml(text: string): string {
  const ranges: [number, number][] = [];
  visitAll(parse(text).children, (node) => {
    if (node.type === 'html') ranges.push([offsetOf(node), endOf(node)]);
  });
  let out = '';
  let at = 0;
  for (const [from, to] of ranges) {
    out += text.slice(at, from) + escapeHtmlText(text.slice(from, to));
    at = to;
  }
  return out + text.slice(at);
}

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
    this.output = head + guardedRest;
    const next = guardCut(rest);
    if (next > 0 && guardedRest === rest) {
      // Cut only where the guarded rest still lines up with its input.
      this.cut += next;
      this.cutOut = head.length + next;
    }
    return this.output;
  }
}

/** A block of the reply: whole source lines, from the line of its first node on. */
export interface SplitBlock {
  /** Offset of the block in the reply. */
  readonly start: number;
  readonly source: string;
  /** The nodes the splitting parse found, offsets shifted by `shift` from `source`. */
  readonly nodes: readonly RootContent[];
  readonly shift: number;
}

function offsetOf(node: { position?: { start: { offset?: number } } }): number {
  return node.position?.start.offset ?? 0;
}

function endOf(node: { position?: { end: { offset?: number } } }): number {
  return node.position?.end.offset ?? 0;
}

/** Splits `text` (a part of the reply at `base`) at the lines where its top-level nodes start. */
function splitText(text: string, base: number): SplitBlock[] {
  const children = parse(text).children;
  const blocks: SplitBlock[] = [];
  let group: RootContent[] = [];
  let groupStart = 0;
  const close = (end: number): void => {
    blocks.push({ start: base + groupStart, source: text.slice(groupStart, end), nodes: group, shift: groupStart });
  };
  for (const node of children) {
    const line = blocks.length === 0 && group.length === 0 ? 0 : text.lastIndexOf('\n', offsetOf(node) - 1) + 1;
    if (group.length > 0 && line > groupStart) {
      close(line);
      group = [];
      groupStart = line;
    }
    group.push(node);
  }
  if (group.length > 0) close(text.length);
  return blocks;
}

/** A block longer than this, and the text after it, shows as its source: parsing it would hold the page. */
export const MAX_BLOCK = 48_000;

export interface Split {
  blocks: readonly SplitBlock[];
  /** Where the text shown as its source begins, when a block was too long to parse. */
  sourceFrom?: number;
}

/**
 * The blocks of a text that grows: when the new text extends the last one, the closed
 * blocks are kept (same objects) and only the text from the last block on is parsed.
 */
export class BlockSplitter {
  private text = '';
  private split: Split = { blocks: [] };

  update(text: string): Split {
    if (text === this.text) return this.split;
    const { blocks, sourceFrom } = this.split;
    const grows = text.startsWith(this.text);
    this.text = text;
    if (grows && sourceFrom !== undefined) return this.split;
    const keep = grows && blocks.length > 0 ? blocks.length - 1 : 0;
    const from = keep > 0 || (grows && blocks.length > 0) ? blocks[keep].start : 0;
    const fresh = splitText(text.slice(from), from);
    const long = fresh.findIndex((b) => b.source.length > MAX_BLOCK);
    this.split =
      long < 0
        ? { blocks: [...blocks.slice(0, keep), ...fresh] }
        : { blocks: [...blocks.slice(0, keep), ...fresh.slice(0, long)], sourceFrom: fresh[long].start };
    return this.split;
  }
}

// ---- definitions ---------------------------------------------------------------------------

function visitAll(nodes: readonly MdNodes[], fn: (node: MdNodes, parent: MdNodes | null) => boolean | void): void {
  const stack: [MdNodes, MdNodes | null][] = [];
  for (let i = nodes.length - 1; i >= 0; i--) stack.push([nodes[i], null]);
  while (stack.length > 0) {
    const [node, parent] = stack.pop()!;
    if (fn(node, parent) === false) continue;
    const kids = (node as MdParent).children as MdNodes[] | undefined;
    if (kids) for (let i = kids.length - 1; i >= 0; i--) stack.push([kids[i], node]);
  }
}

export interface BlockDefinitions {
  links: Definition[];
  notes: FootnoteDefinition[];
}

const definitionsCache = new WeakMap<SplitBlock, BlockDefinitions>();

/** The link and footnote definitions a block holds, at any depth. */
export function definitionsOf(block: SplitBlock): BlockDefinitions {
  let defs = definitionsCache.get(block);
  if (!defs) {
    const found: BlockDefinitions = { links: [], notes: [] };
    visitAll(block.nodes, (node) => {
      if (node.type === 'definition') found.links.push(node);
      else if (node.type === 'footnoteDefinition') found.notes.push(node);
    });
    defs = found;
    definitionsCache.set(block, defs);
  }
  return defs;
}

/** True when the block's text could hold a reference to the label (every word of it occurs). */
function mayReference(folded: string, label: string): boolean {
  return normalizeIdentifier(label)
    .split(' ')
    .every((word) => folded.includes(word));
}


// ---- one block -----------------------------------------------------------------------------

const PHRASING_PARENTS = new Set([
  'paragraph', 'heading', 'emphasis', 'strong', 'delete', 'link', 'linkReference', 'tableCell',
]);
const NESTING = new Set([
  'blockquote', 'listItem', 'emphasis', 'strong', 'delete', 'link', 'linkReference', 'footnoteDefinition',
]);

/** Replaces containers nested deeper than MAX_NESTING with their source text. */
function boundNesting(nodes: RootContent[], source: string, shift: number): void {
  const walk = (parent: MdParent, depth: number): void => {
    const kids = parent.children as MdNodes[];
    for (let i = 0; i < kids.length; i++) {
      const node = kids[i];
      const deeper = NESTING.has(node.type) ? depth + 1 : depth;
      if (!('children' in node)) continue;
      if (deeper <= MAX_NESTING) {
        walk(node, deeper);
        continue;
      }
      const text = source.slice(offsetOf(node) - shift, endOf(node) - shift);
      const leaf = { type: 'text', value: text } as const;
      if (PHRASING_PARENTS.has(parent.type)) kids[i] = leaf;
      else if (node.type === 'listItem') node.children = [{ type: 'paragraph', children: [leaf] }];
      else kids[i] = { type: 'paragraph', children: [leaf] };
    }
  };
  // A stack of this depth at most: the walk stops at MAX_NESTING.
  walk({ type: 'root', children: nodes } as MdRoot, 0);
}

const DELIMITER_RE = /\\[()[\]]/;
const UNITS = new Set(['paragraph', 'heading', 'tableCell']);
const MASKED = new Set(['inlineCode', 'inlineMath', 'html', 'image', 'imageReference', 'footnoteReference']);

/** The stretches of a paragraph, heading or cell that are not plain text. */
function masksOf(unit: MdParent, source: string, at: (offset: number) => number): [number, number][] {
  const masks: [number, number][] = [];
  visitAll(unit.children as MdNodes[], (node) => {
    const from = at(offsetOf(node));
    const to = at(endOf(node));
    if (MASKED.has(node.type)) {
      masks.push([from, to]);
      return false;
    }
    if (node.type === 'link' || node.type === 'linkReference') {
      const kids = node.children;
      // Autolinks, targets and titles keep their text; only the link text is read.
      if (kids.length === 0 || source[from] !== '[') {
        masks.push([from, to]);
        return false;
      }
      masks.push([at(endOf(kids[kids.length - 1])), to]);
    }
    return undefined;
  });
  return masks;
}

/**
 * LaTeX's bracket delimiters turned into dollar signs, only in the plain text of the block's
 * paragraphs, headings and table cells as the parser found them: code, maths, raw HTML,
 * autolinks and link targets stay as written.
 */
export function normalizeBlockMath(source: string, nodes: readonly RootContent[], shift: number): string {
  if (!DELIMITER_RE.test(source)) return source;
  const at = (offset: number): number => offset - shift;
  let out = '';
  let done = 0;
  visitAll(nodes, (node) => {
    if (!UNITS.has(node.type)) return undefined;
    const from = at(offsetOf(node));
    const to = at(endOf(node));
    const text = source.slice(from, to);
    if (!DELIMITER_RE.test(text)) return false;
    // Masked stretches become NULs of the same length, so offsets stay and no pair crosses them.
    let masked = text;
    for (const [m0, m1] of masksOf(node as MdParent, source, at)) {
      masked = masked.slice(0, m0 - from) + '\u0000'.repeat(m1 - m0) + masked.slice(m1 - from);
    }
    const normal = normalizeMathDelimiters(masked);
    if (normal === masked) return false;
    // Put the masked text back: NUL runs map one to one onto the original.
    let rebuilt = '';
    let k = 0;
    for (let i = 0; i < normal.length; i++) {
      if (normal[i] === '\u0000') {
        while (masked[k] !== '\u0000') k++;
        rebuilt += text[k];
        k++;
      } else {
        rebuilt += normal[i];
      }
    }
    out += source.slice(done, from) + rebuilt;
    done = to;
    return false;
  });
  return done === 0 ? source : out + source.slice(done);
}

/**
 * A prologue that makes the parser know the labels defined elsewhere in the reply; a
 * thematic break ends the last footnote before the block's own text.
 */
function prologue(links: readonly string[], notes: readonly string[]): string {
  const lines = [...links.map((l) => `[${l}]: #`), ...notes.map((l) => `[^${l}]: x`)];
  return `${lines.join('\n\n')}\n\n***\n\n`;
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
}

const isMathNode = (node: MdNodes): boolean =>
  node.type === 'math' || node.type === 'inlineMath' || (node.type === 'code' && node.lang === 'math');

/**
 * The block's final nodes: maths delimiters normalised, parsed with the labels of the
 * reply it may reference, nesting bounded and line feeds made breaks.
 */
export function parseBlock(block: SplitBlock, links: readonly string[], notes: readonly string[]): ParsedBlock {
  const normalised = normalizeBlockMath(block.source, block.nodes, block.shift);
  let nodes: RootContent[];
  let text: string;
  let shift: number;
  if (normalised === block.source && links.length === 0 && notes.length === 0) {
    nodes = structuredClone(block.nodes as RootContent[]);
    text = block.source;
    shift = block.shift;
  } else {
    const head = links.length === 0 && notes.length === 0 ? '' : prologue(links, notes);
    text = head + normalised;
    shift = 0;
    nodes = parse(text).children.filter((n) => offsetOf(n) >= head.length);
  }
  boundNesting(nodes, text, shift);
  newlineToBreak({ type: 'root', children: nodes });
  const parsed: ParsedBlock = { nodes, refs: [], links: [], notes: [], linkIds: [], math: false };
  visitAll(nodes, (node) => {
    if (isMathNode(node)) parsed.math = true;
    else if (node.type === 'definition') parsed.links.push(node);
    else if (node.type === 'footnoteDefinition') {
      parsed.notes.push(node);
      visitAll(node.children, (inner) => {
        if (isMathNode(inner)) parsed.math = true;
      });
      return false;
    } else if (node.type === 'footnoteReference') parsed.refs.push(node);
    else if (node.type === 'linkReference' || node.type === 'imageReference') parsed.linkIds.push(node.identifier);
    return undefined;
  });
  return parsed;
}

// ---- the whole reply -----------------------------------------------------------------------

export interface ReplyContext {
  linkLabels: string[];
  noteLabels: string[];
}

/** The labels every block of the reply may reference, first definition of each. */
export function replyContext(blocks: readonly SplitBlock[]): ReplyContext {
  const defs = blocks.map(definitionsOf);
  const label = (d: Definition | FootnoteDefinition): string => d.label ?? d.identifier;
  return {
    linkLabels: [...firstDefinitions(defs.map((d) => d.links)).values()].map(label),
    noteLabels: [...firstDefinitions(defs.map((d) => d.notes)).values()].map(label),
  };
}

/** The labels of the reply that the block's text may reference. */
export function labelsFor(block: SplitBlock, ctx: ReplyContext): { links: string[]; notes: string[] } {
  if (ctx.linkLabels.length === 0 && ctx.noteLabels.length === 0) return { links: [], notes: [] };
  if (!block.source.includes(']')) return { links: [], notes: [] };
  const folded = normalizeIdentifier(block.source);
  return {
    links: ctx.linkLabels.filter((l) => mayReference(folded, l)),
    notes: ctx.noteLabels.filter((l) => mayReference(folded, l)),
  };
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

/** Raw HTML becomes its text; address attributes pass the filter. */
function postProcess(tree: HastRoot): void {
  const walk = (parent: HastRoot | Element): void => {
    const kids = parent.children;
    for (let i = 0; i < kids.length; i++) {
      const node = kids[i] as ElementContent | { type: 'raw'; value: string };
      if (node.type === 'raw') {
        kids[i] = { type: 'text', value: node.value };
      } else if (node.type === 'element') {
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
  postProcess(tree);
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

// The parsing half of the block renderer: a reply split into its top-level blocks by the
// Markdown parser itself, each block parsed once; while a reply grows only its open last
// block is parsed again. What crosses blocks (link definitions, footnotes and their
// numbers) is gathered over the whole reply, so the result matches a parse of the whole
// text. Runs in the Markdown worker; the page draws the results.
import type {
  Definition,
  FootnoteDefinition,
  Parent as MdParent,
  Nodes as MdNodes,
  Root as MdRoot,
  RootContent,
} from 'mdast';
import { unified } from 'unified';
import remarkParse from 'remark-parse';
import remarkGfm from 'remark-gfm';
import remarkMath from 'remark-math';
import { newlineToBreak } from 'mdast-util-newline-to-break';
import { normalizeIdentifier } from 'micromark-util-normalize-identifier';
import { normalizeMathDelimiters } from './markdown-links';
import {
  MAX_BLOCK,
  MAX_NESTING,
  endOf,
  escapeHtmlText,
  firstDefinitions,
  offsetOf,
  visitAll,
  type ParsedBlock,
  type ReplyParse,
} from './markdown-blocks';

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


/** A block of the reply: whole source lines, from the line of its first node on. */
export interface SplitBlock {
  /** Offset of the block in the reply. */
  readonly start: number;
  readonly source: string;
  /** The nodes the splitting parse found, offsets shifted by `shift` from `source`. */
  readonly nodes: readonly RootContent[];
  readonly shift: number;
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


/** Source positions are of no use once a block is parsed; without them its tree is about half the size. */
function dropPositions(nodes: readonly MdNodes[]): void {
  visitAll(nodes, (node) => {
    delete node.position;
  });
}

/** The parse of one reply as it grows; a block is parsed again only when its labels change. */
export class ReplyParser {
  private readonly splitter = new BlockSplitter();
  private readonly cache = new WeakMap<SplitBlock, { labels: string; parsed: ParsedBlock }>();

  update(text: string): ReplyParse {
    const { blocks, sourceFrom } = this.splitter.update(text);
    const ctx = replyContext(blocks);
    const parsed = blocks.map((block) => {
      const { links, notes } = labelsFor(block, ctx);
      const labels = `${links.join('\u0000')}\u0001${notes.join('\u0000')}`;
      const hit = this.cache.get(block);
      if (hit && hit.labels === labels) return hit.parsed;
      const result = parseBlock(block, links, notes);
      dropPositions(result.nodes);
      result.source = block.source;
      result.labels = labels;
      this.cache.set(block, { labels, parsed: result });
      return result;
    });
    return sourceFrom === undefined ? { blocks: parsed } : { blocks: parsed, sourceFrom };
  }
}

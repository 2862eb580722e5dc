// Model-written Markdown turned into elements: GFM, line breaks, KaTeX maths, highlighted
// code blocks, links that open outside the web view, and clickable file references. Raw
// HTML in the source is never interpreted.
import {
  Children,
  Component,
  cloneElement,
  createContext,
  isValidElement,
  memo,
  useCallback,
  useContext,
  useEffect,
  useId,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ComponentPropsWithoutRef,
  type JSX,
  type KeyboardEvent,
  type MouseEvent,
  type ReactElement,
  type ReactNode,
} from 'react';
import { Fragment, jsx, jsxs } from 'react/jsx-runtime';
import { toJsxRuntime, type Components as HastComponents, type ExtraProps } from 'hast-util-to-jsx-runtime';
import type { Definition, FootnoteReference } from 'mdast';
import { Check, Copy, ExternalLink, FileText } from './icons';
import { t, useLang } from './i18n';
import { openUrl } from './platform/opener';
import { openWithEditor } from './ui/context-panel/open-context-file';

export { openWithEditor };
import { CodeView } from './CodeView';
import {
  codeLanguage,
  fileRefText,
  filterUrl,
  firstLine,
  isExternalHref,
  matchExactFileRef,
  parseFileHref,
  resolveAgainstWorkspace,
  safeDecode,
  splitFilePaths,
  type FileRef,
} from './markdown-links';
import {
  SourceGuard,
  asWritten,
  blockHast,
  firstDefinitions,
  notesHast,
  numberNotes,
  type MathTypesetter,
  type NoteNumber,
  type ParsedBlock,
  type ReplyParse,
} from './markdown-blocks';
import { replyParsing } from './markdown-service';
import { useMathTypesetter } from './markdown-math';

export interface WorkspaceValue {
  /** The workspace folder that relative paths resolve against. */
  dir?: string;
  /** The user's editor command; files open with the system's default application without one. */
  editor?: string;
}

const WorkspaceContext = createContext<WorkspaceValue>({});

export function WorkspaceProvider({
  value,
  children,
}: {
  value: WorkspaceValue;
  children?: ReactNode;
}): ReactElement {
  // A new object with the same folder and editor must not redraw every reading below.
  const stable = useMemo(() => ({ dir: value.dir, editor: value.editor }), [value.dir, value.editor]);
  return <WorkspaceContext.Provider value={stable}>{children}</WorkspaceContext.Provider>;
}

const FILE_DONE_MS = 1200;
const CODE_COPIED_MS = 1400;

async function writeClipboard(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

/** A value that falls back to `idle` `ms` after it was set; the timer dies with the element. */
function useFlash<T>(idle: T, ms: number): [T, (value: T) => void] {
  const [value, setValue] = useState<T>(idle);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const flash = useCallback(
    (next: T) => {
      clearTimeout(timer.current);
      setValue(next);
      timer.current = setTimeout(() => setValue(idle), ms);
    },
    [idle, ms],
  );
  return [value, flash];
}

type PillDone = 'open' | 'copy' | null;

export function FilePill({ path, line }: FileRef): ReactElement {
  useLang(); // tooltips follow a language change although the Markdown above is memoised
  const { dir, editor } = useContext(WorkspaceContext);
  const [done, flash] = useFlash<PillDone>(null, FILE_DONE_MS);
  const display = fileRefText({ path, line });

  const activate = async (): Promise<void> => {
    try {
      await openWithEditor(editor, resolveAgainstWorkspace(path, dir), firstLine(line));
      flash('open');
    } catch {
      if (await writeClipboard(display)) flash('copy');
    }
  };
  const onKeyDown = (e: KeyboardEvent<HTMLSpanElement>): void => {
    if (e.key !== 'Enter' && e.key !== ' ') return;
    e.preventDefault();
    void activate();
  };
  const onContextMenu = (e: MouseEvent<HTMLSpanElement>): void => {
    e.preventDefault();
    void writeClipboard(display).then((ok) => ok && flash('copy'));
  };

  return (
    <span
      className={done ? 'file-pill done' : 'file-pill'}
      data-done={done ?? undefined}
      role="button"
      tabIndex={0}
      title={t('markdown.filePillTitle')}
      onClick={() => void activate()}
      onKeyDown={onKeyDown}
      onContextMenu={onContextMenu}
    >
      <FileText size={10} className="file-pill-icon" aria-hidden="true" />
      <span className="file-pill-path">{path}</span>
      {line !== undefined && <span className="file-pill-line">:{line}</span>}
      {done && <Check size={10} className="file-pill-check" aria-hidden="true" />}
    </span>
  );
}

function scrollToAnchor(href: string): void {
  const id = safeDecode(href.slice(1));
  if (id) document.getElementById(id)?.scrollIntoView({ block: 'nearest' });
}

export interface SafeLinkProps {
  href: string;
  children?: ReactNode;
  /** Anchor attributes kept from the Markdown tree (footnotes' ids and data attributes). */
  attrs?: Record<string, unknown>;
}

export function SafeLink({ href, children, attrs }: SafeLinkProps): ReactElement {
  useLang();
  const { dir, editor } = useContext(WorkspaceContext);
  const [done, flash] = useFlash(false, FILE_DONE_MS);
  const external = isExternalHref(href);

  const onClick = async (e: MouseEvent<HTMLAnchorElement>): Promise<void> => {
    e.preventDefault();
    if (!href) return;
    if (external) {
      try {
        await openUrl(href);
      } catch {
        window.open(href, '_blank', 'noopener,noreferrer');
      }
      return;
    }
    // Footnote references and back-links point into the reply itself.
    if (href.startsWith('#')) {
      scrollToAnchor(href);
      return;
    }
    const ref = parseFileHref(href) ?? { path: safeDecode(href.replace(/^file:\/\//i, '')) };
    try {
      await openWithEditor(editor, resolveAgainstWorkspace(ref.path, dir), firstLine(ref.line));
    } catch {
      if (await writeClipboard(href)) flash(true);
    }
  };

  const kind = external ? 'external' : 'local';
  const title = href
    ? external
      ? t('markdown.externalLinkTitle', { href })
      : t('markdown.localLinkTitle', { href })
    : undefined;
  return (
    <a
      {...attrs}
      className={`md-link ${kind}${done ? ' done' : ''}`}
      href={href || undefined}
      title={title}
      onClick={(e) => void onClick(e)}
    >
      {children}
      {external && <ExternalLink size={10} className="md-link-icon" aria-hidden="true" />}
      {!external && done && <Check size={10} className="md-link-icon" aria-hidden="true" />}
    </a>
  );
}

export function CodeBlock({ lang, text }: { lang: string; text: string }): ReactElement {
  useLang();
  const [copied, flash] = useFlash(false, CODE_COPIED_MS);
  const onCopy = async (): Promise<void> => {
    if (await writeClipboard(text)) flash(true);
  };
  return (
    <div className="codeblock">
      <div className="codeblock-head">
        <span className="codeblock-lang">{lang.toLowerCase()}</span>
        <span className="codeblock-copy-wrap">
          <button
            type="button"
            className={copied ? 'copy-btn done' : 'copy-btn'}
            title={copied ? t('markdown.copied') : undefined}
            data-copied={copied || undefined}
            onClick={() => void onCopy()}
          >
            {copied ? <Check size={11} aria-hidden="true" /> : <Copy size={11} aria-hidden="true" />}
          </button>
        </span>
      </div>
      <CodeView text={text} lang={lang} />
    </div>
  );
}

// ---- the Markdown tree -------------------------------------------------------------------

interface HastNode {
  type: string;
  tagName?: string;
  value?: string;
  properties?: Record<string, unknown>;
  children?: HastNode[];
}

function hastText(node: HastNode | undefined): string {
  if (!node) return '';
  if (node.type === 'text') return node.value ?? '';
  return (node.children ?? []).map(hastText).join('');
}

type MdProps<T extends keyof JSX.IntrinsicElements> = ComponentPropsWithoutRef<T> & ExtraProps;

function MdPre({ node }: MdProps<'pre'>): ReactElement {
  const code = (node as HastNode | undefined)?.children?.find(
    (c) => c.type === 'element' && c.tagName === 'code',
  );
  const lang = codeLanguage(code?.properties?.className as string[] | string | undefined);
  const text = hastText(code ?? (node as HastNode | undefined)).replace(/\s+$/, '');
  return <CodeBlock lang={lang} text={text} />;
}

// Inline code inside a link stays code: a pill would put a button inside the anchor.
const InLinkContext = createContext(false);

function MdCode({ node, children, ...rest }: MdProps<'code'>): ReactElement {
  const inLink = useContext(InLinkContext);
  const raw = hastText(node as HastNode | undefined);
  const ref = inLink ? null : matchExactFileRef(raw.trim());
  if (ref) return <FilePill path={ref.path} line={ref.line} />;
  return <code {...rest}>{children}</code>;
}

function MdLink({ href, children, node: _node, className: _cls, title: _title, ...attrs }: MdProps<'a'>): ReactElement {
  return (
    <SafeLink href={href ?? ''} attrs={attrs}>
      <InLinkContext.Provider value={true}>{children}</InLinkContext.Provider>
    </SafeLink>
  );
}

/** Text blocks longer than this break their lines plainly (see the stylesheet). */
const LONG_TEXT = 4_000;

// Blocks inside a list item are counted, and classed, on their own.
const OWN_BLOCKS = new Set(['p', 'ul', 'ol', 'pre', 'blockquote', 'table', 'div', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'hr']);

/** The length of the text of `node` outside its own blocks, counted up to just past `limit`. */
function textLength(node: HastNode | undefined, limit: number): number {
  if (!node) return 0;
  if (node.type === 'text') return node.value?.length ?? 0;
  let n = 0;
  for (const child of node.children ?? []) {
    if (child.type === 'element' && OWN_BLOCKS.has(child.tagName ?? '')) continue;
    n += textLength(child, limit - n);
    if (n > limit) break;
  }
  return n;
}

/** The class of a block of text: long ones break their lines plainly. */
function textClass(node: unknown, className: string | undefined): string | undefined {
  if (textLength(node as HastNode | undefined, LONG_TEXT) <= LONG_TEXT) return className;
  return className ? `${className} md-long` : 'md-long';
}

function MdParagraph({ node, children, className, ...rest }: MdProps<'p'>): ReactElement {
  return (
    <p {...rest} className={textClass(node, className)}>
      {withFilePills(children)}
    </p>
  );
}

function MdListItem({ node, children, className, ...rest }: MdProps<'li'>): ReactElement {
  return (
    <li {...rest} className={textClass(node, className)}>
      {withFilePills(children)}
    </li>
  );
}

function MdCell({ node, children, className, ...rest }: MdProps<'td'>): ReactElement {
  return (
    <td {...rest} className={textClass(node, className)}>
      {withFilePills(children)}
    </td>
  );
}

function MdTable({ node: _node, ...rest }: MdProps<'table'>): ReactElement {
  return (
    <div className="markdown-table-wrap">
      <table {...rest} />
    </div>
  );
}

// Elements the file-reference pass leaves alone: links, code, maths, and the blocks that
// run the pass over their own children.
const UNTOUCHED = new Set<unknown>([MdLink, MdCode, MdPre, MdParagraph, MdListItem, MdCell, 'a', 'code', 'pre']);

function isMath(props: { className?: unknown }): boolean {
  return typeof props.className === 'string' && /(?:^|\s)katex/.test(props.className);
}

/** Replaces file references in the text of `children`, depth first, with file pills. */
export function withFilePills(children: ReactNode): ReactNode {
  return Children.map(children, (child, index) => {
    if (typeof child === 'string') {
      const parts = splitFilePaths(child);
      if (parts.length === 1 && typeof parts[0] === 'string') return child;
      return parts.map((part, i) =>
        typeof part === 'string' ? part : <FilePill key={`fp-${index}-${i}`} path={part.path} line={part.line} />,
      );
    }
    if (!isValidElement<{ children?: ReactNode; className?: unknown }>(child)) return child;
    if (UNTOUCHED.has(child.type) || isMath(child.props)) return child;
    if (child.props.children === undefined) return child;
    return cloneElement(child, undefined, withFilePills(child.props.children));
  });
}

type Components = Partial<HastComponents>;

/** The elements that replace the parser's own: code blocks, pills, links, tables. */
export const COMPONENTS: Components = {
  pre: MdPre,
  code: MdCode,
  a: MdLink,
  p: MdParagraph,
  li: MdListItem,
  td: MdCell,
  table: MdTable,
};

function toElements(tree: ReturnType<typeof blockHast>): ReactElement {
  return toJsxRuntime(tree, {
    Fragment,
    jsx,
    jsxs,
    components: COMPONENTS,
    ignoreInvalidStyle: true,
    passKeys: true,
    passNode: true,
  }) as ReactElement;
}

interface BlockViewProps {
  block: ParsedBlock;
  links: ReadonlyMap<string, Definition>;
  numbers: ReadonlyMap<FootnoteReference, NoteNumber>;
  prefix: string;
  math: MathTypesetter | undefined;
  /** What the block's drawing depends on besides the block itself. */
  sig: string;
}

function BlockView({ block, links, numbers, prefix, math }: BlockViewProps): ReactElement {
  return toElements(blockHast(block, [...links.values()], numbers, { clobberPrefix: prefix, math }));
}

const MdBlock = memo(BlockView, (a, b) => a.block === b.block && a.sig === b.sig && a.prefix === b.prefix);

/** Blocks drawn by one group: a redraw of a long reply passes over its groups, not all its blocks. */
const GROUP = 64;
/** A group ends early at a paragraph, or at this many blocks when none comes. */
const GROUP_MAX = 4 * GROUP;

/**
 * Where each group of `blocks` starts. A group after the first starts at a paragraph where
 * one comes: a paragraph has no top margin, so the groups' own boxes change no spacing.
 */
export function groupStarts(blocks: readonly ParsedBlock[]): number[] {
  const starts = [0];
  let from = 0;
  for (let i = GROUP; i < blocks.length; i++) {
    if (i - from < GROUP) continue;
    if (blocks[i].nodes[0]?.type === 'paragraph' || i - from >= GROUP_MAX) {
      starts.push(i);
      from = i;
    }
  }
  return starts;
}

interface BlockGroupProps extends Omit<BlockViewProps, 'block' | 'sig'> {
  blocks: readonly ParsedBlock[];
  sigs: readonly string[];
  from: number;
  to: number;
  /**
   * Set on the groups after the first: they are boxes of their own, and once closed (a
   * group follows) one away from the view is neither laid out nor painted.
   */
  closed?: boolean;
  /** The last group of a reply whose notes follow it. */
  beforeNotes?: boolean;
}

/** A closed group's box skips its content while away from the view, at the height it was last drawn. */
function SkippedGroup({ closed, beforeNotes, children }: { closed: boolean; beforeNotes: boolean; children: ReactNode }): ReactElement {
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const el = box.current;
    if (!el) return;
    if (!closed) {
      el.style.contentVisibility = '';
      el.style.containIntrinsicSize = '';
      return;
    }
    // After a frame, so that the box was laid out whole once.
    const id = requestAnimationFrame(() => {
      el.style.containIntrinsicSize = `auto ${el.offsetHeight}px`;
      el.style.contentVisibility = 'auto';
    });
    return () => cancelAnimationFrame(id);
  }, [closed]);
  return (
    <div ref={box} className={beforeNotes ? 'md-group md-before-notes' : 'md-group'}>
      {children}
    </div>
  );
}

function BlockGroupView({ blocks, sigs, from, to, closed, beforeNotes = false, ...rest }: BlockGroupProps): ReactElement {
  const out: ReactElement[] = [];
  for (let i = from; i < to; i++) out.push(<MdBlock key={i} block={blocks[i]} sig={sigs[i]} {...rest} />);
  if (closed === undefined) return <>{out}</>;
  return (
    <SkippedGroup closed={closed} beforeNotes={beforeNotes}>
      {out}
    </SkippedGroup>
  );
}

function sameGroup(a: BlockGroupProps, b: BlockGroupProps): boolean {
  if (a.from !== b.from || a.to !== b.to || a.prefix !== b.prefix || a.closed !== b.closed || a.beforeNotes !== b.beforeNotes) return false;
  for (let i = a.from; i < a.to; i++) if (a.blocks[i] !== b.blocks[i] || a.sigs[i] !== b.sigs[i]) return false;
  return true;
}

const MdBlockGroup = memo(BlockGroupView, sameGroup);

function NotesView({ blocks, prefix, math }: { blocks: readonly ParsedBlock[]; prefix: string; math: MathTypesetter | undefined; sig: string }): ReactElement | null {
  const tree = notesHast(blocks, { clobberPrefix: prefix, math });
  return tree ? toElements(tree) : null;
}

const MdNotes = memo(NotesView, (a, b) => a.sig === b.sig && a.prefix === b.prefix);

interface Parse {
  /** The text the result is of. */
  text: string;
  result: ReplyParse;
}

let nextView = 0;

/**
 * The parse of a growing text: of the text itself where parsing is at once (short texts);
 * else the newest answer of the worker, which may be of an earlier text while it is busy.
 */
function useReplyParse(text: string): Parse | null {
  const view = useRef(-1);
  if (view.current < 0) view.current = nextView++;
  const latest = useRef<Parse | null>(null);
  const [, answered] = useState(0);
  const parsing = replyParsing();
  if (latest.current?.text !== text) {
    const result = parsing.parse(view.current, text, (of, r) => {
      latest.current = { text: of, result: r };
      // A scheduled render: a delta that comes meanwhile is drawn in the same one.
      answered((n) => n + 1);
    });
    if (result) latest.current = { text, result };
  }
  useEffect(() => () => parsing.drop(view.current), [parsing]);
  return latest.current;
}

/** A text up to this long is drawn in its first frame whole. */
const FIRST_CHARS = 16_000;
/**
 * Characters drawn in the first frame of a longer text, about a screenful, so that its
 * first parse costs no more to draw than a later frame's part. Later frames draw what fits.
 */
const FIRST_PART = 4_000;
const FRAME_MS = 16;
const SOURCE_PIECE = 16_000;

/** The end of the part of `source` to draw now: at a line end when there is one near. */
function cutAt(source: string, limit: number): number {
  if (source.length <= limit) return source.length;
  const from = Math.max(0, limit - 4096);
  const nl = source.slice(from, limit).lastIndexOf('\n');
  return nl >= 0 ? from + nl + 1 : limit;
}

/**
 * The end of the part of `source` to draw, given what was drawn of the text before. A text
 * that grows past what is drawn never draws less than before: the parse of what was drawn
 * stays usable. A text that was drawn whole (a streaming reply) stays whole while it grows
 * by up to a first frame's characters per draw.
 */
export function drawnEnd(source: string, limit: number, before: { source: string; end: number } | null): number {
  const from = before && source.startsWith(before.source.slice(0, before.end)) ? before.end : 0;
  const whole = before !== null && from > 0 && before.end === before.source.length;
  return Math.max(from, cutAt(source, whole ? Math.max(limit, from + FIRST_CHARS) : limit));
}

/** Characters of text shown as its source added per frame: no parsing; pieces out of view are not laid out. */
const SOURCE_PACE = 96_000;

/**
 * How much of a long text to draw: all of it when it fits a frame, else a part that grows
 * frame by frame at the pace the last frames allowed, so that no frame holds the page.
 */
function useDrawnPart(
  source: string,
  plain: { current: boolean },
  settled: { current: boolean },
  box: { current: HTMLElement | null },
): string {
  // A text that starts short (a streaming reply) may grow by a first frame's characters at once.
  const [first] = useState(() => (source.length <= FIRST_CHARS ? FIRST_CHARS : FIRST_PART));
  const [limit, setLimit] = useState(first);
  const pace = useRef(first);
  const started = useRef(0);
  const last = useRef<{ source: string; end: number } | null>(null);
  const end = drawnEnd(source, limit, last.current);
  last.current = { source, end };
  started.current = performance.now();
  useLayoutEffect(() => {
    // The next part is drawn once this one is parsed and drawn.
    if (end >= source.length || !settled.current) return;
    // The step's cost with its layout, which the frame would do next anyway.
    void box.current?.offsetHeight;
    const spent = Math.max(1, performance.now() - started.current);
    pace.current = Math.min(64_000, Math.max(4_000, Math.round((pace.current * FRAME_MS) / spent)));
    const step = plain.current ? SOURCE_PACE : pace.current;
    const id = requestAnimationFrame(() => setLimit(end + step));
    return () => cancelAnimationFrame(id);
  });
  return end >= source.length ? source : source.slice(0, end);
}

// Text as written breaks long words at the edge like the rest of a reply; `break-word`
// draws the same as `anywhere` in a column of fixed width, without measuring a break
// chance at every character (five times the layout in WebKitGTK).
const AS_WRITTEN = { whiteSpace: 'pre-wrap', overflowWrap: 'break-word' } as const;

/** Characters a line of source holds, roughly, for a piece's reserved height before it is first laid out. */
const SOURCE_LINE_CHARS = 96;
const SOURCE_LINE_PX = 24;

/** The height reserved for a piece of source that was never laid out. */
function sourcePieceHeight(text: string): number {
  let lines = 0;
  let at = 0;
  for (;;) {
    const nl = text.indexOf('\n', at);
    const end = nl < 0 ? text.length : nl;
    lines += Math.max(1, Math.ceil((end - at) / SOURCE_LINE_CHARS));
    if (nl < 0) break;
    at = nl + 1;
  }
  return lines * SOURCE_LINE_PX;
}

// Pieces away from the view are not laid out at all: a reply of megabytes shown as its
// source costs the frames of what is in view.
const SourcePiece = memo(function SourcePiece({ text }: { text: string }): ReactElement {
  const style = { ...AS_WRITTEN, contentVisibility: 'auto', containIntrinsicSize: `auto ${sourcePieceHeight(text)}px` } as const;
  return <pre className="md-source" style={style}>{text}</pre>;
});

/** Text as written, in pieces cut at white space: a growing text lays out its last piece only. */
function TextPieces({ text, Piece }: { text: string; Piece: typeof SourcePiece }): ReactElement {
  // Pieces before the last are kept (same strings) while the text grows.
  const kept = useRef<{ text: string; pieces: string[] }>({ text: '', pieces: [] });
  const prev = kept.current;
  const pieces = prev.pieces.slice(0, -1);
  let at = pieces.reduce((n, p) => n + p.length, 0);
  if (!text.startsWith(prev.text.slice(0, at))) {
    pieces.length = 0;
    at = 0;
  }
  while (at < text.length) {
    let end = Math.min(text.length, at + SOURCE_PIECE);
    if (end < text.length) {
      const space = text.lastIndexOf(' ', end);
      if (space > at) end = space + 1;
    }
    pieces.push(text.slice(at, end));
    at = end;
  }
  kept.current = { text, pieces };
  return <>{pieces.map((p, i) => <Piece key={i} text={p} />)}</>;
}

const NO_BLOCKS: ParsedBlock[] = [];

/** A piece of text whose parse is pending, laid out as its lines. */
const PendingPiece = memo(function PendingPiece({ text }: { text: string }): ReactElement {
  return <div className="md-pending" style={AS_WRITTEN}>{text}</div>;
});

function definitionSig(d: Definition | undefined): string {
  return d ? `${d.url}\u0000${d.title ?? ''}` : '';
}

/** The elements of a reply's parsed blocks, in groups, and of its notes. */
function drawBlocks(
  blocks: readonly ParsedBlock[],
  prefix: string,
  math: MathTypesetter | undefined,
): { children: ReactElement[]; notes: ReactElement | null } {
  const links = firstDefinitions(blocks.map((b) => b.links));
  const { numbers } = numberNotes(blocks);
  const noteSig: string[] = [];
  const sigs = blocks.map((block) => {
    const refs = block.refs.map((r) => {
      const n = numbers.get(r);
      return n ? `${n.counter}.${n.reuse}` : '';
    });
    noteSig.push(refs.join(','));
    return [
      block.math && math ? 'm' : '',
      refs.join(','),
      block.linkIds.map((id) => definitionSig(links.get(id))).join('\u0001'),
    ].join('\u0002');
  });
  const hasNotes = blocks.some((b) => b.notes.length > 0 || b.refs.length > 0);
  const children: ReactElement[] = [];
  const starts = groupStarts(blocks);
  starts.forEach((from, g) => {
    const to = starts[g + 1] ?? blocks.length;
    const closed = g === 0 ? undefined : g < starts.length - 1;
    const beforeNotes = hasNotes && closed === false;
    children.push(
      <MdBlockGroup key={from} blocks={blocks} sigs={sigs} from={from} to={to} closed={closed} beforeNotes={beforeNotes} links={links} numbers={numbers} prefix={prefix} math={math} />,
    );
  });
  const notesSig = hasNotes ? `${math ? 'm' : ''}${noteSig.join(';')}` : '';
  const notes = hasNotes ? <MdNotes blocks={blocks} prefix={prefix} math={math} sig={notesSig + blocks.map(blockKey).join('')} /> : null;
  return { children, notes };
}

function MarkdownView({ source }: { source: string }): ReactElement {
  const prefix = `m${useId().replace(/[^A-Za-z0-9]/g, '')}-`;
  const plain = useRef(false);
  const settled = useRef(false);
  const box = useRef<HTMLDivElement>(null);
  const drawn = useDrawnPart(source, plain, settled, box);
  const guard = useRef<SourceGuard | null>(null);
  guard.current ??= new SourceGuard();
  const guarded = guard.current.update(drawn);
  const parse = useReplyParse(guarded);
  // While the parse of the newest text is pending, what it adds shows as plain text.
  const usable = parse !== null && guarded.startsWith(parse.text);
  const blocks = usable ? parse.result.blocks : NO_BLOCKS;
  const sourceFrom = usable ? parse.result.sourceFrom : undefined;
  const tail = usable ? guarded.slice(parse.text.length) : guarded;
  plain.current = sourceFrom !== undefined;
  settled.current = tail === '';
  // While a long text is drawn a part at a time, the next part shows once parsed: drawn as
  // plain text first, it would be laid out twice.
  const pending = tail !== '' && !(blocks.length > 0 && drawn.length < source.length);
  const needsMath = useMemo(() => blocks.some((b) => b.math), [blocks]);
  const math = useMathTypesetter(needsMath);
  // A delta that only adds to the pending tail leaves the drawn blocks as they are.
  const drawnBlocks = useMemo(() => drawBlocks(blocks, prefix, math), [blocks, prefix, math]);
  return (
    <div ref={box} className="markdown" aria-busy={tail !== '' || drawn.length < source.length || undefined}>
      {drawnBlocks.children}
      {sourceFrom !== undefined && <TextPieces text={asWritten(drawn, guarded, sourceFrom)} Piece={SourcePiece} />}
      {sourceFrom === undefined && pending && <TextPieces text={asWritten(drawn, guarded, guarded.length - tail.length)} Piece={PendingPiece} />}
      {drawnBlocks.notes}
    </div>
  );
}

const blockIds = new WeakMap<ParsedBlock, number>();
let nextBlockId = 0;

/** A short identity of a parsed block for the notes' memo. */
function blockKey(block: ParsedBlock): string {
  if (block.notes.length === 0 && block.refs.length === 0 && block.links.length === 0) return '';
  let id = blockIds.get(block);
  if (id === undefined) {
    id = nextBlockId++;
    blockIds.set(block, id);
  }
  return `${id},`;
}

interface BoundaryState {
  failed: string | null;
}

/** A body that fails to draw shows its source as plain text; the rest of the page stays. */
class MarkdownBoundary extends Component<{ source: string; children?: ReactNode }, BoundaryState> {
  override state: BoundaryState = { failed: null };

  static getDerivedStateFromError(): Partial<BoundaryState> {
    return { failed: '' };
  }

  static getDerivedStateFromProps(props: { source: string }, state: BoundaryState): Partial<BoundaryState> | null {
    // A failure belongs to the source it happened with; a changed source is drawn again.
    if (state.failed === '') return { failed: props.source };
    if (state.failed !== null && state.failed !== props.source) return { failed: null };
    return null;
  }

  override componentDidCatch(error: unknown): void {
    console.error('markdown render error', error);
  }

  override render(): ReactNode {
    if (this.state.failed === null) return this.props.children;
    return (
      <div className="markdown">
        <pre className="md-source" style={AS_WRITTEN}>
          {this.props.source}
        </pre>
      </div>
    );
  }
}

function SafeMarkdown({ source }: { source: string }): ReactElement {
  return (
    <MarkdownBoundary source={source}>
      <MarkdownView source={source} />
    </MarkdownBoundary>
  );
}

/** A rendered Markdown text; redrawn only when the source changes. */
export const Markdown = memo(SafeMarkdown, (a, b) => a.source === b.source);

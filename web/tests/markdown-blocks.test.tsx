import { act, cleanup, render } from '@testing-library/react';
import ReactMarkdown from 'react-markdown';
import rehypeKatex from 'rehype-katex';
import remarkBreaks from 'remark-breaks';
import remarkGfm from 'remark-gfm';
import remarkMath from 'remark-math';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { RootContent } from 'mdast';
import { COMPONENTS, Markdown, groupStarts } from '../src/Markdown';
import type { ParsedBlock } from '../src/markdown-blocks';
import { filterUrl } from '../src/markdown-links';
import { KATEX_OPTIONS, loadMath } from '../src/markdown-math';
import { loadPageParser } from '../src/markdown-service';

// Without a worker (jsdom) replies are parsed on the page, at once once the parser is loaded.
beforeAll(async () => {
  await Promise.all([loadMath(), loadPageParser()]);
});

afterEach(cleanup);

// Footnote ids carry a per-message prefix; line feeds next to tags, attribute order and
// emptied style attributes are not content.
function canonical(html: string): string {
  const box = document.createElement('div');
  box.innerHTML = html;
  for (const el of box.querySelectorAll('*')) {
    const attrs = [...el.attributes].map((a) => [a.name, a.value] as const);
    for (const [name] of attrs) el.removeAttribute(name);
    for (const [name, value] of attrs.sort(([x], [y]) => x.localeCompare(y))) {
      if (!(name === 'style' && value === '')) el.setAttribute(name, value);
    }
  }
  return box.innerHTML
    .replace(/(?:m[A-Za-z0-9]*-|user-content-)(fn|fnref|footnote-label)/g, 'P-$1')
    .replace(/(?<![\w-])footnote-label/g, 'P-footnote-label')
    .replace(/\n*</g, '<')
    .replace(/>\n*/g, '>');
}

function whole(source: string): string {
  const { container, unmount } = render(<Markdown source={source} />);
  const html = canonical(container.innerHTML);
  unmount();
  return html;
}

// The same text parsed in one piece by the same parser and plugins.
function oneParse(source: string): string {
  const { container, unmount } = render(
    <div className="markdown">
      <ReactMarkdown
        remarkPlugins={[remarkGfm, remarkBreaks, remarkMath]}
        rehypePlugins={[[rehypeKatex, KATEX_OPTIONS]]}
        components={COMPONENTS}
        urlTransform={(url, key) => filterUrl(url, key)}
      >
        {source}
      </ReactMarkdown>
    </div>,
  );
  const html = canonical(container.innerHTML);
  unmount();
  return html;
}

const REPLIES: [string, string][] = [
  ['a fence with a blank line', 'Intro\n\n```ts\nconst a = 1;\n\nconst b = 2;\n```\n\nafter'],
  ['a list made loose later', '- one\n- two\n\n  more of two\n- three\n\nend'],
  ['a table growing rows', 'text\n\n| a | b |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\n\nafter'],
  ['display maths with a blank line', 'x\n\n$$\na^2\n\nb\n$$\n\ny $z$'],
  [
    'footnotes and link definitions in other blocks',
    'Text[^a] and[^b] again[^a], see [r].\n\n[^a]: first\n    continued\n\n    more of it\n\n[^b]: second [r]\n\n[r]: https://example.com/r "T"\n\nlast [r][] and [^a]',
  ],
  ['a reference before its definition', '[x] before\n\n## [x]\n\n[x]: https://a.example\n'],
  ['setext headings and lazy lines', 'Title\n===\n\npara\ncont\n---\n\n> quote\nlazy\n\n> two'],
  ['indented code after a list', '- a\n\n      code\n\n    b\n\nc'],
  ['HTML blocks', '<div>\n\n*x*\n\n</div>\n\n<b>y</b>'],
  ['an ordered list then another kind', '1. a\n2. b\n- c\n\n3) d'],
];

describe('block rendering', () => {
  it.each(REPLIES)('%s: streamed equals whole at every step', (_name, reply) => {
    const { container, rerender } = render(<Markdown source="" />);
    for (let end = 1; end <= reply.length; end += 3) {
      const part = reply.slice(0, end);
      rerender(<Markdown source={part} />);
      expect(canonical(container.innerHTML), JSON.stringify(part)).toBe(whole(part));
    }
    rerender(<Markdown source={reply} />);
    expect(canonical(container.innerHTML)).toBe(whole(reply));
  }, 60_000);

  it.each(REPLIES)('%s: equals one parse of the whole text', (_name, reply) => {
    for (const end of [Math.floor(reply.length / 2), reply.length]) {
      const part = reply.slice(0, end);
      expect(whole(part), JSON.stringify(part)).toBe(oneParse(part));
    }
  }, 60_000);
});

describe('a long reply as it streams', () => {
  // Plain paragraphs: the text shown is the source's words.
  const words = (text: string): string => text.replace(/\s+/g, '');
  const paragraphs = Array.from({ length: 120 }, (_, i) => `Paragraph ${i} ${'with some words in it '.repeat(12)}`).join('\n\n');

  it('is drawn whole at every step, past the first frame of a long text too', () => {
    const { container, rerender } = render(<Markdown source="" />);
    for (let end = 12_000; end <= 24_000; end += 700) {
      const part = paragraphs.slice(0, end);
      rerender(<Markdown source={part} />);
      expect(words(container.textContent ?? ''), `at ${end}`).toBe(words(part));
    }
  }, 60_000);

  // Its first parse is drawn in one frame: a part of about a screenful costs that frame no more than a later one.
  it.each([
    ['just over the first frame of a text', paragraphs.slice(0, 16_500)],
    ['many times it', paragraphs],
  ])('drawn whole, %s starts with a screenful and fills in to all of it', async (_name, text) => {
    const { container } = render(<Markdown source={text} />);
    const first = words(container.textContent ?? '');
    expect(first.length).toBeGreaterThan(0);
    expect(first.length).toBeLessThan(4_000);
    expect(words(text).startsWith(first)).toBe(true);
    for (let i = 0; i < 200 && words(container.textContent ?? '') !== words(text); i++) {
      await act(() => new Promise((r) => setTimeout(r, 20)));
    }
    expect(words(container.textContent ?? '')).toBe(words(text));
  }, 60_000);
});

describe('a reply of many blocks', () => {
  const block = (type: string): ParsedBlock => ({ nodes: [{ type } as RootContent], refs: [], links: [], notes: [], linkIds: [], math: false });
  const kinds = (...runs: [string, number][]): ParsedBlock[] => runs.flatMap(([type, n]) => Array.from({ length: n }, () => block(type)));

  it.each([
    ['a short reply is one group', kinds(['paragraph', 64]), [0]],
    ['paragraphs every 64 blocks', kinds(['paragraph', 200]), [0, 64, 128, 192]],
    ['the next paragraph after 64 blocks', kinds(['heading', 70], ['paragraph', 3]), [0, 70]],
    ['at most 256 blocks without a paragraph', kinds(['code', 300]), [0, 256]],
  ])('groups start at paragraphs: %s', (_name, blocks, starts) => {
    expect(groupStarts(blocks)).toEqual(starts);
  });

  // Headings, lists, fences, quotes, rules and tables between paragraphs, a note and a definition used across groups.
  const shapes = [
    (i: number) => `## Part ${i}`,
    (i: number) => `Text ${i} with [a link][d] and a note[^n].`,
    (i: number) => `- item ${i}\n- next`,
    (i: number) => `\`\`\`ts\nconst v${i} = 1;\n\`\`\``,
    (i: number) => `> quoted ${i}`,
    () => '---',
    (i: number) => `| a | b |\n|---|---|\n| ${i} | x |`,
    (i: number) => `More text ${i}.\nA second line.`,
  ];
  const reply = [...Array.from({ length: 200 }, (_, i) => shapes[i % shapes.length](i)), '[^n]: The note.', '[d]: https://example.com/d'].join('\n\n');
  // The groups' boxes unwrapped: what one parse of the whole text draws.
  const unwrap = (container: HTMLElement): string => {
    const copy = container.cloneNode(true) as HTMLElement;
    for (const group of copy.querySelectorAll('.md-group')) group.replaceWith(...group.childNodes);
    return canonical(copy.innerHTML);
  };

  it('draws its blocks in groups that start at paragraphs, as one parse draws them', () => {
    expect(reply.length).toBeLessThan(16_000);
    const { container } = render(<Markdown source={reply} />);
    const groups = [...container.querySelectorAll('.markdown > .md-group')];
    expect(groups.length).toBeGreaterThan(1);
    for (const group of groups) expect(group.firstElementChild?.tagName).toBe('P');
    expect(unwrap(container)).toBe(oneParse(reply));
  });

  it('streamed, ends as drawn whole', () => {
    const { container, rerender } = render(<Markdown source="" />);
    for (let end = 250; end < reply.length; end += 250) rerender(<Markdown source={reply.slice(0, end)} />);
    rerender(<Markdown source={reply} />);
    const streamed = unwrap(container);
    const groups = container.querySelectorAll('.md-group').length;
    cleanup();
    const { container: whole } = render(<Markdown source={reply} />);
    expect(streamed).toBe(unwrap(whole));
    expect(groups).toBe(whole.querySelectorAll('.md-group').length);
  }, 60_000);
});

import { describe, expect, it } from 'vitest';
import type { ChatMessage } from '../src/App/types';
import {
  defaultExportFilename,
  formatConversationMarkdown,
  lastReplyText,
  sanitizeFilename,
  sessionTitle,
  workspaceLabel,
  type SessionTitleInput,
} from '../src/App/send-logic';
import { escapeRawHtml } from '../src/markdown-parse';
import { reply, tool, user } from './state-fixtures';

describe('sessionTitle', () => {
  const base: SessionTitleInput = { sessions: [], messages: [], workspaceDir: '/home/me/proj' };
  const long = 'x'.repeat(59) + '😀yz';
  it.each<[string, Partial<SessionTitleInput>, string]>([
    [
      'the stored summary, trimmed',
      { currentSession: 's1', sessions: [{ name: 's1', summary: '  Fix login  ' }], messages: [user('hello', 1)] },
      'Fix login',
    ],
    [
      'a blank summary falls through to the first user message',
      { currentSession: 's1', sessions: [{ name: 's1', summary: '  ' }], messages: [user('  hello\n\n  world ', 1)] },
      'hello world',
    ],
    [
      'a summary of another session is not used',
      { currentSession: 's2', sessions: [{ name: 's1', summary: 'Other' }], messages: [user('mine', 1)] },
      'mine',
    ],
    ['the first user message, cut after 60 characters', { messages: [user(long, 1)] }, 'x'.repeat(59) + '😀…'],
    ['exactly 60 characters stays whole', { messages: [user('y'.repeat(60), 1)] }, 'y'.repeat(60)],
    [
      'a desktop session name',
      { currentSession: 'desktop-202603071405-abc', messages: [{ kind: 'status', text: 's' }] },
      'Session 03-07 14:05',
    ],
    ['a desktop name with too few digits', { currentSession: 'desktop-2026030714', messages: [] }, 'proj · New session'],
    ['no messages', {}, 'proj · New session'],
    ['only status messages', { messages: [{ kind: 'status', text: 'x' }] }, 'proj'],
    ['no workspace known', { workspaceDir: undefined }, 'Varnosil · New session'],
    ['Windows folder', { workspaceDir: 'C:\\Users\\me\\app', messages: [reply(1)] }, 'app'],
  ])('%s', (_, over, expected) => {
    expect(sessionTitle({ ...base, ...over })).toBe(expected);
  });

  it.each<[string | null | undefined, string]>([
    ['/a/b/c', 'c'],
    ['/a/b/c/', 'c'],
    ['C:\\x\\y', 'y'],
    ['/', 'workspace'],
    ['', 'Varnosil'],
    [null, 'Varnosil'],
  ])('workspace label of %j is %j', (dir, expected) => {
    expect(workspaceLabel(dir)).toBe(expected);
  });
});

describe('formatConversationMarkdown', () => {
  it('writes user, assistant and error blocks and skips status and warnings', () => {
    const messages: ChatMessage[] = [
      { kind: 'status', text: 'connected' },
      user('Why?', 1),
      reply(1, [
        { kind: 'reasoning', text: 'think' },
        { kind: 'text', text: '' },
        tool('c1', 'read_file', '{"path":"a.ts"}', { result: 'line 1' }),
        tool('c2', 'list', ''),
        { kind: 'text', text: 'Because.' },
      ]),
      { kind: 'warning', id: 'w-1', text: 'careful', severity: 'low' },
      { kind: 'error', id: 'e', message: 'boom' },
      reply(2),
    ];
    expect(formatConversationMarkdown(messages, 'You', escapeRawHtml)).toBe(
      [
        '### You',
        '',
        'Why?',
        '',
        '---',
        '',
        '### Varnosil',
        '',
        '<details>',
        '<summary>Reasoning</summary>',
        '',
        'think',
        '',
        '</details>',
        '',
        '> **Tool · `read_file`**',
        '',
        '```json',
        '{"path":"a.ts"}',
        '```',
        '',
        '```',
        'line 1',
        '```',
        '',
        '> **Tool · `list`**',
        '',
        'Because.',
        '',
        '---',
        '',
        '### Error',
        '',
        'boom',
        '',
        '---',
        '',
        '### Varnosil',
      ].join('\n'),
    );
  });

  it('is empty for a conversation of status lines only', () => {
    expect(formatConversationMarkdown([{ kind: 'status', text: 'x' }], 'You', escapeRawHtml)).toBe('');
    expect(formatConversationMarkdown([], 'You', escapeRawHtml)).toBe('');
  });

  it('keeps a tool result holding a code fence inside its block', () => {
    const md = formatConversationMarkdown([reply(1, [tool('c', 'cat', '', { result: 'a\n```\nb' })])], 'You', escapeRawHtml);
    expect(md).toBe('### Varnosil\n\n> **Tool · `cat`**\n\n````\na\n```\nb\n````');
  });
});

describe('export file names', () => {
  it.each<[string, string]>([
    ['a/b:c', 'a_b_c'],
    ['<x>"y"\\z|?*', '_x__y__z___'],
    ['tab\there\nnl\u001f', 'tab_here_nl_'],
    ['...', 'session'],
    ['', 'session'],
    ['..hidden.name', 'hidden.name'],
    ['Session 03-07 14:05', 'Session 03-07 14_05'],
    ['é'.repeat(250), 'é'.repeat(200)],
  ])('%j becomes %j', (title, expected) => {
    expect(sanitizeFilename(title)).toBe(expected);
  });

  it('proposes the sanitized title with .md', () => {
    expect(defaultExportFilename('src/app: fix')).toBe('src_app_ fix.md');
    expect(defaultExportFilename('....')).toBe('session.md');
  });
});

describe('lastReplyText', () => {
  const messages: ChatMessage[] = [
    reply(1, [{ kind: 'text', text: 'old' }]),
    user('again', 2),
    reply(2, [
      { kind: 'text', text: '\n  first ' },
      { kind: 'reasoning', text: 'hidden' },
      tool('c', 'x', '{}'),
      { kind: 'text', text: 'second\n\n' },
    ]),
    { kind: 'status', text: 'done' },
  ];
  it.each<[boolean, string]>([
    [true, 'first \n\nsecond'],
    [false, '\n  first \n\nsecond\n\n'],
  ])('with trim %j gives the last reply text', (trim, expected) => {
    expect(lastReplyText(messages, trim)).toBe(expected);
  });

  it('gives nothing without an assistant message', () => {
    expect(lastReplyText([user('hi', 1)], true)).toBeNull();
  });
});

describe('exported model text parses back as text', () => {
  it('escapes raw HTML of replies, reasoning and errors, and keeps tool names in one code span', async () => {
    const { unified } = await import('unified');
    const { default: remarkParse } = await import('remark-parse');
    const { default: remarkGfm } = await import('remark-gfm');
    const { visit } = await import('unist-util-visit');
    const md = formatConversationMarkdown(
      [
        user('see <b>this</b> & `<i>code</i>`', 1),
        reply(1, [
          { kind: 'reasoning', text: 'think </details><script>alert(1)</script> a && b' },
          { kind: 'text', text: 'Here <img src=y onerror=alert(1)> and `<kept>` and\n\n```html\n<p>kept</p>\n```' },
          tool('c', 'read`file', '', { result: 'ok' }),
        ]),
        { kind: 'error', id: 'e', message: 'failed: <svg onload=alert(1)>' },
      ],
      'You',
      escapeRawHtml,
    );
    const tree = unified().use(remarkParse).use(remarkGfm).parse(md);
    const html: string[] = [];
    const code: string[] = [];
    visit(tree, (node) => {
      if (node.type === 'html') html.push(node.value);
      if (node.type === 'inlineCode' || node.type === 'code') code.push(node.value);
    });
    // Only the export's own wrapper of the reasoning is markup.
    expect(html).toEqual(['<details>\n<summary>Reasoning</summary>', '</details>']);
    expect(code).toEqual(['<i>code</i>', '<kept>', '<p>kept</p>', 'read`file', 'ok']);
    expect(md).toContain('Here &lt;img src=y onerror=alert(1)&gt; and `<kept>`');
    expect(md).toContain('think &lt;/details&gt;&lt;script&gt;alert(1)&lt;/script&gt; a &amp;&amp; b');
    expect(md).toContain('failed: &lt;svg onload=alert(1)&gt;');
    expect(md).toContain('see &lt;b&gt;this&lt;/b&gt; & `<i>code</i>`');
  });
});

import { describe, expect, it } from 'vitest';
import { hasGrammar, prismLanguage } from '../src/code-highlight';
import {
  codeLanguage,
  filterUrl,
  firstLine,
  isExternalHref,
  linkScheme,
  matchExactFileRef,
  normalizeMathDelimiters,
  parseFileHref,
  resolveAgainstWorkspace,
  splitFilePaths,
} from '../src/markdown-links';

describe('file references in running text', () => {
  it.each([
    ['Install Node.js first', ['Install ', { path: 'Node.js' }, ' first']],
    ['see src/app.ts:42.', ['see ', { path: 'src/app.ts', line: '42' }, '.']],
    ['src/app.ts: fixed', ['src/app.ts: fixed']],
    ['README.MD is here', ['README.MD is here']],
    ['at C:\\p\\a.ts:3:7-9', ['at ', { path: 'C:\\p\\a.ts', line: '3:7-9' }]],
    ['/etc/x.toml, ../up/b.rs and ./c.go!', [
      { path: '/etc/x.toml' }, ', ', { path: '../up/b.rs' }, ' and ', { path: './c.go' }, '!',
    ]],
    ['"quoted.py" and [b.tsx]', ['"', { path: 'quoted.py' }, '" and [', { path: 'b.tsx' }, ']']],
    ['(src/app.ts:3)', ['(', { path: 'src/app.ts', line: '3' }, ')']],
    ['foo(bar).ts keeps its parentheses', [{ path: 'foo(bar).ts' }, ' keeps its parentheses']],
    ['a.tsx b.tsxy', [{ path: 'a.tsx' }, ' b.tsxy']],
    ['no/ref-here nor word.ts2', ['no/ref-here nor word.ts2']],
    ['key:src/a.ts', ['key:src/a.ts']],
  ] as const)('%s', (text, expected) => {
    expect(splitFilePaths(text)).toEqual(expected);
  });

  it('finds references again in the next text (the search position is reset)', () => {
    expect(splitFilePaths('a.ts')).toEqual([{ path: 'a.ts' }]);
    expect(splitFilePaths('a.ts')).toEqual([{ path: 'a.ts' }]);
  });

  it.each([
    ['src/app.ts:10-20', { path: 'src/app.ts', line: '10-20' }],
    ['C:/w/x.cpp', { path: 'C:/w/x.cpp' }],
    ['npm test src/app.ts', null],
    ['src/app.ts:', null],
  ])('exact reference %s', (text, expected) => {
    expect(matchExactFileRef(text)).toEqual(expected);
  });
});

describe('firstLine', () => {
  it.each([
    [undefined, undefined],
    ['12:5-20', 12],
    ['7', 7],
    ['30-40', 30],
    ['x', undefined],
  ])('%s gives %s', (line, expected) => {
    expect(firstLine(line)).toBe(expected);
  });
});

describe('resolveAgainstWorkspace', () => {
  it.each([
    ['src/a.ts', undefined, 'src/a.ts'],
    ['src/a.ts', '/home/u/p', '/home/u/p/src/a.ts'],
    ['./src/a.ts', '/home/u/p/', '/home/u/p/src/a.ts'],
    ['../b/a.ts', '/home/u/p', '/home/u/p/../b/a.ts'],
    ['/etc/a.ts', '/home/u/p', '/etc/a.ts'],
    ['src/a.ts', 'C:\\w\\p\\', 'C:\\w\\p\\src\\a.ts'],
    ['.\\src\\a.ts', 'C:\\w\\p', 'C:\\w\\p\\src\\a.ts'],
    ['C:/x/a.ts', 'C:\\w\\p', 'C:\\x\\a.ts'],
  ])('%s in %s', (path, dir, expected) => {
    expect(resolveAgainstWorkspace(path, dir)).toBe(expected);
  });
});

describe('parseFileHref', () => {
  it.each([
    ['file:///Users/u/p/a.ts#L12', { path: '/Users/u/p/a.ts', line: '12' }],
    ['FILE:///C:/p/a.ts', { path: 'C:/p/a.ts' }],
    ['file:///home/u/c%2B%2B.cc:4', { path: '/home/u/c++.cc', line: '4' }],
    ['src/a.ts:3#L9', { path: 'src/a.ts', line: '3' }],
    ['src/a.ts?raw=1#l5', { path: 'src/a.ts', line: '5' }],
    ['C:\\p\\a.ts', { path: 'C:\\p\\a.ts' }],
    ['file:///x/%E0%A4%A.ts', { path: '/x/%E0%A4%A.ts' }],
    ['docs/guide', null],
    ['https://example.com/a.ts', null],
  ])('%s', (href, expected) => {
    expect(parseFileHref(href)).toEqual(expected);
  });
});

describe('link classification', () => {
  it.each([
    ['https://example.com', 'https', true],
    ['MailTo:a@b.c', 'mailto', true],
    ['file:///a.ts', 'file', false],
    ['C:\\p\\a.ts', null, false],
    ['src/a.ts', null, false],
    ['#fn-1', null, false],
    ['1http:x', null, false],
  ])('%s', (href, scheme, external) => {
    expect(linkScheme(href)).toBe(scheme);
    expect(isExternalHref(href)).toBe(external);
  });

  it.each([
    ['javascript:alert(1)', 'href', ''],
    ['JavaScript:x', 'src', ''],
    ['data:text/html,x', 'href', ''],
    ['vbscript:x', 'href', ''],
    ['https://a.b/c', 'href', 'https://a.b/c'],
    ['HTTP://a.b', 'src', 'HTTP://a.b'],
    ['mailto:x@y.z', 'href', 'mailto:x@y.z'],
    ['src/a.ts:12', 'href', 'src/a.ts:12'],
    ['a/b:c', 'src', 'a/b:c'],
    ['?q=a:b', 'href', '?q=a:b'],
    ['file:///a.ts', 'href', 'file:///a.ts'],
    ['file:///a.png', 'src', ''],
    ['C:\\p\\a.ts', 'href', 'C:\\p\\a.ts'],
    ['c:/p/a.png', 'src', ''],
    ['C:%5Cp%5Ca.ts', 'href', 'C:\\p\\a.ts'],
    ['C:%5Cp%5Ca.png', 'src', ''],
  ])('filterUrl(%s, %s)', (url, key, expected) => {
    expect(filterUrl(url, key)).toBe(expected);
  });
});

describe('normalizeMathDelimiters', () => {
  it.each([
    ['\\(x^2\\)', '$x^2$'],
    ['\\[\na\n\\]', '$$\na\n$$'],
    ['\\begin{pmatrix}a \\\\[4pt] b\\end{pmatrix}', '\\begin{pmatrix}a \\\\[4pt] b\\end{pmatrix}'],
    ['see \\[x\\] here', 'see $$x$$ here'],
    ['arr\\[0\\] and f\\(x\\)', 'arr\\[0\\] and f\\(x\\)'],
    ['\\( unclosed', '\\( unclosed'],
    ['\\[a \\\\[4pt] b\\]', '$$a \\\\[4pt] b$$'],
    ['no maths', 'no maths'],
  ])('%s', (source, expected) => {
    expect(normalizeMathDelimiters(source)).toBe(expected);
  });
});

describe('code languages', () => {
  it.each([
    ['language-TS', 'TS'],
    [['language-c++', 'x'], 'c'],
    ['language-objective_c-2', 'objective_c-2'],
    [undefined, 'text'],
    ['other', 'text'],
  ] as const)('class %s gives %s', (cls, expected) => {
    expect(codeLanguage(cls as string | string[] | undefined)).toBe(expected);
  });

  it.each([
    ['TS', 'ts', true],
    ['py', 'py', true],
    ['html', 'html', true],
    ['bash', 'bash', false],
    ['text', 'text', false],
    ['extend', 'plain', false],
    ['constructor', 'plain', false],
    ['__proto__', 'plain', false],
  ])('%s highlights as %s', (lang, name, highlighted) => {
    expect(prismLanguage(lang)).toBe(name);
    expect(hasGrammar(lang)).toBe(highlighted);
  });
});

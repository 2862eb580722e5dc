import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { HighlightedCode } from '../src/code-highlight';
import { DARK_THEME, PlainCode } from '../src/CodeView';

afterEach(cleanup);

const lines = (el: Element) =>
  [...el.querySelectorAll('.codeview-line')].map((l) => [
    l.querySelector('.codeview-line-num')!.textContent,
    l.querySelector('.codeview-line-content')!.textContent,
  ]);

describe('code before the highlighter is in', () => {
  it.each([
    ['ts', 'const a = 1;\n\nfunction f() {\n  return a;\n}'],
    ['py', 'def f():\r\n    pass\r\n'],
    ['nosuchlang', 'x\n\n\ny'],
    ['ts', ''],
  ])('draws the same lines, numbers and text plain as highlighted (%s)', (lang, text) => {
    const plain = render(<PlainCode text={text} theme={DARK_THEME} />).container;
    const lit = render(<HighlightedCode text={text} lang={lang} theme={DARK_THEME} />).container;
    expect(lines(plain)).toEqual(lines(lit));
    expect(plain.querySelector('pre')!.style.color).toBe(lit.querySelector('pre')!.style.color);
  });
});

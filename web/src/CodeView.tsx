// Highlighted source text with line numbers, coloured by the dark or light code theme that
// follows the document's theme attribute.
// The highlighter loads with the first block drawn; until it is in, the text shows plain
// in the same lines and boxes.
import { useEffect, useState, useSyncExternalStore, type ReactElement } from 'react';
import type { PrismTheme } from 'prism-react-renderer';

type Palette = {
  plain: string;
  comment: string;
  punctuation: string;
  constant: string;
  string: string;
  operator: string;
  keyword: string;
  fn: string;
  regex: string;
};

function makeTheme(p: Palette): PrismTheme {
  return {
    plain: { color: p.plain, backgroundColor: 'transparent' },
    styles: [
      { types: ['comment', 'prolog', 'doctype', 'cdata'], style: { color: p.comment, fontStyle: 'italic' } },
      { types: ['punctuation'], style: { color: p.punctuation } },
      {
        types: ['property', 'tag', 'boolean', 'number', 'constant', 'symbol', 'deleted'],
        style: { color: p.constant },
      },
      {
        types: ['selector', 'attr-name', 'string', 'char', 'builtin', 'inserted'],
        style: { color: p.string },
      },
      { types: ['operator', 'entity', 'url'], style: { color: p.operator } },
      { types: ['atrule', 'attr-value', 'keyword'], style: { color: p.keyword } },
      { types: ['function', 'class-name', 'maybe-class-name'], style: { color: p.fn, fontWeight: '500' } },
      { types: ['regex', 'important', 'variable'], style: { color: p.regex } },
      { types: ['important', 'bold'], style: { fontWeight: 'bold' } },
      { types: ['italic'], style: { fontStyle: 'italic' } },
    ],
  };
}

export const DARK_THEME: PrismTheme = makeTheme({
  plain: '#dde1ea',
  comment: '#6d6e80',
  punctuation: '#a8a9b8',
  constant: '#fbbf24',
  string: '#86dcb1',
  operator: '#84b9e8',
  keyword: '#b4a8f0',
  fn: '#84b9e8',
  regex: '#f0c062',
});

export const LIGHT_THEME: PrismTheme = makeTheme({
  plain: '#24292e',
  comment: '#6a737d',
  punctuation: '#24292e',
  constant: '#d73a49',
  string: '#032f62',
  operator: '#d73a49',
  keyword: '#d73a49',
  fn: '#6f42c1',
  regex: '#e36209',
});

function subscribeTheme(onChange: () => void): () => void {
  const observer = new MutationObserver(onChange);
  observer.observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme'] });
  return () => observer.disconnect();
}

const isLight = (): boolean => document.documentElement.getAttribute('data-theme') === 'light';

/** The code theme for the document's current theme; re-renders when it changes. */
export function usePrismTheme(): PrismTheme {
  const light = useSyncExternalStore(subscribeTheme, isLight, () => false);
  return light ? LIGHT_THEME : DARK_THEME;
}

export interface CodeViewProps {
  text: string;
  lang: string;
}

type Highlighter = typeof import('./code-highlight').HighlightedCode;
let highlighter: Highlighter | undefined;
let loading: Promise<Highlighter> | undefined;

export function loadHighlighter(): Promise<Highlighter> {
  loading ??= import('./code-highlight').then((m) => (highlighter = m.HighlightedCode));
  return loading;
}

function useHighlighter(): Highlighter | undefined {
  const [loaded, setLoaded] = useState(() => highlighter);
  useEffect(() => {
    if (loaded) return;
    let live = true;
    // A highlighter that fails to load leaves the code plain.
    loadHighlighter().then(
      (h) => live && setLoaded(() => h),
      () => {},
    );
    return () => {
      live = false;
    };
  }, [loaded]);
  return loaded;
}

/** The lines as the highlighter cuts them. */
function codeLines(text: string): string[] {
  return text.split(/\r\n|\r|\n/);
}

export function PlainCode({ text, theme }: { text: string; theme: PrismTheme }): ReactElement {
  return (
    <pre className="codeview prism-code" style={{ color: theme.plain.color, backgroundColor: theme.plain.backgroundColor }}>
      {codeLines(text).map((line, i) => (
        <div className="codeview-line" key={i}>
          <span className="codeview-line-num" aria-hidden="true" style={{ userSelect: 'none' }}>
            {i + 1}
          </span>
          <span className="codeview-line-content">
            <span className="token plain">{line === '' ? '\n' : line}</span>
          </span>
        </div>
      ))}
    </pre>
  );
}

export function CodeView({ text, lang }: CodeViewProps): ReactElement {
  const theme = usePrismTheme();
  const Highlighted = useHighlighter();
  return Highlighted ? <Highlighted text={text} lang={lang} theme={theme} /> : <PlainCode text={text} theme={theme} />;
}

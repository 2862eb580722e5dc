// The code highlighter, loaded with the first code block drawn: Prism with its grammars.
import type { ReactElement } from 'react';
import { Highlight, Prism, type PrismTheme } from 'prism-react-renderer';

/**
 * The name to highlight a language with: the lower-cased name when Prism has a grammar for
 * it or knows nothing of it (then the text stays plain), "plain" for names that clash with
 * Prism's helpers.
 */
export function prismLanguage(lang: string): string {
  const name = lang.toLowerCase();
  const languages = Prism.languages as unknown as Record<string, unknown>;
  if (Object.prototype.hasOwnProperty.call(languages, name)) {
    const value = languages[name];
    return typeof value === 'object' && value !== null ? name : 'plain';
  }
  return name in languages ? 'plain' : name;
}

/** True when the language is highlighted (has a grammar with rules). */
export function hasGrammar(lang: string): boolean {
  const name = prismLanguage(lang);
  const languages = Prism.languages as unknown as Record<string, unknown>;
  const value = Object.prototype.hasOwnProperty.call(languages, name) ? languages[name] : undefined;
  return typeof value === 'object' && value !== null && Object.keys(value).length > 0;
}

/** `text` highlighted as `lang`, in the same boxes as the plain drawing of code. */
export function HighlightedCode({ text, lang, theme }: { text: string; lang: string; theme: PrismTheme }): ReactElement {
  return (
    <Highlight prism={Prism} theme={theme} code={text} language={prismLanguage(lang)}>
      {({ className, style, tokens, getTokenProps }) => (
        <pre className={`codeview ${className}`} style={style}>
          {tokens.map((line, i) => (
            <div className="codeview-line" key={i}>
              <span className="codeview-line-num" aria-hidden="true" style={{ userSelect: 'none' }}>
                {i + 1}
              </span>
              <span className="codeview-line-content">
                {line.map((token, j) => (
                  <span key={j} {...getTokenProps({ token })} />
                ))}
              </span>
            </div>
          ))}
        </pre>
      )}
    </Highlight>
  );
}

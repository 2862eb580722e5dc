// A page that exercises the global stylesheet, the fonts and the icons in a
// real browser. Built by vite.specimen.config.ts; never shipped.
import { useEffect, useRef } from 'react';
import { createRoot } from 'react-dom/client';
import katex from 'katex';
import 'katex/dist/katex.min.css';
import '../src/fonts';
import '../src/styles/start.css';
import '../src/styles/index.css';
import { I, ICON_KEYS, WinClose, WinMaximize, WinMinimize, WinRestore } from '../src/icons';
import './regions';

const TURNS = 12;

function Formula({ tex }: { tex: string }) {
  const ref = useRef<HTMLSpanElement>(null);
  useEffect(() => {
    if (ref.current) katex.render(tex, ref.current, { throwOnError: false });
  }, [tex]);
  return <span ref={ref} className="formula" />;
}

function FontSamples() {
  return (
    <section className="font-samples">
      {[400, 500, 600, 700].map((w) => (
        <p key={`geist-${w}`} style={{ fontWeight: w }}>
          Geist {w}: the quick brown fox jumps over the lazy dog
        </p>
      ))}
      {[400, 500, 600].map((w) => (
        <p key={`mono-${w}`}>
          <code style={{ fontWeight: w }}>const mono{w} = () =&gt; 0x1f;</code>
        </p>
      ))}
      {[400, 500, 600, 700].map((w) => (
        <p key={`inter-${w}`} style={{ fontFamily: 'Inter', fontWeight: w }}>
          Inter {w}: sphinx of black quartz, judge my vow
        </p>
      ))}
      <p>
        <Formula tex="\int_0^1 x^2\,dx = \frac{1}{3}" />
      </p>
    </section>
  );
}

function IconGallery() {
  return (
    <section className="icon-gallery">
      {ICON_KEYS.map((k) => {
        const Icon = I[k];
        return (
          <span key={k} title={k}>
            <Icon size={16} />
          </span>
        );
      })}
      <WinMinimize />
      <WinMaximize />
      <WinRestore />
      <WinClose />
    </section>
  );
}

function Turn({ n }: { n: number }) {
  return (
    <div data-turn={n}>
      {n === 0 ? (
        <>
          <FontSamples />
          <IconGallery />
        </>
      ) : null}
      <div className="turn-body" style={{ height: 600 }}>
        Turn {n}
      </div>
    </div>
  );
}

function Specimen() {
  return (
    <div className="app">
      <header className="titlebar">title</header>
      <nav className="tabbar">
        <span className="tab">
          <span className="dot" data-state="running" />
          tab
        </span>
      </nav>
      <aside className="sidebar">
        <div style={{ width: 400 }}>sessions</div>
      </aside>
      <div className="resize-handle" data-side="left" />
      <main>
        <div className="main-head">
          <button className="h-btn">
            <I.copy />
            Copy
          </button>
          <button className="h-btn primary">
            <I.stop />
            Stop
          </button>
          <button type="button" className="plain-button">
            plain
          </button>
          <button className="plain-disabled" disabled>
            disabled
          </button>
        </div>
        <div className="thread">
          <div className="thread-inner">
            {Array.from({ length: TURNS }, (_, n) => (
              <Turn key={n} n={n} />
            ))}
          </div>
        </div>
        <div className="composer-wrap">
          <div className="composer-inner">
            <div className="hint-row">
              <span className="hints">
                <span className="hint">
                  <kbd>Ctrl</kbd>
                  <kbd>K</kbd> Befehlspalette
                </span>
                <span className="hint">
                  <kbd>@</kbd> Dateien erwähnen<span className="dot">·</span>
                </span>
                <span className="hint first-hint">
                  <kbd>/</kbd> Befehle<span className="dot">·</span>
                </span>
              </span>
              <span className="grow" />
              <span className="mode-switch" data-mode="auto">
                <button className="ms-seg" data-k="auto" data-on="true">
                  <I.zap />
                  auto
                </button>
              </span>
              <span className="hint-sep" />
              <span className="hints keys">
                <span className="hint">
                  <kbd>Enter</kbd> senden
                </span>
                <span className="hint">
                  <kbd>Umschalt</kbd>
                  <kbd>Enter</kbd> neue Zeile
                </span>
              </span>
            </div>
            <div className="composer">
              <div className="composer-foot">
                <button className="cf-btn">
                  <I.slash />
                  commands
                </button>
                <button className="model-pill">
                  a-model-with-a-rather-long-identifier-that-needs-room
                </button>
              </div>
            </div>
          </div>
        </div>
      </main>
      <div className="resize-handle" data-side="right" />
      <aside className="ctx">
        <div className="ctx-body">context</div>
      </aside>
      <footer className="statusbar">
        <div className="seg">api.example.com Verbunden</div>
        <div className="seg">Cache 77%</div>
        <div className="seg">Tokens 23.5k</div>
        <div className="seg">Diese Runde ¥ 0.3031</div>
        <span className="grow" />
        <button className="seg">Jobs 0</button>
        <button className="seg">aurora</button>
        <button className="seg">varnosil-pro high</button>
        <button className="seg">Guthaben ¥ 12.00</button>
        <button className="seg">Graphit</button>
      </footer>
    </div>
  );
}

const el = document.getElementById('root');
if (!el) throw new Error('#root missing');
createRoot(el).render(<Specimen />);

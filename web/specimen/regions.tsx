// Region components for the browser checks of the component styles. Rendered
// into a root of its own below the window frame; the palette backdrop starts
// hidden so that it covers nothing until a check shows it.
import { createRoot } from 'react-dom/client';
import { I } from '../src/icons';

const CARD_TONES = ['success', 'warning', 'danger', 'accent', 'violet'] as const;
const APPROVAL_TONES = ['ok', 'warn', 'danger', 'info', 'brand', 'ghost'] as const;
const MODES = ['review', 'plan', 'auto', 'yolo'] as const;

function Regions() {
  return (
    <div className="regions-specimen">
      <nav className="tabbar regions-tabs">
        <div className="tab" data-active="true">
          <span className="dot" data-state="idle" />
          <span className="label">active</span>
          <button className="close">
            <I.x size={10} />
          </button>
        </div>
        <div className="tab" data-tab="inactive">
          <span className="dot" data-state="done" />
          <span className="label">inactive</span>
          <button className="close">
            <I.x size={10} />
          </button>
        </div>
      </nav>

      <div className="regions-column" style={{ width: 500 }}>
        <div className="msg user">
          <div className="body">
            <div className="msg-text">{'x'.repeat(400)}</div>
          </div>
        </div>
      </div>

      {CARD_TONES.map((tone) => (
        <div key={tone} className="card" data-tone={tone}>
          <div className="card-head">
            <span className="ico">
              <I.terminal />
            </span>
            <span className="name">{tone}</span>
            <span className="grow" />
            <span className="chev">
              <I.chev />
            </span>
          </div>
          <div className="card-body">body</div>
        </div>
      ))}
      <div className="card" data-tone="accent" data-open="false" data-card="closed">
        <div className="card-head">
          <span className="chev">
            <I.chev />
          </span>
        </div>
        <div className="card-body">hidden body</div>
      </div>

      <div className="approval" data-approval="none">
        <div className="ap-head">
          <span className="ap-ico">
            <I.shield />
          </span>
          <span className="ap-kind">none</span>
        </div>
      </div>
      {APPROVAL_TONES.map((tone) => (
        <div key={tone} className="approval" data-tone={tone}>
          <div className="ap-head">
            <span className="ap-ico">
              <I.shield />
            </span>
            <span className="ap-kind">{tone}</span>
          </div>
        </div>
      ))}

      {MODES.map((mode) => (
        <span key={mode} className="mode-switch" data-mode={mode}>
          {MODES.map((k) => (
            <button key={k} className="ms-seg" data-k={k} data-on={k === mode ? 'true' : 'false'}>
              {k}
            </button>
          ))}
        </span>
      ))}

      <button className="send-btn" disabled>
        <I.send />
      </button>
    </div>
  );
}

function PaletteLayer() {
  return (
    <div className="cmdk-mask" hidden>
      <div className="cmdk">
        <div className="cmdk-head">
          <input placeholder="search" />
        </div>
      </div>
    </div>
  );
}

const host = document.createElement('div');
host.id = 'regions-root';
document.body.append(host);
createRoot(host).render(
  <>
    <Regions />
    <PaletteLayer />
  </>,
);

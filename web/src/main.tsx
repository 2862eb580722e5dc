import './App/agent-boot';
import './fonts';
import './styles/index.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App/App';
import { installEntryGuards, platformTag } from './entry';
import { markNextFrame } from './first-frame';
import { startLangReady } from './i18n';
import { installMotionPause } from './motion';
import { applyEarlyAppearance } from './theme';

function localStore(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

applyEarlyAppearance(localStore(), document.documentElement);
// The start screen is the page's own background, drawn from the stylesheet alone.
markNextFrame('varnosil:first-frame');
const platform = platformTag(navigator.userAgent);
document.documentElement.setAttribute('data-platform', platform);
document.body.setAttribute('data-platform', platform);
installEntryGuards(window, import.meta.env.PROD);
installMotionPause(document);

const el = document.getElementById('root');
if (!el) throw new Error('#root missing');
void startLangReady().then(() =>
  createRoot(el).render(
    <StrictMode>
      <App />
    </StrictMode>,
  ),
);

// The entry: what the first frame and the agent's start need, and nothing more. The
// interface's code (React and the shell) is fetched and compiled once the agent has been
// asked to start and the start screen is on its way to the screen.
import './App/agent-boot';
import './styles/start.css';
import { installEntryGuards, platformTag } from './entry';
import { afterNextFrame, markNextFrame } from './first-frame';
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

// Compiling the interface would hold the start screen's frame back: it starts once that
// frame has been painted, or soon in any case (a hidden page paints no frames).
let mounting = false;
const startMount = () => {
  if (mounting) return;
  mounting = true;
  void import('./mount').then(({ mount }) => mount());
};
afterNextFrame(startMount);
setTimeout(startMount, 250);

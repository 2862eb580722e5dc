// The interface's mount, loaded by the entry after the agent's start has begun.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App/App';
import { FIRST_SCREEN_FACES, whenFacesReady } from './fonts';
import { startLangReady } from './i18n';
import './styles/index.css';

export function mount(): void {
  const el = document.getElementById('root');
  if (!el) throw new Error('#root missing');
  void Promise.all([startLangReady(), whenFacesReady(document.fonts, FIRST_SCREEN_FACES)]).then(() =>
    createRoot(el).render(
      <StrictMode>
        <App />
      </StrictMode>,
    ),
  );
}

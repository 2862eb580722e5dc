// The splash shown once per web-view life over a tab as it starts.
import { useCallback, useEffect, useRef, useState } from 'react';
import { t, useLang } from '../i18n';
import { isSplashSkipKey, markSplashShown, SPLASH_END_MS, SPLASH_LEAVE_MS } from './chrome-logic';

export { shouldShowSplash } from './chrome-logic';

export function Splash({ onDone }: { onDone(): void }) {
  useLang();
  const [leaving, setLeaving] = useState(false);
  const ended = useRef(false);
  const doneRef = useRef(onDone);
  doneRef.current = onDone;

  const end = useCallback(() => {
    if (ended.current) return;
    ended.current = true;
    markSplashShown();
    doneRef.current();
  }, []);

  useEffect(() => {
    const leave = setTimeout(() => setLeaving(true), SPLASH_LEAVE_MS);
    const finish = setTimeout(end, SPLASH_END_MS);
    const onKey = (e: KeyboardEvent) => {
      if (isSplashSkipKey(e.key)) end();
    };
    window.addEventListener('keydown', onKey);
    return () => {
      clearTimeout(leave);
      clearTimeout(finish);
      window.removeEventListener('keydown', onKey);
    };
  }, [end]);

  return (
    <div className="splash" data-leaving={leaving ? 'true' : 'false'} onClick={end}>
      <div className="splash-card">
        <div className="splash-mark" />
        <div className="splash-name">Varnosil</div>
        <div className="splash-sub">{t('app.splashSubtitle')}</div>
        <div className="splash-dots" aria-hidden="true">
          <span />
          <span />
          <span />
        </div>
      </div>
    </div>
  );
}

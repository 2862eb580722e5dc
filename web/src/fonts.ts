// Web fonts, bundled from the packages so that every
// face is served from the application's own origin.
import '@fontsource/geist/400.css';
import '@fontsource/geist/500.css';
import '@fontsource/geist/600.css';
import '@fontsource/geist/700.css';
import '@fontsource/geist-mono/400.css';
import '@fontsource/geist-mono/500.css';
import '@fontsource/geist-mono/600.css';
import '@fontsource/inter/400.css';
import '@fontsource/inter/500.css';
import '@fontsource/inter/600.css';
import '@fontsource/inter/700.css';

/** The faces the first screen draws with (its Latin part). */
export const FIRST_SCREEN_FACES: readonly string[] = ['400 1em Geist', '500 1em Geist', '600 1em Geist', '400 1em "Geist Mono"'];

/** How long the first render waits for its faces at most. */
export const FIRST_FACES_WAIT_MS = 500;

/**
 * Settles once `faces` are loaded, have failed, or `waitMs` has passed. Text drawn while a
 * face loads is drawn with the next family of its stack, which would open a large CJK font
 * for a Latin text.
 */
export function whenFacesReady(
  fonts: Pick<FontFaceSet, 'load'> | undefined,
  faces: readonly string[],
  waitMs = FIRST_FACES_WAIT_MS,
): Promise<void> {
  if (!fonts) return Promise.resolve();
  const loads = faces.map((face) =>
    Promise.resolve()
      .then(() => fonts.load(face, 'a'))
      .catch(() => undefined),
  );
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<void>((resolve) => {
    timer = setTimeout(resolve, waitMs);
  });
  return Promise.race([Promise.all(loads).then(() => undefined), timeout]).finally(() => clearTimeout(timer));
}

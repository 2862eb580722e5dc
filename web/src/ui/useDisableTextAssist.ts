// On macOS, switch off autocorrection, autocapitalisation and spell checking in every
// text field, including fields added or focused later.
import { useEffect } from 'react';
import { isMacPlatform } from './shortcut';

export const TEXT_FIELD_SELECTOR =
  'input, textarea, [contenteditable=""], [contenteditable="true"], [contenteditable="plaintext-only"]';

function treat(el: Element): void {
  if (!(el instanceof HTMLElement) || !el.matches(TEXT_FIELD_SELECTOR)) return;
  el.setAttribute('autocorrect', 'off');
  el.setAttribute('autocapitalize', 'off');
  el.setAttribute('spellcheck', 'false');
  el.spellcheck = false;
}

function treatTree(root: Element): void {
  treat(root);
  for (const el of root.querySelectorAll(TEXT_FIELD_SELECTOR)) treat(el);
}

// One listener and one observer, however many components ask for them.
let users = 0;
let uninstall: (() => void) | null = null;

function install(): () => void {
  treatTree(document.body);
  const onFocus = (e: FocusEvent) => {
    if (e.target instanceof Element) treat(e.target);
  };
  document.addEventListener('focusin', onFocus, true);
  const observer = new MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.addedNodes) if (node instanceof Element) treatTree(node);
    }
  });
  observer.observe(document.body, { childList: true, subtree: true });
  return () => {
    document.removeEventListener('focusin', onFocus, true);
    observer.disconnect();
  };
}

export function useDisableTextAssist(): void {
  useEffect(() => {
    if (!isMacPlatform()) return;
    if (users++ === 0) uninstall = install();
    return () => {
      if (--users === 0 && uninstall) {
        uninstall();
        uninstall = null;
      }
    };
  }, []);
}

// Animations pause while the window is hidden (minimised or covered) or has lost the focus.
export function installMotionPause(doc: Document): () => void {
  const win = doc.defaultView;
  const apply = () => {
    const still = doc.visibilityState === 'hidden' || !doc.hasFocus();
    if (still) doc.documentElement.setAttribute('data-motion', 'paused');
    else doc.documentElement.removeAttribute('data-motion');
  };
  apply();
  doc.addEventListener('visibilitychange', apply);
  win?.addEventListener('focus', apply);
  win?.addEventListener('blur', apply);
  return () => {
    doc.removeEventListener('visibilitychange', apply);
    win?.removeEventListener('focus', apply);
    win?.removeEventListener('blur', apply);
  };
}

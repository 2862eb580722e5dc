// Endless animations pause while the document is hidden: a hidden or minimised window.
export function installMotionPause(doc: Document): () => void {
  const apply = () => {
    if (doc.visibilityState === 'hidden') doc.documentElement.setAttribute('data-motion', 'paused');
    else doc.documentElement.removeAttribute('data-motion');
  };
  apply();
  doc.addEventListener('visibilitychange', apply);
  return () => doc.removeEventListener('visibilitychange', apply);
}

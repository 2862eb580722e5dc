// A view whose code loads on first use. It stands in for the loaded component under the
// same props; while the code loads it draws nothing. A view mounted once the code is in
// draws the component at once, in the same render.
import { lazy, Suspense, useState, type ComponentType, type ReactElement } from 'react';

export function lazyView<P extends object>(load: () => Promise<ComponentType<P>>) {
  let loaded: ComponentType<P> | null = null;
  let loading: Promise<{ default: ComponentType<P> }> | null = null;
  const preload = () =>
    (loading ??= load().then(
      (component) => {
        loaded = component;
        return { default: component };
      },
      (e: unknown) => {
        loading = null; // tried again on the next use
        throw e;
      },
    ));
  const Lazy = lazy(preload);
  function View(props: P): ReactElement {
    // Fixed for the instance's life, so a load finishing meanwhile never remounts it.
    const [Direct] = useState(() => loaded);
    if (Direct) return <Direct {...props} />;
    return (
      <Suspense fallback={null}>
        <Lazy {...props} />
      </Suspense>
    );
  }
  return { View, preload };
}

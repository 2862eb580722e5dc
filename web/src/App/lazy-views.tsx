// Views that the first paint does not need, loaded on first use (or once the tabs are
// shown, by `preloadLazyViews`). Each stands in for its module's component under the same
// name and props; while its code loads it draws nothing, and the state it is opened with
// lives in the tab, so nothing is lost.
import { lazy, Suspense, type ComponentType, type ReactElement } from 'react';
import type { AboutModalProps } from '../ui/about';
import type { SettingsModalProps } from '../ui/settings';

function lazyView<P extends object>(load: () => Promise<ComponentType<P>>) {
  let loading: Promise<{ default: ComponentType<P> }> | null = null;
  const preload = () => (loading ??= load().then((component) => ({ default: component })));
  const Loaded = lazy(preload);
  function View(props: P): ReactElement {
    return (
      <Suspense fallback={null}>
        <Loaded {...props} />
      </Suspense>
    );
  }
  return { View, preload };
}

const settings = lazyView<SettingsModalProps>(() => import('../ui/settings').then((m) => m.SettingsModal));
const about = lazyView<AboutModalProps>(() => import('../ui/about').then((m) => m.AboutModal));

export const SettingsModal = settings.View;
export const AboutModal = about.View;

/** Fetches the lazy views' code ahead of their first use; failures wait for that use. */
export function preloadLazyViews(): void {
  for (const view of [settings, about]) view.preload().catch(() => {});
}

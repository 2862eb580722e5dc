import { Component, type ErrorInfo, type ReactNode } from 'react';
import { t } from '../i18n';

interface Props {
  label: string;
  children?: ReactNode;
}

interface State {
  error: Error | null;
}

/** Contains a drawing failure of one context-panel page; make it anew (key) per page. */
export class PanelErrorBoundary extends Component<Props, State> {
  override state: State = { error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error(`[panel:${this.props.label}] render error`, error, info.componentStack);
  }

  override render(): ReactNode {
    const { error } = this.state;
    if (!error) return this.props.children;
    return (
      <div
        className="ctx-empty"
        style={{
          color: 'var(--danger, #e25555)',
          padding: 12,
          fontSize: 12,
          whiteSpace: 'pre-wrap',
          overflowWrap: 'anywhere',
        }}
      >
        {t('panel.renderError', { panel: this.props.label })}: {error.message}
      </div>
    );
  }
}
